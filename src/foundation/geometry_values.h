// Positions, directions and colours: plain values copied by value, and the free operations on them.
// Each operation writes its result into an output the caller supplies (which may be one of the
// inputs) and returns that output, so that calls nest.
#pragma once

#include <cmath>
#include <concepts>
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

// Either of the two three-float value types.
template <class T>
concept Xyz = std::same_as<T, Vertex3D> || std::same_as<T, Vector3D>;

Vertex3D& MakeVertex3D(float x, float y, float z, Vertex3D& out);
Vector3D& MakeVector3D(float x, float y, float z, Vector3D& out);

template <Xyz T>
T& SetXYZ(T& target, float x, float y, float z) {
  target.x = x;
  target.y = y;
  target.z = z;
  return target;
}

// a - b per component; a point minus a point is the vector from b to a.
template <Xyz A, Xyz B, Xyz Out>
Out& Difference(const A& a, const B& b, Out& out) {
  return SetXYZ(out, a.x - b.x, a.y - b.y, a.z - b.z);
}

template <Xyz A, Xyz B, Xyz Out>
Out& Sum(const A& a, const B& b, Out& out) {
  return SetXYZ(out, a.x + b.x, a.y + b.y, a.z + b.z);
}

template <Xyz A, Xyz B>
float Dot(const A& a, const B& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

template <Xyz A, Xyz B, Xyz Out>
Out& Cross(const A& a, const B& b, Out& out) {
  return SetXYZ(out, a.y * b.z - b.y * a.z, a.z * b.x - b.z * a.x, a.x * b.y - a.y * b.x);
}

// All three components are finite numbers (values read from files may be neither).
template <Xyz T>
bool IsFinite(const T& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

float SquareRoot(float x);

ColorRGB& MakeColorRGB(std::uint8_t red, std::uint8_t green, std::uint8_t blue, ColorRGB& out);

// An overflowing channel keeps 255 and lends half of its excess to each of the other two, so
// over-bright colours whiten instead of shifting hue.
ColorRGB& SaturateColorRGB(std::uint32_t red, std::uint32_t green, std::uint32_t blue,
                           ColorRGB& out);

// Truncates each value toward zero, then saturates. NaN and negatives count as 0.
ColorRGB& ColorRGBFromFloats(float red, float green, float blue, ColorRGB& out);

}  // namespace gyrovue
