// Writers for the image files the store reads, PCX, xPC and JPEG, with the knobs the readers' cases
// need: over the imaging library's own writers, so that every test builds the exact file its case
// needs.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/geometry_values.h"

namespace gyrovue::testing {

using Bytes = std::vector<std::uint8_t>;
using Palette = std::array<ColorRGB, 256>;

struct PcxSpec {
  int width = 0;
  int height = 0;
  int planes = 1;        // 1: indices; 3: red, green, blue planes
  int bytesPerLine = 0;  // 0: the width rounded up to even
  // planes 1: width x height indices; planes 3: width x height pixels of red, green, blue.
  Bytes pixels;
  bool withPalette = true;
  Palette palette{};
  // Code the whole image as one stream, so that runs cross line and plane ends.
  bool runsAcrossLines = false;
  std::uint8_t padValue = 0;
  std::uint8_t version = 5;
  std::uint8_t bitsPerPixel = 8;
  std::uint8_t planesByte = 0;  // 0: from `planes`
};

Bytes EncodePcx(const PcxSpec& layout);

// 4-byte header, the pixels, and `tail` (a BPC palette, or anything) after them.
Bytes EncodeXpc(int width, int height, const Bytes& pixels, const Bytes& tail = {});

struct JpegSpec {
  int width = 0;
  int height = 0;
  int components = 3;  // 1 grey, 3 RGB, 4 CMYK
  Bytes pixels;        // width x height x components
  int quality = 90;
  bool progressive = false;
  int restartRows = 0;  // restart interval in MCU rows, 0 for none
};

Bytes EncodeJpeg(const JpegSpec& layout);

// libjpeg's own decode of `data` from memory with default parameters: RGB (or grey for a
// one-component image). False when libjpeg rejects the data.
bool DecodeJpegPlain(const Bytes& data, int* width, int* height, int* components, Bytes* pixels);

// libjpeg's decode of `data` into RGB rows at `rgb`, which has room for `capacity` bytes; false
// when libjpeg rejects the data or the image does not fit. Allocates nothing of its own.
bool DecodeJpegRgbInto(const Bytes& data, std::uint8_t* rgb, std::size_t capacity);

// A pattern with smooth parts and sharp edges, the same on every run.
Bytes PatternRgb(int width, int height, int seed = 0);
Bytes PatternIndices(int width, int height, int seed = 0);
Palette PatternPalette();

Bytes ReadFile(const std::string& path);

}  // namespace gyrovue::testing
