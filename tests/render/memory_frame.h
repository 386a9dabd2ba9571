// A frame in ordinary memory for the rasterizer tests, with a band of guard pixels on every side
// so that a write outside the frame shows up.
#pragma once

#include <cstdint>
#include <vector>

#include "display/frame.h"
#include "display/pixel_format.h"
#include "render/raster_types.h"

namespace gyrovue::render::testing {

// A stray write is noticed only if it changes this value, so tests should not draw in this colour.
inline constexpr std::uint16_t kGuard = 0x1234;

// One block holds the visible pixels and the guard band around them: a 32 x 24 frame with guard 8
// has 40 rows of 48 pixels. Callers use visible coordinates, where (0, 0) is the first pixel
// inside the band.
class MemoryFrame {
 public:
  // The whole block starts as guard pixels, then the loop overwrites just the visible part with
  // fill.
  MemoryFrame(int width, int height, std::uint16_t fill = 0, int guard = 8)
      : width_(width),
        height_(height),
        guard_(guard),
        pitch_(width + 2 * guard),
        pixels_(static_cast<std::size_t>(pitch_) * (height + 2 * guard), kGuard) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x)
        At(x, y) = fill;
  }

  // The address is that of visible pixel (0, 0), and the pitch counts pixels, not bytes. It points
  // into pixels_, so the target must not be used after this frame is gone.
  display::FrameTarget Target(display::SurfaceLayout layout = display::SurfaceLayout::Rgb565,
                              bool stillFrame = false) {
    display::FrameTarget f;
    f.address = &pixels_[static_cast<std::size_t>(guard_) * pitch_ + guard_];
    f.pitch = pitch_;
    f.width = width_;
    f.height = height_;
    f.bytesPerPixel = 2;
    f.layout = layout;
    f.stillFrame = stillFrame;
    return f;
  }

  // There is no range check: x = -1 reaches a guard pixel, and coordinates beyond the band leave
  // the block.
  std::uint16_t& At(int x, int y) {
    return pixels_[static_cast<std::size_t>(y + guard_) * pitch_ + x + guard_];
  }

  // Walks the full block, band included, in raw rather than visible coordinates.
  bool GuardIntact() const {
    for (int y = 0; y < height_ + 2 * guard_; ++y)
      for (int x = 0; x < pitch_; ++x) {
        const bool inside =
            y >= guard_ && y < guard_ + height_ && x >= guard_ && x < guard_ + width_;
        if (!inside && pixels_[static_cast<std::size_t>(y) * pitch_ + x] != kGuard) return false;
      }
    return true;
  }

  int CountNot(std::uint16_t background) {
    int count = 0;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x)
        count += At(x, y) != background ? 1 : 0;
    return count;
  }

  // 8-bit RGB of the 5-6-5 frame, for goldens.
  std::vector<std::uint8_t> Rgb() {
    std::vector<std::uint8_t> rgb;
    for (int y = 0; y < height_; ++y)
      for (int x = 0; x < width_; ++x) {
        const std::uint16_t p = At(x, y);
        // Pixel 0 is written as pure black without going through the channel unpacking.
        rgb.push_back(static_cast<std::uint8_t>(p == 0 ? 0 : display::RedOfPixel(p)));
        rgb.push_back(static_cast<std::uint8_t>(p == 0 ? 0 : display::GreenOfPixel(p)));
        rgb.push_back(static_cast<std::uint8_t>(p == 0 ? 0 : display::BlueOfPixel(p)));
      }
    return rgb;
  }

  int width() const { return width_; }
  int height() const { return height_; }

 private:
  // pitch_ has to stay declared before pixels_, because members are initialised in declaration
  // order and the block's size is computed from it.
  int width_, height_, guard_, pitch_;
  std::vector<std::uint16_t> pixels_;
};

// A textured vertex record with only its texture coordinates set.
inline RgbVertexRecord Uv(std::int32_t u, std::int32_t v) {
  return RgbVertexRecord{u, v, 0, 0, 0, {}, 0};
}

}  // namespace gyrovue::render::testing
