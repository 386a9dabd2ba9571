// PNG pictures from bytes in memory, through libpng: every colour type and depth comes out as
// 8-bit red, green, blue. Transparency is dropped; a texture marks its see-through texels with a
// colour of its own.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/pixel_buffer.h"

namespace gyrovue::imaging {

enum class PngError {
  kNone,
  kNotPng,    // no PNG signature
  kBadSize,   // more pixels than a pixel block may hold
  kNoMemory,  // no room for the pixels
  kBroken,    // damaged or cut short, or a side above kMaxImageSide
};

const char* MessageOf(PngError error);

PngError DecodePng(std::span<const std::uint8_t> bytes, PixelBuffer& rgb);

}  // namespace gyrovue::imaging
