// Surfaces held in memory: the headless backend's primary and back surfaces.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/surface.h"

namespace gyrovue::platform::headless {

// How a surface's device stores 16-bit pixels. kBgr565 has blue in the high bits: a device whose
// answers match neither usual layout.
enum class PixelLayout { k565, k555, kBgr565 };

// The memory and state of one surface, shared with the window that made it so tests can look at a
// surface the application owns (and make it lost).
struct SurfaceState {
  int width = 0;
  int height = 0;
  int pitch = 0;  // pixels
  PixelLayout layout = PixelLayout::k565;
  bool lost = false;
  bool locked = false;
  std::unique_ptr<std::uint16_t[]> pixels;

  std::uint16_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * pitch + x]; }
};

// The colour a 16-bit pixel shows in `layout`, each channel widened by repeating its top bits (so
// 0 stays 0 and a full channel gives 255).
Rgb24 DecodePixel(std::uint16_t p, PixelLayout layout);

class MemorySurface final : public Surface {
 public:
  // Null when the size is not positive, too large, or the memory cannot be had. Rows are
  // width + padding pixels apart. Pixels start black.
  static std::unique_ptr<MemorySurface> Create(int width, int height, PixelLayout layout,
                                               int padding = 0);

  int Width() const override { return state_->width; }
  int Height() const override { return state_->height; }
  bool Fill(std::uint16_t value) override;
  bool CopyFrom(const Surface& source) override;
  bool Lock(LockedPixels* out) override;
  void Unlock() override;
  bool IsLost() const override { return state_->lost; }
  bool Restore() override;
  bool PutBitmap16(int x, int y, const std::uint16_t* words, int width, int height) override;
  bool ReadPixel(int x, int y, Rgb24* out) const override;

  void SetLost(bool lost) { state_->lost = lost; }
  const std::shared_ptr<SurfaceState>& State() const { return state_; }

 protected:
  const std::uint16_t* PixelsForCopy(int* pitch) const override;

 private:
  explicit MemorySurface(std::shared_ptr<SurfaceState> state) : state_(std::move(state)) {}
  bool Usable() const { return !state_->lost && !state_->locked; }

  std::shared_ptr<SurfaceState> state_;
};

// Saves a surface as an 8-bit RGB PNG. Each channel is widened with the dropped low bits set to
// ones, the way the frame's own unpacking does. False with a reason in *error on failure.
bool SaveSurfacePng(const SurfaceState& surface, const std::string& path, std::string* error);

}  // namespace gyrovue::platform::headless
