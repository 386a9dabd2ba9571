/*
 * Cuts a polygon of the frame's vertices against the requested frustum planes and hands back the
 * projected result. Clip copies the vertices, codes and attributes into one half of its buffers,
 * bringing inside vertices back from the screen to clip space. A PlanePass then runs for each
 * plane that some vertex is outside of, reading one half and writing the other, after which the
 * halves swap roles. Where an edge crosses the plane, IntersectEdge gives the point and two
 * distances, and InterpolateAttributes turns those distances into weights. The result points into
 * the clipper's own buffers.
 */
#include "render/polygon_clipper.h"

#include <bit>
#include <cassert>
#include <cmath>
#include <cstring>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "render/camera3d.h"
#include "render/frame_polygon_list.h"

namespace gyrovue::render {

namespace {

// Bit for bit, as the clipper compares them: -0 differs from +0, a NaN equals its own copy.
bool SameVertex(const Vertex3D& a, const Vertex3D& b) {
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

template <class T>
T Load(const std::uint8_t* p) {
  // Copied through memcpy because attribute bytes need not be aligned for T.
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

template <class T>
void Store(std::uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof v);
}

// Interpolated integers and bytes are truncated toward zero; saturation keeps a wild value (or
// a NaN weight) from becoming an undefined conversion.
template <class Int>
void LerpInt(double w, const std::uint8_t* outside, const std::uint8_t* inside, std::uint8_t* out) {
  // Double holds 32-bit integers exactly. Outside 10, inside 13 and w = 0.75 give 10.75, stored as
  // 10.
  const double value = static_cast<double>(Load<Int>(outside)) * w +
                       static_cast<double>(Load<Int>(inside)) * (1 - w);
  Store<Int>(out, SaturatingTruncate<Int>(value));
}

void LerpFloat(double w, const std::uint8_t* outside, const std::uint8_t* inside,
               std::uint8_t* out) {
  const double value = static_cast<double>(Load<float>(outside)) * w +
                       static_cast<double>(Load<float>(inside)) * (1 - w);
  Store<float>(out, static_cast<float>(value));
}

// With the window plane cut first, the side passes that follow work on vertices at or beyond it.
constexpr std::uint8_t kPlaneOrder[5] = {kOutNear, kOutBelow, kOutAbove, kOutRight, kOutLeft};

}  // namespace

// The divisor is the change of x + z, x - z, y + z or y - z along the edge, which is nonzero when
// the ends lie on different sides. For the left plane, a = (-3, 0, 1) and b = (3, 6, 3) give x =
// -12 / 8 = -1.5 and z = 1.5; x changes more than z, so d1 = 1.5, d2 = 4.5 and y = 1.5.
void IntersectEdge(const Vertex3D& a, const Vertex3D& b, std::uint8_t plane, float near,
                   Vertex3D& out, float& d1, float& d2) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  Vertex3D p = a;
  switch (plane) {
    case kOutLeft:
    case kOutRight:
      if (plane == kOutLeft) {
        p.x = (a.x * dz - a.z * dx) / (dz + dx);
        p.z = -p.x;
      } else {
        p.x = (a.z * dx - a.x * dz) / (dx - dz);
        p.z = p.x;
      }
      // The distances are measured along whichever of z and x changes more.
      if (std::fabs(dx) < std::fabs(dz)) {
        d1 = p.z - a.z;
        d2 = dz - d1;
        p.y = a.y + d1 * dy / dz;
      } else {
        d1 = p.x - a.x;
        d2 = dx - d1;
        p.y = a.y + d1 * dy / dx;
      }
      break;
    case kOutAbove:
    case kOutBelow:
      if (plane == kOutAbove) {
        p.y = (a.z * dy - a.y * dz) / (dy - dz);
        p.z = p.y;
      } else {
        p.y = (a.y * dz - a.z * dy) / (dz + dy);
        p.z = -p.y;
      }
      if (std::fabs(dy) < std::fabs(dz)) {
        d1 = p.z - a.z;
        d2 = dz - d1;
        p.x = a.x + d1 * dx / dz;
      } else {
        d1 = p.y - a.y;
        d2 = dy - d1;
        p.x = a.x + d1 * dx / dy;
      }
      break;
    default:  // the window plane
      p.z = near;
      d1 = near - a.z;
      d2 = dz - d1;
      p.x = a.x + d1 * dx / dz;
      p.y = a.y + d1 * dy / dz;
      break;
  }
  out = p;
}

void InterpolateAttributes(AttributeKind kind, float d1, float d2, const std::uint8_t* outside,
                           const std::uint8_t* inside, std::uint8_t* out) {
  // The nearer end weighs more, so the outside vertex gets the distance to the inside one: d1 =
  // 1.5 and d2 = 4.5 give w = 0.75. Both distances carry the same sign, which cancels out.
  const double w = static_cast<double>(d2) / (static_cast<double>(d1) + static_cast<double>(d2));
  // Fields first to last - 1 of the given integer type, truncated toward zero.
  auto ints = [&](auto type, std::size_t first, std::size_t last) {
    using Int = decltype(type);
    for (std::size_t at = first * sizeof(Int); at < last * sizeof(Int); at += sizeof(Int))
      LerpInt<Int>(w, outside + at, inside + at, out + at);
  };
  switch (kind) {
    case AttributeKind::Colour:
      ints(std::uint8_t{}, 0, 3);
      break;
    case AttributeKind::Floats:
      for (std::size_t at = 0; at < 6 * sizeof(float); at += sizeof(float))
        LerpFloat(w, outside + at, inside + at, out + at);
      break;
    case AttributeKind::Intensity:
      ints(std::int32_t{}, 0, 2);
      ints(std::uint32_t{}, 2, 4);
      break;
    case AttributeKind::RgbShaded:
      ints(std::int32_t{}, 0, 5);
      // Bounds count fields of the given type, here bytes: 20 to 22 follow the five int32, and
      // byte 23 is left alone.
      ints(std::uint8_t{}, 20, 23);
      break;
    case AttributeKind::Texture16:
    case AttributeKind::Texture24:
      ints(std::int32_t{}, 0, 2);
      break;
    default:
      break;
  }
}

namespace {

// One plane's pass of one half into the other: the vertices inside the plane, with an
// intersection wherever an edge crosses it.
class PlanePass {
 public:
  // Borrowed pointers into the clipper's buffers; a pass owns nothing.
  struct Half {
    Vertex3D* vertices;
    std::uint8_t* codes;
    std::uint8_t* attributes;
  };

  PlanePass(const Half& in, const Half& out, std::size_t slots, std::size_t stride,
            AttributeKind kind, std::uint8_t plane, const Camera3D& camera)
      : in_(in),
        out_(out),
        slots_(slots),
        stride_(stride),
        kind_(kind),
        plane_(plane),
        camera_(camera) {}

  // The vertices written to `out`, or false when a slot would overflow.
  bool Run(unsigned n, unsigned& m) {
    // Starts with the closing edge, from the last vertex to the first. For n = 0 this wraps, but
    // the loop then does not run and the result is 0 vertices.
    unsigned previous = n - 1;
    for (unsigned current = 0; current < n; previous = current, ++current) {
      const bool currentInside = (in_.codes[current] & plane_) == 0;
      const bool previousInside = (in_.codes[previous] & plane_) == 0;
      // For A and B inside and C outside, the output is the cut on CA, A, B, then the cut on BC:
      // four vertices. The outside end is passed first in both directions, so an edge shared by
      // two polygons is cut at the same point whichever way each runs along it.
      if (currentInside) {
        if (!previousInside && !EmitIntersection(previous, current, in_.vertices[current], true))
          return false;
        if (!EmitVertex(current)) return false;
      } else if (previousInside) {
        if (!EmitIntersection(current, previous, in_.vertices[previous], false)) return false;
      }
    }
    // The duplicate checks look only at neighbours already written, so the last vertex still has
    // to be compared with the first.
    if (m_ > 1 && SameVertex(out_.vertices[m_ - 1], out_.vertices[0])) --m_;
    m = m_;
    return true;
  }

 private:
  // One plane turns k vertices into at most 3k/2 (one intersection per crossing edge), so the
  // five planes stay within kClipVerticesPerInput per input vertex; this holds for any
  // inside/outside pattern, and every slot written is checked against it all the same.
  bool SlotFree() const {
    assert(m_ < slots_);
    return m_ < slots_;
  }

  std::uint8_t* AttributesOf(std::uint8_t* base, unsigned vertex) const {
    return base + std::size_t{vertex} * stride_;
  }

  bool EmitVertex(unsigned current) {
    if (!SlotFree()) return false;
    out_.vertices[m_] = in_.vertices[current];
    out_.codes[m_] = in_.codes[current];
    if (stride_ > 0)
      std::memcpy(AttributesOf(out_.attributes, m_), AttributesOf(in_.attributes, current),
                  stride_);
    ++m_;
    return true;
  }

  // An intersection equal to `notEqualTo` (or, with checkPrevious, to the vertex just written)
  // adds nothing.
  bool EmitIntersection(unsigned outside, unsigned inside, const Vertex3D& notEqualTo,
                        bool checkPrevious) {
    if (!SlotFree()) return false;
    // The point is computed straight into the next free slot. When it turns out to be a duplicate,
    // m_ stays put and the next vertex overwrites it.
    Vertex3D& point = out_.vertices[m_];
    float d1 = 0, d2 = 0;
    IntersectEdge(in_.vertices[outside], in_.vertices[inside], plane_, camera_.Near(), point, d1,
                  d2);
    if (SameVertex(point, notEqualTo)) return true;
    if (checkPrevious && m_ > 0 && SameVertex(point, out_.vertices[m_ - 1])) return true;
    if (stride_ > 0) {
      std::uint8_t* slot = AttributesOf(out_.attributes, m_);
      // Bytes the kind does not interpolate come from the inside vertex.
      std::memcpy(slot, AttributesOf(in_.attributes, inside), stride_);
      InterpolateAttributes(kind_, d1, d2, AttributesOf(in_.attributes, outside),
                            AttributesOf(in_.attributes, inside), slot);
    }
    // Later passes read this code to decide on which side of their planes the new point lies.
    camera_.ComputeOutcode(point, out_.codes[m_]);
    ++m_;
    return true;
  }

  Half in_;
  Half out_;
  std::size_t slots_;
  std::size_t stride_;
  AttributeKind kind_;
  std::uint8_t plane_;
  const Camera3D& camera_;
  unsigned m_ = 0;
};

}  // namespace

// Regrows when either size is too small, using this call's count and size for both. The old
// buffers go first, so old and new are not held at once.
bool PolygonClipper::Reserve(unsigned count, int attributeSize) {
  // At least one byte per vertex, so the attribute buffer is not empty when no attributes are
  // given.
  const int wantedSize = attributeSize > 1 ? attributeSize : 1;
  if (capacity_ >= count && attributeSize_ >= wantedSize && vertices_) return true;
  vertices_.reset();
  attributes_.reset();
  codes_.reset();
  capacity_ = 0;
  attributeSize_ = 1;
  std::uint64_t vertexSlots = 0, attributeBytes = 0;
  // The second product uses vertexSlots from the first. Four vertices of 24 bytes need 2 * 10 * 4
  // = 80 slots and 1920 attribute bytes.
  if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(Vertex3D), &vertexSlots, 2,
                           kClipVerticesPerInput, count) ||
      !CheckedProductBelow(kMaxAllocationBytes, &attributeBytes, vertexSlots,
                           static_cast<unsigned>(wantedSize)))
    return false;
  std::unique_ptr<Vertex3D[]> vertices(TryNewArray<Vertex3D>(vertexSlots));
  if (!vertices) return false;
  std::unique_ptr<std::uint8_t[]> bytes(TryNewArray<std::uint8_t>(attributeBytes));
  if (!bytes) return false;
  std::unique_ptr<std::uint8_t[]> codes(TryNewArray<std::uint8_t>(vertexSlots));
  if (!codes) return false;
  vertices_ = std::move(vertices);
  attributes_ = std::move(bytes);
  codes_ = std::move(codes);
  capacity_ = count;
  attributeSize_ = wantedSize;
  return true;
}

// Offsets follow the reserved sizes, not those of the current polygon: with capacity 4 and 24
// bytes, half 1 starts at slot 40 and byte 960.
PolygonClipper::Half PolygonClipper::HalfAt(int which) const {
  const std::size_t slots = std::size_t{kClipVerticesPerInput} * capacity_;
  const std::size_t bytes = slots * static_cast<std::size_t>(attributeSize_);
  const std::size_t k = which == 0 ? 0 : 1;
  return Half{vertices_.get() + k * slots, codes_.get() + k * slots, attributes_.get() + k * bytes};
}

bool PolygonClipper::Clip(const FramePolygonList& list, const Camera3D& camera, const int* indices,
                          unsigned count, const VertexAttributes& attributes, std::uint8_t planes,
                          ClippedPolygon& out) {
  // Cleared up front, so a failed clip leaves an empty polygon rather than the previous one.
  out = ClippedPolygon{};
  if (count == 0 || attributes.size < 0 || !list.IndicesValid(indices, count)) return false;
  // The interpolation reads and writes the kind's whole layout in every vertex slot.
  const bool given = attributes.bytes != nullptr;
  const std::size_t stride = given ? static_cast<std::size_t>(attributes.size) : 0;
  if (given && attributes.size < AttributeKindBytes(attributes.kind)) return false;
  if (!Reserve(count, attributes.size)) return false;

  // Taken only after Reserve, which may replace the buffers these point into.
  Half halves[2] = {HalfAt(0), HalfAt(1)};
  if (given) std::memcpy(halves[0].attributes, attributes.bytes, std::size_t{count} * stride);
  std::uint8_t crossed = 0;
  for (unsigned i = 0; i < count; ++i) {
    Vertex3D v = list.Vertex(indices[i]);
    const std::uint8_t code = list.Outcode(indices[i]);
    // Code 0 means the vertex was already projected, while the others are still in clip space; the
    // planes can be cut only with both in the same space.
    if (code == 0) camera.Unproject(v);
    if (!IsFinite(v)) return false;
    halves[0].vertices[i] = v;
    halves[0].codes[i] = code;
    crossed |= code;
  }

  const std::size_t slots = std::size_t{kClipVerticesPerInput} * capacity_;
  int from = 0;
  unsigned n = count;
  crossed &= planes;
  for (const std::uint8_t bit : kPlaneOrder) {
    // Planes that no vertex is outside of are skipped. `crossed` needs no update between passes,
    // because a cut lies between two vertices that are both inside the skipped planes.
    if ((crossed & bit) == 0) continue;
    const int to = 1 - from;
    const Half& in = halves[from];
    const Half& next = halves[to];
    PlanePass pass({in.vertices, in.codes, in.attributes},
                   {next.vertices, next.codes, next.attributes}, slots, stride, attributes.kind,
                   bit, camera);
    // The count goes in by value and comes back by reference, so n may serve as both. It can drop
    // to 0, and Clip then still succeeds with an empty polygon.
    if (!pass.Run(n, n)) return false;
    from = to;
  }

  Vertex3D* result = halves[from].vertices;
  for (unsigned i = 0; i < n; ++i) {
    if (!IsFinite(result[i])) return false;
  }
  for (unsigned i = 0; i < n; ++i)
    camera.Project(result[i]);
  out.vertices = result;
  out.count = n;
  if (given) out.attributes = halves[from].attributes;
  return true;
}

}  // namespace gyrovue::render
