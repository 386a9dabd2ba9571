// Sutherland-Hodgman against the frustum planes, in clip space, over two reused halves of the
// clip buffers. Attributes of new vertices are interpolated along the edge they cut.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"

namespace gyrovue::render {

class Camera3D;
class FramePolygonList;

// Per-vertex attribute layouts the clipper interpolates.
enum class AttributeKind {
  None,       // 0 bytes
  Colour,     // 3 bytes: red, green, blue
  Floats,     // 24 bytes: six floats
  Intensity,  // 16 bytes: u, v int32; two uint32 shading
  RgbShaded,  // 24 bytes: five int32; red, green, blue; spare
  Texture16,  // 16 bytes: u, v int32 interpolated, 8 kept
  Texture24,  // 24 bytes: u, v int32 interpolated, 16 kept
};

// Bytes per vertex that each attribute kind interpolates over.
constexpr int AttributeKindBytes(AttributeKind kind) {
  switch (kind) {
    case AttributeKind::Colour:
      return 3;
    case AttributeKind::Floats:
    case AttributeKind::RgbShaded:
    case AttributeKind::Texture24:
      return 24;
    case AttributeKind::Intensity:
    case AttributeKind::Texture16:
      return 16;
    default:
      return 0;
  }
}

// Clipping a polygon of n vertices against one plane gives at most the inside vertices plus one
// intersection per crossing edge; over the five planes that stays below 10 n for any input, convex
// or not (1, 13, 19, 28 for n = 1..4, at most 7.6 n + 3 beyond). Each ping-pong half holds this
// many vertices per input vertex, and the clipper checks every write against it.
inline constexpr unsigned kClipVerticesPerInput = 10;

// Where the edge from `outside` to `inside` meets `plane` (one outcode bit; any other value is the
// window plane at `near`); d1 and d2 are the signed distances from `outside` to the intersection
// and from it to `inside` along the coordinate used.
void IntersectEdge(const Vertex3D& outside, const Vertex3D& inside, std::uint8_t plane, float near,
                   Vertex3D& out, float& d1, float& d2);

// Attributes of the intersection, in the kind's layout; bytes not interpolated are left as they
// are in `out`.
void InterpolateAttributes(AttributeKind kind, float d1, float d2, const std::uint8_t* outside,
                           const std::uint8_t* inside, std::uint8_t* out);

// The per-vertex attributes handed to the clipper: `size` bytes per vertex in row order, laid out
// as `kind` says. No bytes means no attributes.
struct VertexAttributes {
  const std::uint8_t* bytes = nullptr;
  int size = 0;
  AttributeKind kind = AttributeKind::None;
};

// A clipped polygon, projected: valid until the next Clip.
struct ClippedPolygon {
  const Vertex3D* vertices = nullptr;
  unsigned count = 0;
  const std::uint8_t* attributes = nullptr;  // null when none were given
};

class PolygonClipper {
 public:
  PolygonClipper() = default;
  PolygonClipper(const PolygonClipper&) = delete;
  PolygonClipper& operator=(const PolygonClipper&) = delete;

  // Clips the polygon of the frame's vertices `indices` against the planes in `planes` (outcode
  // bits), unprojecting its inside vertices and projecting the result through `camera`. False when
  // the polygon cannot be clipped (memory, bad index, non-finite vertex, attributes too short).
  bool Clip(const FramePolygonList& list, const Camera3D& camera, const int* indices,
            unsigned count, const VertexAttributes& attributes, std::uint8_t planes,
            ClippedPolygon& out);

 private:
  struct Half {
    Vertex3D* vertices = nullptr;
    std::uint8_t* codes = nullptr;
    std::uint8_t* attributes = nullptr;
  };

  // Buffers for `count` input vertices of `attributeSize` bytes; kept from call to call.
  bool Reserve(unsigned count, int attributeSize);
  Half HalfAt(int which) const;

  // Two halves each, kClipVerticesPerInput * capacity_ vertices per half.
  std::unique_ptr<Vertex3D[]> vertices_;
  std::unique_ptr<std::uint8_t[]> attributes_;
  std::unique_ptr<std::uint8_t[]> codes_;
  int attributeSize_ = 1;
  unsigned capacity_ = 0;
};

}  // namespace gyrovue::render
