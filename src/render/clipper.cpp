// Sutherland-Hodgman against the five frustum planes, in clip space, over two reused halves of
// the clip buffers. Attributes of new vertices are interpolated along the edge they cut.
#include <cassert>
#include <cmath>
#include <cstring>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "render/camera3d.h"

namespace gyrovue::render {

namespace {

// Compares bytes, not values, so only an exact repeat matches: 0 and -0 count as different.
bool SameVertex(const Vertex3D& a, const Vertex3D& b) {
  return std::memcmp(&a, &b, sizeof(Vertex3D)) == 0;
}

template <class T>
T Load(const std::uint8_t* p) {
  // Attribute slots are spaced by a byte count that need not be a multiple of T's alignment, so
  // values are copied out rather than read through a cast pointer.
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
  // The weight w belongs to the outside vertex: 10 outside and 5 inside at w = 0.5 give 7.5,
  // stored as 7.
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

constexpr std::uint8_t kPlaneOrder[5] = {kOutNear, kOutBelow, kOutAbove, kOutRight, kOutLeft};

}  // namespace

// Finds where the edge from a to b meets the plane. d1 runs from a to the cut and d2 from the cut
// to b, both along the same coordinate; they may be negative, but share a sign on a crossing edge,
// so their ratio is what counts.
void Camera3D::IntersectEdge(const Vertex3D& a, const Vertex3D& b, std::uint8_t plane,
                             Vertex3D& out, float& d1, float& d2) {
  const float dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  Vertex3D p = a;
  switch (plane) {
    case kOutLeft:
    case kOutRight:
      if (plane == kOutLeft) {
        // Solves x = -z along the edge; the divisor is the change of x + z, which is not 0 when
        // the ends lie on opposite sides. From (-4, 0, 2) to (0, 0, 2) this gives x = -8 / 4 = -2
        // and z = 2, with d1 = d2 = 2.
        p.x = (a.x * dz - a.z * dx) / (dz + dx);
        // Deriving z from x puts the cut exactly on the plane, so the strict outcode test does not
        // flag it again for this plane.
        p.z = -p.x;
      } else {
        p.x = (a.z * dx - a.x * dz) / (dx - dz);
        p.z = p.x;
      }
      // Measures along whichever coordinate changes more, since the other may hardly change or not
      // at all and would be a poor or zero divisor.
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
    // An edge crossing this plane has ends with different z, so dz can divide. With Near 1, a.z =
    // -1 and b.z = 3, both distances are 2.
    default:  // the window plane
      p.z = Near;
      d1 = Near - a.z;
      d2 = dz - d1;
      p.x = a.x + d1 * dx / dz;
      p.y = a.y + d1 * dy / dz;
      break;
  }
  out = p;
}

void Camera3D::InterpolateAttributes(float d1, float d2, const std::uint8_t* outside,
                                     const std::uint8_t* inside, std::uint8_t* out) {
  // The nearer the cut is to the outside vertex, the smaller d1 and the larger w: d1 = 1 and d2 =
  // 3 give the outside vertex 0.75.
  const double w = static_cast<double>(d2) / (static_cast<double>(d1) + static_cast<double>(d2));
  switch (AttributeKind) {
    case kAttributeColour:
      for (int i = 0; i < 3; ++i)
        LerpInt<std::uint8_t>(w, outside + i, inside + i, out + i);
      break;
    case kAttributeFloats:
      for (int i = 0; i < 6; ++i)
        LerpFloat(w, outside + 4 * i, inside + 4 * i, out + 4 * i);
      break;
    case kAttributeIntensity:
      for (int i = 0; i < 2; ++i)
        LerpInt<std::int32_t>(w, outside + 4 * i, inside + 4 * i, out + 4 * i);
      // These two words are read as unsigned, because a value with the top bit set would otherwise
      // blend as a negative number.
      for (int i = 2; i < 4; ++i) {
        LerpInt<std::uint32_t>(w, outside + 4 * i, inside + 4 * i, out + 4 * i);
      }
      break;
    case kAttributeRgbShaded:
      for (int i = 0; i < 5; ++i)
        LerpInt<std::int32_t>(w, outside + 4 * i, inside + 4 * i, out + 4 * i);
      // The three bytes follow directly after the five 4-byte integers, at offsets 20 to 22.
      for (int i = 20; i < 23; ++i)
        LerpInt<std::uint8_t>(w, outside + i, inside + i, out + i);
      break;
    case kAttributeTexture16:
    case kAttributeTexture24:
      for (int i = 0; i < 2; ++i)
        LerpInt<std::int32_t>(w, outside + 4 * i, inside + 4 * i, out + 4 * i);
      break;
    default:
      break;
  }
}

// Returns 1 with results that point into the clip buffers and hold until the next call, or 0 with
// the outputs null and zero. A polygon clipped away entirely still returns 1, with outCount 0.
int Camera3D::ClipPolygon(const int* indices, unsigned count, const std::uint8_t* attributes,
                          int attributeSize, Vertex3D*& outVertices, unsigned& outCount,
                          std::uint8_t** outAttributes, std::uint8_t planes) {
  outVertices = nullptr;
  outCount = 0;
  if (outAttributes != nullptr) *outAttributes = nullptr;
  if (count == 0 || attributeSize < 0 || !IndicesValid(indices, count)) return 0;
  // The interpolation reads and writes the kind's whole layout in every vertex slot.
  const int stride = attributes != nullptr ? attributeSize : 0;
  if (attributes != nullptr && stride < kAttributeKindBytes[AttributeKind]) return 0;

  // At least one byte per slot keeps the attribute buffer allocatable when the polygon carries no
  // attributes.
  const int wantedSize = attributeSize > 1 ? attributeSize : 1;
  // The old buffers go first and the capacity drops to 0, so a failure below leaves a state in
  // which the next call allocates again. The new ones are stored only once all three exist.
  if (ClipCapacity < count || ClipAttributeSize < wantedSize || !ClipVertices) {
    ClipVertices.reset();
    ClipAttributes.reset();
    ClipOutcodes.reset();
    ClipCapacity = 0;
    ClipAttributeSize = 1;
    std::uint64_t vertexSlots = 0, attributeBytes = 0;
    if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(Vertex3D), &vertexSlots, 2,
                             kClipVerticesPerInput, count) ||
        !CheckedProductBelow(kMaxAllocationBytes, &attributeBytes, vertexSlots,
                             static_cast<unsigned>(wantedSize)))
      return 0;
    std::unique_ptr<Vertex3D[]> vertices(TryNewArray<Vertex3D>(vertexSlots));
    if (!vertices) return 0;
    std::unique_ptr<std::uint8_t[]> bytes(TryNewArray<std::uint8_t>(attributeBytes));
    if (!bytes) return 0;
    std::unique_ptr<std::uint8_t[]> codes(TryNewArray<std::uint8_t>(vertexSlots));
    if (!codes) return 0;
    ClipVertices = std::move(vertices);
    ClipAttributes = std::move(bytes);
    ClipOutcodes = std::move(codes);
    ClipCapacity = count;
    ClipAttributeSize = wantedSize;
  }

  // The halves are split by the allocated capacity, not by this polygon's count, as the buffers
  // may come from a larger polygon.
  const std::size_t halfSlots = std::size_t{kClipVerticesPerInput} * ClipCapacity;
  const std::size_t halfBytes = halfSlots * static_cast<std::size_t>(ClipAttributeSize);
  Vertex3D* vertexHalf[2] = {ClipVertices.get(), ClipVertices.get() + halfSlots};
  std::uint8_t* codeHalf[2] = {ClipOutcodes.get(), ClipOutcodes.get() + halfSlots};
  std::uint8_t* attributeHalf[2] = {ClipAttributes.get(), ClipAttributes.get() + halfBytes};

  if (attributes != nullptr) {
    // Attributes come in polygon order, one slot per corner, and are not looked up through
    // indices.
    std::memcpy(attributeHalf[0], attributes,
                std::size_t{count} * static_cast<std::size_t>(stride));
  }
  std::uint8_t crossed = 0;
  for (unsigned i = 0; i < count; ++i) {
    Vertex3D v = VertexStorage[indices[i]];
    const std::uint8_t code = OutcodeStorage[indices[i]];
    // A vertex with outcode 0 is taken to be stored in screen form and is brought back to clip
    // space; one with any bit set is used as it stands.
    if (code == 0) Unproject(v);
    if (!IsFinite(v)) return 0;
    vertexHalf[0][i] = v;
    codeHalf[0][i] = code;
    crossed |= code;
  }

  int from = 0;
  unsigned n = count;
  // A cut lies between two existing vertices, so a plane that no input vertex is outside of needs
  // no pass.
  crossed &= planes;
  for (const std::uint8_t bit : kPlaneOrder) {
    if ((crossed & bit) == 0) continue;
    const int to = 1 - from;
    const Vertex3D* in = vertexHalf[from];
    const std::uint8_t* inCodes = codeHalf[from];
    const std::uint8_t* inAttributes = attributeHalf[from];
    Vertex3D* out = vertexHalf[to];
    std::uint8_t* outCodes = codeHalf[to];
    std::uint8_t* outBytes = attributeHalf[to];
    unsigned m = 0;
    // One plane turns k vertices into at most 3k/2 (one intersection per crossing edge), so the
    // five planes stay within kClipVerticesPerInput per input vertex; this holds for any
    // inside/outside pattern, and every slot written is checked against it all the same.
    auto slotFree = [&]() {
      assert(m < halfSlots);
      return m < halfSlots;
    };
    auto emitIntersection = [&](unsigned outside, unsigned inside, const Vertex3D* notEqualTo,
                                bool checkPrevious) {
      if (!slotFree()) return false;
      float d1 = 0, d2 = 0;
      IntersectEdge(in[outside], in[inside], bit, out[m], d1, d2);
      // The inside vertex lies on the plane itself and is emitted by the loop anyway. Since m has
      // not advanced, the slot is simply reused, and true means no error.
      if (SameVertex(out[m], *notEqualTo)) return true;
      if (checkPrevious && m > 0 && SameVertex(out[m], out[m - 1])) return true;
      if (stride > 0) {
        std::uint8_t* slot = outBytes + std::size_t{m} * stride;
        // Bytes the kind does not interpolate come from the inside vertex.
        std::memcpy(slot, inAttributes + std::size_t{inside} * stride, stride);
        InterpolateAttributes(d1, d2, inAttributes + std::size_t{outside} * stride,
                              inAttributes + std::size_t{inside} * stride, slot);
      }
      // Later planes decide inside or outside from this code, so a cut needs its own.
      ComputeOutcode(out[m], outCodes[m]);
      ++m;
      return true;
    };
    // If an earlier plane left nothing, n is 0 and this wraps, but the loop then never reads it.
    unsigned previous = n - 1;
    // Walks the edges from previous to current: entering emits the cut and then current, leaving
    // emits only the cut, and staying outside emits nothing. A triangle with one corner outside
    // becomes four vertices.
    for (unsigned current = 0; current < n; previous = current, ++current) {
      const bool currentInside = (inCodes[current] & bit) == 0;
      const bool previousInside = (inCodes[previous] & bit) == 0;
      if (currentInside) {
        // The outside end is passed first here and when leaving, so neighbouring polygons that
        // walk a shared edge in opposite directions compute the same cut.
        if (!previousInside && !emitIntersection(previous, current, &in[current], true)) return 0;
        if (!slotFree()) return 0;
        out[m] = in[current];
        outCodes[m] = inCodes[current];
        if (stride > 0) {
          std::memcpy(outBytes + std::size_t{m} * stride,
                      inAttributes + std::size_t{current} * stride, stride);
        }
        ++m;
      } else if (previousInside) {
        if (!emitIntersection(current, previous, &in[previous], false)) return 0;
      }
    }
    // The checks above compare only with the vertex just before, so a repeat across the closing
    // edge is removed here.
    if (m > 1 && SameVertex(out[m - 1], out[0])) --m;
    n = m;
    from = to;
  }

  // Checked before anything is projected or handed out, so an overflow in the cuts makes the whole
  // call fail.
  for (unsigned i = 0; i < n; ++i) {
    if (!IsFinite(vertexHalf[from][i])) return 0;
  }
  for (unsigned i = 0; i < n; ++i)
    Project(vertexHalf[from][i]);
  outVertices = vertexHalf[from];
  outCount = n;
  if (outAttributes != nullptr && attributes != nullptr) *outAttributes = attributeHalf[from];
  return 1;
}

}  // namespace gyrovue::render
