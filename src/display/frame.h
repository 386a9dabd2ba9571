// The frame the rasterizer draws into: the locked back surface and how its pixels are packed.
// The frame cycle fills one of these per frame and hands it to the projector.
#pragma once

#include <cstdint>

namespace gyrovue::display {

// How a surface stores its 16-bit pixels, as the layout probe found it.
enum class SurfaceLayout : std::int8_t {
  Rgb565,
  Rgb555,
  Unknown,  // neither: written like 5-5-5
};

// Pixels packed as 5-6-5 are converted to 5-5-5 on the way into such a surface.
constexpr bool StoresAs555(SurfaceLayout layout) {
  return layout != SurfaceLayout::Rgb565;
}

struct FrameTarget {
  std::uint16_t* address = nullptr;  // locked back surface; null when the lock failed
  int pitch = 0;                     // pixels from one row to the next
  int width = 0;                     // FrameWidth
  int height = 0;                    // FrameHeight
  int bytesPerPixel = 2;             // FrameBytesPerPixel
  SurfaceLayout layout = SurfaceLayout::Rgb565;
  bool stillFrame = false;  // the mouse rests: filtered spans

  bool Locked() const { return address != nullptr && width > 0 && height > 0; }

  // Pixel (x, y) of the locked surface: the locked address plus y pitches plus x pixels.
  std::uint16_t* RowAddress(int x, int y) const {
    return address + static_cast<std::intptr_t>(y) * pitch + x;
  }

  // RowAddress for callers that cannot vouch for (x, y): null unless the frame is locked and the
  // pixel lies inside it, so a failed lock or a stray coordinate never becomes a write address.
  // *count receives the pixels from x to the end of the row (0 when null is returned).
  std::uint16_t* CheckedRowAddress(int x, int y, int* count) const {
    *count = 0;
    if (!Locked() || x < 0 || y < 0 || x >= width || y >= height) return nullptr;
    *count = width - x;
    return RowAddress(x, y);
  }
};

}  // namespace gyrovue::display
