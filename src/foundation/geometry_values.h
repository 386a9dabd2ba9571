// Positions, directions and colours: plain values copied by value.
#pragma once

#include <cstdint>

namespace gyrovue {

struct Vertex3D {
  float x = 0, y = 0, z = 0;
};

// Same layout and arithmetic as Vertex3D; a distinct type so that transforms can treat points and
// directions with different matrices.
struct Vector3D {
  float x = 0, y = 0, z = 0;
};

// Packed as three bytes, red first, wherever colours travel in arrays.
struct ColorRGB {
  std::uint8_t red = 0, green = 0, blue = 0;
};

static_assert(sizeof(Vertex3D) == 12 && sizeof(Vector3D) == 12 && sizeof(ColorRGB) == 3);

}  // namespace gyrovue
