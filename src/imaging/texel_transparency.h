// The viewer's see-through texel: on walls marked "zerotransparent", a texel whose 5-6-5 value is
// 0 is not drawn. Every colour with red and blue below 8 and green below 4 packs to 0, so a
// texture that means one colour to be see-through must keep all the other dark ones apart.
#pragma once

#include <cstddef>

#include "foundation/geometry_values.h"
#include "imaging/pixel_buffer.h"

namespace gyrovue::imaging {

inline bool PacksToZero(ColorRGB c) {
  return c.red < 8 && c.green < 4 && c.blue < 8;
}

// `c` when it does not pack to 0; else the nearest colour that does not, which differs from `c`
// in one channel.
ColorRGB NearestOpaque(ColorRGB c);

// Pixels of exactly `key` become black (0, 0, 0); every other pixel that would pack to 0 is
// raised to NearestOpaque. Afterwards a pixel packs to 0 exactly when it was `key`. Answers how
// many pixels were `key`.
std::size_t KeyTransparentColour(PixelBuffer& rgb, ColorRGB key);

}  // namespace gyrovue::imaging
