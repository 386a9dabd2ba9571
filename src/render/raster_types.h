// Plain values shared by scan conversion, the span renderers and the fills: screen points, the
// edge steppers of one polygon side, and the per-vertex records the projector hands over.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "render/stepper.h"

namespace gyrovue::render {

// A polygon corner in pixels, already truncated toward zero.
struct ScreenPoint {
  int x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// One side of a polygon while it is scan converted: its x and N per-vertex values, each stepped
// exactly from one corner to the next. Values 0 and 1 are u and v for the textured fills.
template <int N>
struct Edge {
  Stepper x;
  std::array<Stepper, N> value;

  void Advance() {
    x.Advance();
    for (Stepper& s : value)
      s.Advance();
  }
};

// Per-vertex records of the textured record types, int32 fields in this order (no alignment
// assumed: fields are read with memcpy).
//   16 bytes (types 4 and 6): u, v, intensity 0..1023 (256: unchanged), specular term
//                             (32 x the mean of the highlight's channels).
//   24 bytes (types 5 and 7): u, v, red x 256, green x 256, blue x 256, specular ColorRGB, 1 spare.
inline constexpr int kIntensityVertexRecordBytes = 16;
inline constexpr int kRgbVertexRecordBytes = 24;

inline std::int32_t RecordInt(const void* records, int recordBytes, int vertex, int field) {
  std::int32_t v = 0;
  std::memcpy(&v,
              static_cast<const unsigned char*>(records) +
                  static_cast<std::size_t>(vertex) * recordBytes + 4 * field,
              sizeof v);
  return v;
}

inline std::uint8_t RecordByte(const void* records, int recordBytes, int vertex, int offset) {
  return static_cast<const unsigned char*>(
      records)[static_cast<std::size_t>(vertex) * recordBytes + offset];
}

inline std::int32_t ClampCoordinate(std::int32_t c) {
  return c < -kCoordinateLimit ? -kCoordinateLimit : (c > kCoordinateLimit ? kCoordinateLimit : c);
}

}  // namespace gyrovue::render
