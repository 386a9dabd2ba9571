// How colours are packed into the frame's 16-bit pixels: 5-6-5, red in the high bits.
#pragma once

#include <cstdint>

namespace gyrovue::display {

// Bytes per pixel of every frame this system draws (an 8-bit palette format would be 1).
inline constexpr int kPixelFormatCode = 2;

constexpr std::uint16_t PackColor(unsigned red, unsigned green, unsigned blue) {
  return static_cast<std::uint16_t>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) |
                                    ((blue & 0xF8u) >> 3));
}

// Unpacking fills the dropped low bits with ones, so a full channel comes back as 255.
constexpr int RedOfPixel(std::uint16_t p) {
  return ((p & 0xF800) >> 8) | 7;
}
constexpr int GreenOfPixel(std::uint16_t p) {
  return ((p & 0x07E0) >> 3) | 3;
}
constexpr int BlueOfPixel(std::uint16_t p) {
  return ((p & 0x001F) << 3) | 7;
}

}  // namespace gyrovue::display
