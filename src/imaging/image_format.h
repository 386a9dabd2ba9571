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

// Whether an image of that size fits in one pixel block.
inline bool FitsPixelBlock(int width, int height, int bytesPerPixel) {
  return width > 0 && height > 0 && bytesPerPixel > 0 &&
         static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height) *
                 static_cast<std::uint64_t>(bytesPerPixel) <=
             kMaxPixelBlockBytes;
}

// The longest files that can hold an image within the caps, so that a longer one is refused
// before it is read: an xPC file is its header, its pixels and at most a palette; a PCX file's
// runs take at most two bytes for each byte they give, behind a header and before a palette.
inline constexpr std::uint64_t kMaxXpcFileBytes = 4 + kMaxPixelBlockBytes + 768;
inline constexpr std::uint64_t kMaxPcxFileBytes = 128 + 2 * kMaxPixelBlockBytes + 769;

}  // namespace gyrovue::imaging
