/*
 * Keeps each surface as 16-bit words in a shared state block, so whoever else holds that state
 * sees the same pixels and flags as the surface. Filling, copying, locking and bitmap writes first
 * check that the surface is neither lost nor locked, and report false otherwise. Words are stored
 * as given; the layout matters only when a pixel is turned into a colour. That happens in two
 * ways: reading a pixel repeats the top bits, while saving a PNG fills the low bits with ones, so
 * the two can differ for the same word.
 */
#include "platform/headless/memory_surface.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "platform/pixel_packing.h"
#include "platform/png_writer.h"

namespace gyrovue::platform::headless {
namespace {

std::uint8_t Byte(int v) {
  return static_cast<std::uint8_t>(v);
}

// The top three bits are repeated below the five: 16 gives 128 | 4 = 132, and 31 gives 248 | 7 =
// 255.
std::uint8_t Widen5(unsigned v) {
  return static_cast<std::uint8_t>((v << 3) | (v >> 2));
}
std::uint8_t Widen6(unsigned v) {
  return static_cast<std::uint8_t>((v << 2) | (v >> 4));
}

// Channel values with the dropped bits filled with ones.
Rgb24 ExpandWithOnes(std::uint16_t p, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::k555:
      return {Byte(RedOfPixel555(p)), Byte(GreenOfPixel555(p)), Byte(BlueOfPixel(p))};
    case PixelLayout::kBgr565:
      // The blue helper reads the low five bits, where this layout keeps red, so the red and blue
      // helpers trade places.
      return {Byte(BlueOfPixel(p)), Byte(GreenOfPixel(p)), Byte(RedOfPixel(p))};
    case PixelLayout::k565:
      break;
  }
  return {Byte(RedOfPixel(p)), Byte(GreenOfPixel(p)), Byte(BlueOfPixel(p))};
}

}  // namespace

Rgb24 DecodePixel(std::uint16_t p, PixelLayout layout) {
  switch (layout) {
    case PixelLayout::k555:
      return {Widen5((p >> 10) & 0x1F), Widen5((p >> 5) & 0x1F), Widen5(p & 0x1F)};
    case PixelLayout::kBgr565:
      return {Widen5(p & 0x1F), Widen6((p >> 5) & 0x3F), Widen5((p >> 11) & 0x1F)};
    case PixelLayout::k565:
      break;
  }
  return {Widen5((p >> 11) & 0x1F), Widen6((p >> 5) & 0x3F), Widen5(p & 0x1F)};
}

std::unique_ptr<MemorySurface> MemorySurface::Create(int width, int height, PixelLayout layout,
                                                     int padding) {
  if (width <= 0 || height <= 0 || width > kMaxSurfaceSide || height > kMaxSurfaceSide ||
      padding < 0 || padding > kMaxSurfaceSide) {
    return nullptr;
  }
  auto state = std::make_shared<SurfaceState>();
  state->width = width;
  state->height = height;
  state->pitch = width + padding;
  state->layout = layout;
  // Widened before multiplying, so the product is not formed in int. The padding is allocated for
  // the last row too.
  const std::size_t count = static_cast<std::size_t>(state->pitch) * height;
  // The trailing parentheses zero the words, which makes new surfaces black.
  state->pixels = std::unique_ptr<std::uint16_t[]>(new (std::nothrow) std::uint16_t[count]());
  if (!state->pixels) return nullptr;
  return std::unique_ptr<MemorySurface>(new (std::nothrow) MemorySurface(std::move(state)));
}

bool MemorySurface::Fill(std::uint16_t value) {
  if (!Usable()) return false;
  SurfaceState& s = *state_;
  // Rows that follow one another without a gap are one block.
  if (s.pitch == s.width) {
    FillPixels(s.pixels.get(), static_cast<std::size_t>(s.width) * s.height, value);
    return true;
  }
  // Row by row, so the padding words between rows keep their contents.
  for (int y = 0; y < s.height; ++y)
    FillPixels(s.pixels.get() + static_cast<std::size_t>(y) * s.pitch, s.width, value);
  return true;
}

// Copies the top left area both surfaces share, without scaling or converting between layouts; the
// rest of this surface stays as it was. A lost source fails the copy.
bool MemorySurface::CopyFrom(const Surface& source) {
  if (!Usable()) return false;
  int sourcePitch = 0;
  const std::uint16_t* from = SurfaceAccess::Pixels(source, &sourcePitch);
  if (!from) return false;
  SurfaceState& s = *state_;
  const int w = std::min(s.width, source.Width());
  const int h = std::min(s.height, source.Height());
  // A surface copied onto itself is already done, and memcpy must not be given overlapping ranges.
  if (from == s.pixels.get()) return true;
  for (int y = 0; y < h; ++y) {
    std::memcpy(s.pixels.get() + static_cast<std::size_t>(y) * s.pitch,
                from + static_cast<std::size_t>(y) * sourcePitch, sizeof(std::uint16_t) * w);
  }
  return true;
}

// The output is cleared first, so a failed lock leaves no old pointer in it. Until Unlock, a
// second Lock and the other writes fail.
bool MemorySurface::Lock(LockedPixels* out) {
  *out = {};
  if (!Usable()) return false;
  state_->locked = true;
  *out = {state_->pixels.get(), state_->pitch};
  return true;
}

void MemorySurface::Unlock() {
  state_->locked = false;
}

// Clears only the lost flag: the pixels survive, and a lock still held stays held.
bool MemorySurface::Restore() {
  state_->lost = false;
  return true;
}

bool MemorySurface::PutBitmap16(int x, int y, const std::uint16_t* words, int width, int height) {
  if (!Usable() || !words || width < 0 || height < 0) return false;
  SurfaceState& s = *state_;
  for (int row = 0; row < height; ++row) {
    // The sum is made in long long because a position near the int limit plus the row could
    // overflow. Rows and columns outside the surface are skipped, so a bitmap wholly outside still
    // succeeds.
    const long long ty = static_cast<long long>(y) + row;
    if (ty < 0 || ty >= s.height) continue;
    for (int col = 0; col < width; ++col) {
      const long long tx = static_cast<long long>(x) + col;
      if (tx < 0 || tx >= s.width) continue;
      s.pixels[static_cast<std::size_t>(ty) * s.pitch + static_cast<std::size_t>(tx)] =
          words[static_cast<std::size_t>(row) * width + col];
    }
  }
  return true;
}

bool MemorySurface::ReadPixel(int x, int y, Rgb24* out) const {
  const SurfaceState& s = *state_;
  // Only loss is checked, so pixels can be read while the surface is locked.
  if (s.lost || x < 0 || y < 0 || x >= s.width || y >= s.height) return false;
  *out = DecodePixel(s.At(x, y), s.layout);
  return true;
}

const std::uint16_t* MemorySurface::PixelsForCopy(int* pitch) const {
  if (state_->lost) return nullptr;
  *pitch = state_->pitch;
  return state_->pixels.get();
}

bool SaveSurfacePng(const SurfaceState& surface, const std::string& path, std::string* error) {
  if (!surface.pixels || surface.width <= 0 || surface.height <= 0) {
    if (error) *error = "empty surface";
    return false;
  }
  std::vector<std::uint8_t> rgb;
  try {
    rgb.resize(static_cast<std::size_t>(surface.width) * surface.height * 3);
  } catch (const std::bad_alloc&) {
    if (error) *error = "out of memory";
    return false;
  }
  // The output is packed without the surface's padding, hence the stride of three bytes times the
  // width passed below.
  std::size_t i = 0;
  for (int y = 0; y < surface.height; ++y) {
    for (int x = 0; x < surface.width; ++x) {
      const Rgb24 c = ExpandWithOnes(surface.At(x, y), surface.layout);
      rgb[i++] = c.red;
      rgb[i++] = c.green;
      rgb[i++] = c.blue;
    }
  }
  return WritePngRgb8(path, surface.width, surface.height, rgb.data(),
                      static_cast<std::size_t>(surface.width) * 3, error);
}

}  // namespace gyrovue::platform::headless
