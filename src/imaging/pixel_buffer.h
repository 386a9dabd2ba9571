// Whole pictures held outside any memory manager, for the tools that convert texture files: a
// block of packed rows of 1 or 3 bytes per pixel, and an indexed picture with its palette.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "foundation/allocation.h"
#include "foundation/geometry_values.h"
#include "imaging/image_format.h"

namespace gyrovue::imaging {

class PixelBuffer {
 public:
  PixelBuffer() = default;

  // Room for width x height pixels of `bytesPerPixel` bytes, zeroed; the old pixels are dropped.
  // False when a side is not within 1 to kMaxImageSide, the block would exceed
  // kMaxPixelBlockBytes, or it cannot be had.
  bool Allocate(int width, int height, int bytesPerPixel);

  int Width() const { return width_; }
  int Height() const { return height_; }
  int BytesPerPixel() const { return bytesPerPixel_; }
  std::size_t RowBytes() const { return static_cast<std::size_t>(width_) * bytesPerPixel_; }
  std::size_t Size() const { return RowBytes() * static_cast<std::size_t>(height_); }
  std::size_t PixelCount() const {
    return static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_);
  }

  std::uint8_t* Data() { return data_.get(); }
  const std::uint8_t* Data() const { return data_.get(); }
  std::span<const std::uint8_t> Bytes() const { return {data_.get(), Size()}; }
  std::uint8_t* Row(int y) { return data_.get() + RowBytes() * static_cast<std::size_t>(y); }
  const std::uint8_t* Row(int y) const {
    return data_.get() + RowBytes() * static_cast<std::size_t>(y);
  }

  // Pixel i of a 3-byte buffer as red, green, blue.
  ColorRGB Rgb(std::size_t i) const {
    const std::uint8_t* p = data_.get() + 3 * i;
    return ColorRGB{p[0], p[1], p[2]};
  }
  void SetRgb(std::size_t i, ColorRGB c) {
    std::uint8_t* p = data_.get() + 3 * i;
    p[0] = c.red;
    p[1] = c.green;
    p[2] = c.blue;
  }

 private:
  AllocatedBlock<std::uint8_t[]> data_;
  int width_ = 0;
  int height_ = 0;
  int bytesPerPixel_ = 0;
};

// One byte per pixel, an index into `palette`; only the first `colours` entries are used, the
// rest are black.
struct IndexedImage {
  PixelBuffer indices;
  Palette palette{};
  int colours = 0;
};

}  // namespace gyrovue::imaging
