// Pixel formulas, the six row converters that bring a freshly read image into a store's pixel
// format, and the map from a file's palette indices to the display palette's.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "foundation/geometry_values.h"
#include "imaging/image_format.h"
#include "platform/pixel_packing.h"

namespace gyrovue::imaging {

// Red in bits 11-15, green in bits 5-10, blue in bits 0-4.
inline std::uint16_t Pack565(int red, int green, int blue) {
  return platform::PackColor(static_cast<unsigned>(red), static_cast<unsigned>(green),
                             static_cast<unsigned>(blue));
}

// The dropped low bits come back as ones, so white stays white.
inline ColorRGB Expand565(std::uint8_t lo, std::uint8_t hi) {
  const auto p = static_cast<std::uint16_t>(lo | (hi << 8));
  return ColorRGB{static_cast<std::uint8_t>(platform::RedOfPixel(p)),
                  static_cast<std::uint8_t>(platform::GreenOfPixel(p)),
                  static_cast<std::uint8_t>(platform::BlueOfPixel(p))};
}

// Index into a grey ramp of `greyCount` entries from `greyBase` for the intensity v (0 to 255).
// A ramp of no entries is read as one, which keeps the index at the base.
inline std::uint8_t GreyIndex(int v, int greyBase, int greyCount) {
  const int count = greyCount < 1 ? 1 : greyCount;
  return static_cast<std::uint8_t>((count - 1) * v / 255 + greyBase);
}

enum class ChannelOrder { kRgb, kBgr };

// Packs `count` pixels of three bytes into 5-6-5 values stored low byte first. Most of a JPEG
// decode into 5-6-5 is this packing once libjpeg has done its part, so it has a SIMD path.
void PackRow565(const std::uint8_t* in, std::uint8_t* out, std::size_t count, ChannelOrder order);

enum class RowConversion {
  kIndexTo565,
  kIndexToBgr,
  k565ToBgr,
  kBgrTo565,
  k565ToGrey,
  kBgrToGrey,
};

// A converter with the state it reads: the palette of index sources, the grey ramp of grey
// targets. Prepare() must run after the fields are set.
struct RowConverter {
  RowConversion conversion = RowConversion::kIndexTo565;
  const ColorRGB* palette = nullptr;
  int greyBase = 0;
  int greyCount = 1;

  void Prepare();
  // Converts `count` pixels from `source` into `target`.
  void Convert(const std::uint8_t* source, std::uint8_t* target, std::size_t count) const;

  int SourceBytes() const;
  int TargetBytes() const;

 private:
  std::uint16_t table565_[256] = {};
};

// Index translation from a file's palette to the target palette, applied to every 8-bit pixel as
// it is read.
using ColourMap = std::array<std::uint8_t, kPaletteEntries>;

ColourMap IdentityColourMap();

// The nearest target entry for each file colour when both palettes are known and the store keeps
// indices (the file layout or format 1); otherwise the identity. Among equally near entries the
// lowest index wins.
ColourMap BuildColourMap(const ColorRGB* targetPalette, const Palette* filePalette,
                         PixelFormat format);

}  // namespace gyrovue::imaging
