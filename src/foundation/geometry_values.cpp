/*
 * Fills the small value types and brings colour channels into byte range. ColorRGBFromFloats turns
 * its floats into capped integers and passes them to SaturateColorRGB, which shares out the excess
 * of over-bright channels before the final clamp.
 */
#include "foundation/geometry_values.h"

#include <algorithm>
#include <cmath>

#include "foundation/numeric.h"

namespace gyrovue {
namespace {

// Any channel of 765 or more already saturates all three, so capping here never changes a
// result; it keeps the sums below from wrapping.
constexpr std::uint32_t kChannelCap = 65535;

std::uint8_t Clamp255(std::uint32_t sum) {
  return sum < 255 ? static_cast<std::uint8_t>(sum) : 255;
}

}  // namespace

Vertex3D& MakeVertex3D(float x, float y, float z, Vertex3D& out) {
  return SetXYZ(out, x, y, z);
}

Vector3D& MakeVector3D(float x, float y, float z, Vector3D& out) {
  return SetXYZ(out, x, y, z);
}

float SquareRoot(float x) {
  return std::sqrt(x);
}

ColorRGB& MakeColorRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue, ColorRGB& out) {
  out.red = red;
  out.green = green;
  out.blue = blue;
  return out;
}

ColorRGB& SaturateColorRGB(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                           ColorRGB& out) {
  red = std::min(red, kChannelCap);
  green = std::min(green, kChannelCap);
  blue = std::min(blue, kChannelCap);
  // The sums start as copies, and each excess is measured on the capped input, not on a running
  // sum, so the order of the three steps does not matter and a borrowed share is not lent on. For
  // 300, 240, 0 the excess share is 22: green reaches 262 and is clamped, giving 255, 255, 22.
  std::uint32_t r = red, g = green, b = blue;
  if (red > 255) {
    const std::uint32_t e = (red - 255) >> 1;
    g += e;
    b += e;
  }
  if (green > 255) {
    const std::uint32_t e = (green - 255) >> 1;
    r += e;
    b += e;
  }
  if (blue > 255) {
    const std::uint32_t e = (blue - 255) >> 1;
    r += e;
    g += e;
  }
  out.red = Clamp255(r);
  out.green = Clamp255(g);
  out.blue = Clamp255(b);
  return out;
}

ColorRGB& ColorRGBFromFloats(float red, float green, float blue, ColorRGB& out) {
  auto channel = [](float v) { return SaturatingTruncate<std::uint32_t>(v, 0, kChannelCap); };
  return SaturateColorRGB(channel(red), channel(green), channel(blue), out);
}

}  // namespace gyrovue
