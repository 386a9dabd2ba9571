// What every part of the imaging library agrees on: the kinds of image file, the pixel formats a
// store keeps its images in, palettes, and the size limits for sizes read from untrusted files.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "foundation/geometry_values.h"

namespace gyrovue::imaging {

enum class ImageKind {
  kUnknown = 0,  // not loadable ("No such kind"); passed to a load, it means "decide by the name"
  kPcx = 1,      // "PCX", one 8-bit plane
  kBpc = 2,      // "BPC", 1 byte per pixel
  kHpc = 3,      // "HPC", 2 bytes per pixel
  kTpc = 4,      // "TPC", 3 bytes per pixel
  kJpeg = 5,     // "JPG"
  kPcx24 = 6,    // a PCX file that turned out to have three planes
};

// The kind a file name's extension (the text after its last dot, in any case) names.
ImageKind KindFromName(std::string_view fileName);

enum class PixelFormat {
  kFileLayout = 0,  // no conversion: pixels stay as the file holds them
  kIndexed = 1,     // 1 byte, an index into the target palette
  k565 = 2,         // 2 bytes, 5-6-5 stored low byte first
  kBgr = 3,         // 3 bytes: blue, green, red
};

// The display's numeric format code (1, 2 or 3) as a format; any other code keeps the file layout.
PixelFormat PixelFormatFromCode(int code);

// The palettes are 256 entries of red, green, blue.
inline constexpr int kPaletteEntries = 256;
using Palette = std::array<ColorRGB, kPaletteEntries>;
static_assert(sizeof(Palette) == std::size_t{3} * kPaletteEntries, "a palette is its file bytes");

// Sizes come from untrusted files: no image may have a longer side or a larger pixel block.
inline constexpr int kMaxImageSide = 32767;
inline constexpr std::uint64_t kMaxPixelBlockBytes = std::uint64_t{1} << 28;

}  // namespace gyrovue::imaging
