// JPEG files through libjpeg's encoder, from pixels in memory.
#pragma once

#include <cstdint>
#include <span>

#include "foundation/file_source.h"

namespace gyrovue::imaging {

struct JpegEncodeOptions {
  int quality = 90;    // 1 to 100
  int components = 3;  // 1 grey, 3 red, green, blue, 4 CMYK
  bool progressive = false;
  int restartRows = 0;  // restart interval in rows of blocks, 0 for none
};

// `pixels`: `height` rows of width x components bytes, top row first. False when the options or
// the sizes are out of range, or libjpeg fails or runs out of memory.
bool EncodeJpeg(std::span<const std::uint8_t> pixels, int width, int height,
                const JpegEncodeOptions& options, FileBytes& out);

}  // namespace gyrovue::imaging
