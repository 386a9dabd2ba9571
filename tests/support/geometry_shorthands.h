// Short constructors for the points and directions the geometry tests are full of.
#pragma once

#include "foundation/geometry_values.h"

namespace gyrovue::test_support {

inline Vertex3D P(float x, float y, float z) {
  return Vertex3D{x, y, z};
}
inline Vector3D V(float x, float y, float z) {
  return Vector3D{x, y, z};
}

}  // namespace gyrovue::test_support
