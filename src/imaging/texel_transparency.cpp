#include "imaging/texel_transparency.h"

namespace gyrovue::imaging {
namespace {

// The least value of each channel that keeps a colour from packing to 0 on its own.
constexpr int kRedFloor = 8;
constexpr int kGreenFloor = 4;
constexpr int kBlueFloor = 8;

}  // namespace

ColorRGB NearestOpaque(ColorRGB c) {
  if (!PacksToZero(c)) return c;
  const int toRed = kRedFloor - c.red;
  const int toGreen = kGreenFloor - c.green;
  const int toBlue = kBlueFloor - c.blue;
  // Among equal steps green goes first: the eye sees a step in green least as a change of hue.
  if (toGreen <= toRed && toGreen <= toBlue) return ColorRGB{c.red, kGreenFloor, c.blue};
  if (toRed <= toBlue) return ColorRGB{kRedFloor, c.green, c.blue};
  return ColorRGB{c.red, c.green, kBlueFloor};
}

std::size_t KeyTransparentColour(PixelBuffer& rgb, ColorRGB key) {
  std::size_t keyed = 0;
  for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
    const ColorRGB c = rgb.Rgb(i);
    if (c.red == key.red && c.green == key.green && c.blue == key.blue) {
      rgb.SetRgb(i, ColorRGB{0, 0, 0});
      ++keyed;
    } else if (PacksToZero(c)) {
      rgb.SetRgb(i, NearestOpaque(c));
    }
  }
  return keyed;
}

}  // namespace gyrovue::imaging
