// PCX files: a 128-byte header, run-length coded lines of one or three planes, and for one-plane
// files an optional palette in the last 769 bytes. Read in two steps, so that the caller can
// build its colour map from the palette before the pixels are decoded through it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/colour_conversion.h"
#include "imaging/image_format.h"
#include "imaging/memory_block.h"

namespace gyrovue::imaging {

// The file header as it lies in the file; multi-byte fields are little-endian.
struct PcxFileHeader {
  std::uint8_t manufacturer;  // 10
  std::uint8_t version;       // a signed byte, at least 5
  std::uint8_t encoding;      // 1: run-length
  std::uint8_t bitsPerPixel;  // per plane, 8
  std::uint8_t xmin[2];
  std::uint8_t ymin[2];
  std::uint8_t xmax[2];
  std::uint8_t ymax[2];
  std::uint8_t resolution[4];
  std::uint8_t egaPalette[48];
  std::uint8_t reserved;
  std::uint8_t planes;  // 3: red, green and blue planes; anything else: one plane
  std::uint8_t bytesPerLine[2];
  std::uint8_t unused[60];
};
static_assert(sizeof(PcxFileHeader) == 128);
static_assert(offsetof(PcxFileHeader, planes) == 65 && offsetof(PcxFileHeader, bytesPerLine) == 66);

// The end of a one-plane file that brings its palette.
struct PcxPaletteTail {
  std::uint8_t marker;  // 12
  Palette palette;
};
static_assert(sizeof(PcxPaletteTail) == 769);

enum class PcxError {
  kNone,
  kShortHeader,   // fewer than 128 bytes
  kNotPcx,        // the manufacturer byte is not 10
  kOldVersion,    // a version below 5
  kNotRunLength,  // an encoding other than 1
  kNot8Bits,      // not 8 bits per pixel and plane
  kBadSize,       // a side below 1 or longer than kMaxImageSide, or more than a pixel block
  kShortLines,    // fewer bytes per line than the width
  kNoMemory,      // no block for the pixels
  kNoAccess,      // the block's row could not be reached whole
  kTruncated,     // the data ends inside the visible part of a line
};

// The store's text for `error`: every header check reads "Not 256-color PCX".
const char* MessageOf(PcxError error);

struct PcxLayout {
  int width = 0;
  int height = 0;
  int planes = 1;
  int bytesPerLine = 0;
};

struct PcxFile {
  PcxError error = PcxError::kNone;
  PcxLayout layout;
  bool hasPalette = false;
  Palette palette{};
};

// The header's checks and the palette; nothing is allocated.
PcxFile ParsePcx(std::span<const std::uint8_t> bytes);

struct PcxPixels {
  PcxError error = PcxError::kNone;
  // `height` rows of width x planes bytes, top row first; three planes are stored blue, green,
  // red. Every byte passed through the colour map. Empty on failure.
  ScopedBlock pixels;
};

// Decodes the image data of `bytes`, whose layout ParsePcx found, into a block from `allocator`.
PcxPixels DecodePcx(std::span<const std::uint8_t> bytes, const PcxLayout& layout,
                    const ColourMap& colourMap, PixelAllocator& allocator);

}  // namespace gyrovue::imaging
