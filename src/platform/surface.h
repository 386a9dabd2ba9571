// 16-bit surfaces: the primary one shown in the window and off-screen frames.
#pragma once

#include <cstdint>

namespace gyrovue::platform {

// Surfaces above this many pixels on a side are refused by every backend.
inline constexpr int kMaxSurfaceSide = 8192;

// A colour read back from a surface, 8 bits per channel.
struct Rgb24 {
  std::uint8_t red = 0;
  std::uint8_t green = 0;
  std::uint8_t blue = 0;
  friend bool operator==(const Rgb24&, const Rgb24&) = default;
};

// The memory of a locked surface. `pitch` counts pixels from one row to the next.
struct LockedPixels {
  std::uint16_t* address = nullptr;
  int pitch = 0;
};

class Surface {
 public:
  virtual ~Surface() = default;

  virtual int Width() const = 0;
  virtual int Height() const = 0;

  // Sets every pixel to `value`. False when the surface is lost or locked.
  virtual bool Fill(std::uint16_t value) = 0;

  // Copies `source` to the top-left corner of this surface, clipped to both. On a primary surface
  // this is what the window shows next (a copy made while a paint message is handled shows when
  // that paint ends; it does not ask for another). False when either surface is lost or locked.
  virtual bool CopyFrom(const Surface& source) = 0;

  // Gives the pixel memory until Unlock. False (and `*out` cleared) when lost or already locked.
  virtual bool Lock(LockedPixels* out) = 0;
  virtual void Unlock() = 0;

  // A lost surface refuses fills, copies and locks until restored. Restoring keeps the memory but
  // not necessarily what it showed.
  virtual bool IsLost() const = 0;
  virtual bool Restore() = 0;

  // Puts a small 16-bit bitmap at (x, y) as the surface's own device would take it: the words are
  // stored as they are, in the surface's native layout. Clipped to the surface.
  virtual bool PutBitmap16(int x, int y, const std::uint16_t* words, int width, int height) = 0;

  // The colour of pixel (x, y) as the surface shows it; false outside the surface.
  virtual bool ReadPixel(int x, int y, Rgb24* out) const = 0;

 protected:
  // Read access for CopyFrom between surfaces of one backend: the current pixel memory, or null
  // when lost. Pitch in pixels.
  friend class SurfaceAccess;
  virtual const std::uint16_t* PixelsForCopy(int* pitch) const = 0;
};

// Lets backends read another surface's pixels without exposing them to everyone.
class SurfaceAccess {
 public:
  static const std::uint16_t* Pixels(const Surface& s, int* pitch) {
    return s.PixelsForCopy(pitch);
  }
};

}  // namespace gyrovue::platform
