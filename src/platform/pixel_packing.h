// How colours are packed into 16-bit pixels. The frame is 5-6-5 (red in the high bits); a surface
// may store 5-5-5 instead, which the rasterizer writes by converting each 5-6-5 value.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace gyrovue::platform {

constexpr std::uint16_t PackColor(unsigned red, unsigned green, unsigned blue) {
  return static_cast<std::uint16_t>(((red & 0xF8u) << 8) | ((green & 0xFCu) << 3) |
                                    ((blue & 0xF8u) >> 3));
}

constexpr std::uint16_t PackColor555(unsigned red, unsigned green, unsigned blue) {
  return static_cast<std::uint16_t>(((red & 0xF8u) << 7) | ((green & 0xF8u) << 2) |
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

constexpr int RedOfPixel555(std::uint16_t p) {
  return ((p & 0x7C00) >> 7) | 7;
}
constexpr int GreenOfPixel555(std::uint16_t p) {
  return ((p & 0x03E0) >> 2) | 7;
}

// The 5-5-5 value of a 5-6-5 one: green loses its lowest bit.
constexpr std::uint16_t To555(std::uint16_t v) {
  return static_cast<std::uint16_t>(((v >> 1) & 0x7FE0) | (v & 0x1F));
}

// `count` pixels from `row` on set to `value`. Clearing to black, which every frame begins with,
// is a memset: a loop of 16-bit stores is several times slower on a full frame.
inline void FillPixels(std::uint16_t* row, std::size_t count, std::uint16_t value) {
  if ((value >> 8) == (value & 0xFF)) {
    std::memset(row, value & 0xFF, count * sizeof(std::uint16_t));
    return;
  }
  for (std::size_t i = 0; i < count; ++i)
    row[i] = value;
}

}  // namespace gyrovue::platform
