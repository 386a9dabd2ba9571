// The start picture shown while no scene is open: one of our own, drawn in code, or a
// "Gyrovue.bmp" the user put in the working directory, once it has been read and checked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace gyrovue::app {

// A picture of 8-bit red, green, blue pixels, rows top to bottom.
struct RgbPicture {
  int width = 0;
  int height = 0;
  std::unique_ptr<std::uint8_t[]> rgb;

  bool Empty() const { return width <= 0 || height <= 0 || !rgb; }
  const std::uint8_t* Pixel(int x, int y) const {
    return rgb.get() + (static_cast<std::size_t>(y) * width + x) * 3;
  }
};

// Bitmaps with a longer side are refused.
inline constexpr int kMaxBmpSide = 4096;
// Files larger than the largest acceptable bitmap (32 bits, kMaxBmpSide square) plus room for
// headers and a palette are not read.
inline constexpr std::size_t kMaxBmpFileBytes = std::size_t{kMaxBmpSide} * kMaxBmpSide * 4 + 65536;

// Reads an uncompressed Windows bitmap of 8 bits (with its palette), 24 or 32 bits per pixel,
// bottom-up or top-down, with sides from 1 to kMaxBmpSide. False, with the reason in *why, for
// anything else or anything that does not fit in `bytes`.
bool ParseBmp(std::span<const std::uint8_t> bytes, RgbPicture* out, std::string* why);

// ParseBmp of the file at `path` (a regular file of at most kMaxBmpFileBytes).
bool ReadBmpFile(const std::string& path, RgbPicture* out, std::string* why);

// The built-in start picture at the given size: the program's name on a dark gradient, with a
// hint how to open a scene. Empty only when memory is short.
RgbPicture BuiltInSplash(int width, int height);

}  // namespace gyrovue::app
