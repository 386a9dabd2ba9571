// Plain values shared by scan conversion, the span renderers and the fills: screen points, the
// edge steppers of one polygon side, and the per-vertex records the projector hands over.
#pragma once

#include <array>
#include <climits>
#include <cstdint>
#include <cstring>

#include "foundation/geometry_values.h"
#include "render/stepper.h"

namespace gyrovue::render {

// A polygon corner in pixels, already truncated toward zero.
struct ScreenPoint {
  int x = 0, y = 0;
  friend bool operator==(const ScreenPoint&, const ScreenPoint&) = default;
};

// The frame rows [first, end) that a fill writes, the others being left as they are; by default
// every row. Polygons are drawn in bands so that several threads can each fill rows of their own;
// a polygon drawn band by band gives the pixels it gives drawn whole.
struct RowBand {
  int first = 0;
  int end = INT_MAX;

  bool Contains(int row) const { return row >= first && row < end; }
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

// Merged vertex records of the textured fills: texture coordinates (in texels) followed by the
// shading data. Read with memcpy (no alignment assumed).
//   16 bytes (types 4 and 6): u, v, intensity 0..1023 (256: unchanged), specular term
//                             (32 x the mean of the highlight's channels).
//   24 bytes (types 5 and 7): u, v, red x 256, green x 256, blue x 256, specular ColorRGB, 1 spare.
struct IntensityVertexRecord {
  std::int32_t u = 0, v = 0;
  std::int32_t intensity = 256;
  std::int32_t specular = 0;
};
static_assert(sizeof(IntensityVertexRecord) == 16);

struct RgbVertexRecord {
  std::int32_t u = 0, v = 0;
  std::int32_t red = 256, green = 256, blue = 256;
  ColorRGB specular;
  std::uint8_t spare = 0;
};
static_assert(sizeof(RgbVertexRecord) == 24);

// Shading values beyond these are clamped before they are interpolated. Any channel factor at or
// above the first saturates every channel it lights, so the bound changes nothing.
inline constexpr std::int32_t kMaxChannelFactor = 255 * 256 * 4;  // red/green/blue x 256
inline constexpr std::int32_t kMaxIntensity = 1023;
inline constexpr std::int32_t kMaxSpecularTerm = 255 * 32;

inline constexpr int kIntensityVertexRecordBytes = sizeof(IntensityVertexRecord);
inline constexpr int kRgbVertexRecordBytes = sizeof(RgbVertexRecord);

inline std::int32_t RecordInt(const void* records, int recordBytes, int vertex, int field) {
  std::int32_t v = 0;
  std::memcpy(&v,
              static_cast<const unsigned char*>(records) +
                  static_cast<std::size_t>(vertex) * static_cast<std::size_t>(recordBytes) +
                  sizeof(std::int32_t) * static_cast<std::size_t>(field),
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
