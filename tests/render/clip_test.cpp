/*
 * Checks the polygon clipper through a test camera that owns the vertex list. Each polygon is
 * placed in the frame's list, named by a row of vertex indices and cut against the view planes,
 * and the resulting ring is compared with hand-worked corners. In clip space the view is |x| <= z,
 * |y| <= z and z >= near, and points on a plane count as inside. A successful clip may leave no
 * vertices at all, which is different from a refusal. The last tests cover bad input, failed
 * allocations and large zig-zag rings.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "foundation/allocation.h"
#include "frame_test_camera.h"
#include "render/camera3d.h"

namespace gyrovue {

using render::AttributeKind;
using render::ClippedPolygon;
using render::kClipVerticesPerInput;
using render::kOutAbove;
using render::kOutAll;
using render::kOutBelow;
using render::kOutLeft;
using render::kOutNear;
using render::kOutRight;

namespace {

using testing::FrameTestCamera;

constexpr float kNear = 1;

// Holds copies in its own vectors, so the checks do not depend on the storage that the pointers in
// ClippedPolygon name.
struct Clipped {
  bool result = false;
  std::vector<Vertex3D> vertices;
  std::vector<std::uint8_t> attributes;
};

// Begin must have been called on camera.list with room for the polygon. Place returns the index of
// the first vertex and the others follow it, so the row is simply first, first + 1 and so on. A
// refused clip leaves both vectors empty, and callers tell it from an empty result by the result
// flag.
Clipped Clip(FrameTestCamera& camera, const std::vector<Vertex3D>& polygon,
             const std::vector<std::uint8_t>& attributes = {}, int attributeSize = 0,
             AttributeKind kind = AttributeKind::None) {
  const int first = camera.Place(polygon);
  std::vector<int> row;
  for (std::size_t i = 0; i < polygon.size(); ++i)
    row.push_back(first + static_cast<int>(i));
  ClippedPolygon out;
  Clipped c;
  c.result = camera.Clip(row.data(), static_cast<unsigned>(row.size()),
                         {attributes.empty() ? nullptr : attributes.data(), attributeSize, kind},
                         kOutAll, out);
  if (c.result) {
    c.vertices.assign(out.vertices, out.vertices + out.count);
    // The attribute pointer may be null, as when the caller passed no attributes.
    if (out.attributes != nullptr)
      c.attributes.assign(out.attributes, out.attributes + std::size_t{out.count} * attributeSize);
  }
  return c;
}

// Bit for bit, as the clipper compares vertices.
bool Same(const Vertex3D& a, const Vertex3D& b) {
  // Comparing bits keeps 0.0 and -0.0 apart and lets a NaN equal itself, neither of which == on
  // floats would do.
  auto bits = [](float f) { return std::bit_cast<std::uint32_t>(f); };
  return bits(a.x) == bits(b.x) && bits(a.y) == bits(b.y) && bits(a.z) == bits(b.z);
}

// Compares each pair and not just neighbours, so a corner repeated across the closing edge is
// found too.
void ExpectNoDuplicates(const std::vector<Vertex3D>& v) {
  for (std::size_t i = 0; i < v.size(); ++i)
    for (std::size_t j = i + 1; j < v.size(); ++j)
      EXPECT_FALSE(Same(v[i], v[j])) << "vertices " << i << " and " << j;
}

TEST(PolygonClipper, VertexBehindTheWindowPlaneGivesAQuadrilateralAtNear) {
  FrameTestCamera camera(kNear);
  ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
  // Only corner 2 is nearer than the plane at z = 1. The edges to it are cut at (1 - 0.5) / (4 -
  // 0.5) = 1/7 of the way from corner 2, which gives x = 0 on the edge to corner 0 and x = 1/7 on
  // the edge to corner 1.
  const Clipped c = Clip(camera, {{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}});
  ASSERT_TRUE(c.result);
  ASSERT_EQ(c.vertices.size(), 4u);
  // The ring starts with the cut on the closing edge from corner 2 to corner 0, then come corners
  // 0 and 1, then the second cut. The depth of a cut must equal near exactly, not just closely.
  EXPECT_EQ(c.vertices[0].z, kNear);
  EXPECT_NEAR(c.vertices[0].x, 0, 1e-6);
  EXPECT_TRUE(Same(c.vertices[1], Vertex3D{0, 0, 4}));
  EXPECT_TRUE(Same(c.vertices[2], Vertex3D{1, 0, 4}));
  EXPECT_EQ(c.vertices[3].z, kNear);
  EXPECT_NEAR(c.vertices[3].x, 0.5f / 3.5f, 1e-6);
  ExpectNoDuplicates(c.vertices);
}

TEST(PolygonClipper, EachPlaneCutsWhereItLies) {
  struct Case {
    std::uint8_t plane;
    Vertex3D outside;
    float (*distance)(const Vertex3D&);  // 0 on the plane
  };
  // Each outside corner breaks one plane only; the near case keeps |x| and |y| below z = 0.25 for
  // that reason. For kOutRight the closing edge from (10, 0, 5) to (0, 0, 5) is cut at (5, 0, 5),
  // and the edge from (1, 1, 6) at (5.5, 0.5, 5.5).
  const Case cases[] = {
      {kOutLeft, {-10, 0, 5}, [](const Vertex3D& p) { return p.x + p.z; }},
      {kOutRight, {10, 0, 5}, [](const Vertex3D& p) { return p.x - p.z; }},
      {kOutAbove, {0, 10, 5}, [](const Vertex3D& p) { return p.y - p.z; }},
      {kOutBelow, {0, -10, 5}, [](const Vertex3D& p) { return p.y + p.z; }},
      {kOutNear, {0.1f, 0.2f, 0.25f}, [](const Vertex3D& p) { return p.z - kNear; }},
  };
  for (const Case& k : cases) {
    FrameTestCamera camera(kNear);
    ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
    const Clipped c = Clip(camera, {{0, 0, 5}, {1, 1, 6}, k.outside});
    ASSERT_TRUE(c.result);
    ASSERT_EQ(c.vertices.size(), 4u) << int{k.plane};
    // The two new vertices lie on the plane, on the edges that reached the outside corner.
    EXPECT_NEAR(k.distance(c.vertices[0]), 0, 1e-5) << int{k.plane};
    EXPECT_NEAR(k.distance(c.vertices[3]), 0, 1e-5) << int{k.plane};
    for (const Vertex3D& v : c.vertices) {
      std::uint8_t code = 0;
      // Allow the rounding of a point computed on a plane.
      const Vertex3D grown{v.x * 0.9999f, v.y * 0.9999f, v.z * 1.0001f};
      // Clipping against one plane must not leave a vertex outside another, so the whole code has
      // to be 0.
      EXPECT_EQ(camera.camera.ComputeOutcode(grown, code), 0) << int{k.plane};
    }
    ExpectNoDuplicates(c.vertices);
  }
}

TEST(PolygonClipper, EdgeTouchingThePlaneAtAnInsideVertexIsNotDuplicated) {
  FrameTestCamera camera(kNear);
  ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
  // (5, 0, 5) lies on x = z; the edge from it to (10, 0, 5) leaves the view there.
  const Clipped c = Clip(camera, {{5, 0, 5}, {10, 0, 5}, {0, 3, 5}});
  ASSERT_TRUE(c.result);
  // The edge from (10, 0, 5) to (0, 3, 5) meets x = z half way, at (5, 1.5, 5). The other crossing
  // falls on corner 0 itself, and adding it as a new vertex would make four with (5, 0, 5) twice.
  ASSERT_EQ(c.vertices.size(), 3u);
  EXPECT_TRUE(Same(c.vertices[0], Vertex3D{5, 0, 5}));
  EXPECT_TRUE(Same(c.vertices[1], Vertex3D{5, 1.5f, 5}));
  EXPECT_TRUE(Same(c.vertices[2], Vertex3D{0, 3, 5}));
}

TEST(PolygonClipper, WhollyOutsideLeavesNothingAndInsideIsUnchanged) {
  FrameTestCamera camera(kNear);
  ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
  // All three corners have x > z, so the right plane removes the whole triangle. The call still
  // succeeds, with a count of 0.
  const Clipped outside = Clip(camera, {{20, 0, 5}, {30, 0, 5}, {25, 1, 6}});
  EXPECT_TRUE(outside.result);
  EXPECT_TRUE(outside.vertices.empty());
  const Clipped inside = Clip(camera, {{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
  ASSERT_EQ(inside.vertices.size(), 3u);
  EXPECT_TRUE(Same(inside.vertices[2], Vertex3D{0, 1, 5}));
}

// Attributes of the quadrilateral above: the first new vertex lies 1/7 of the way from the
// outside corner (2) to corner 0, so it takes 6/7 of corner 2's values.
TEST(PolygonClipper, InterpolatesEachAttributeKind) {
  // Packs 32-bit values from the start of a zeroed record; size must be at least four bytes for
  // each value.
  auto ints = [](std::initializer_list<std::int32_t> values, std::size_t size) {
    std::vector<std::uint8_t> bytes(size, 0);
    std::size_t at = 0;
    for (std::int32_t v : values) {
      std::memcpy(&bytes[at], &v, 4);
      at += 4;
    }
    return bytes;
  };
  // Reads the field-th 32-bit value of a vertex; memcpy is used because a byte vector's element
  // need not be aligned for an int.
  auto readInt = [](const std::vector<std::uint8_t>& b, std::size_t vertex, int size, int field) {
    std::int32_t v = 0;
    std::memcpy(&v, &b[vertex * size + std::size_t{4} * field], 4);
    return v;
  };
  const double w = 6.0 / 7.0;
  // Works in double and leaves the truncation to the cast at each check, which goes toward zero:
  // mix(-100, 100) is about -71.4 and becomes -71.
  auto mix = [w](double outside, double inside) { return outside * w + inside * (1 - w); };

  {  // kind 1: bytes, truncated
    FrameTestCamera camera(kNear);
    ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
    const std::vector<std::uint8_t> colours = {0, 255, 0, 9, 9, 9, 255, 0, 70};
    const Clipped c =
        Clip(camera, {{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}}, colours, 3, AttributeKind::Colour);
    ASSERT_EQ(c.vertices.size(), 4u);
    // 255 * 6/7 is 218.57, stored as 218; the green below it is 255 * 1/7 = 36.43, stored as 36.
    // Rounding to nearest would give 219 for the first.
    EXPECT_EQ(c.attributes[0], static_cast<int>(mix(255, 0)));
    EXPECT_EQ(c.attributes[1], static_cast<int>(mix(0, 255)));
    EXPECT_EQ(c.attributes[2], static_cast<int>(mix(70, 0)));
    // Three bytes per vertex, so index 3 starts the second output vertex, which is corner 0.
    EXPECT_EQ(c.attributes[3], 0);  // corner 0 unchanged
    EXPECT_EQ(c.attributes[4], 255);
  }
  {  // kind 3: u, v and two unsigned shading values
    FrameTestCamera camera(kNear);
    ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
    std::vector<std::uint8_t> a = ints({0, 70, 256, 0}, 16);
    const std::vector<std::uint8_t> b = ints({5, 5, 5, 5}, 16);
    const std::vector<std::uint8_t> c2 = ints({-700, 7, 1023, 320}, 16);
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c2.begin(), c2.end());
    const Clipped c =
        Clip(camera, {{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}}, a, 16, AttributeKind::Intensity);
    ASSERT_EQ(c.vertices.size(), 4u);
    EXPECT_EQ(readInt(c.attributes, 0, 16, 0), static_cast<int>(mix(-700, 0)));
    EXPECT_EQ(readInt(c.attributes, 0, 16, 1), static_cast<int>(mix(7, 70)));
    // 1023 * 6/7 + 256 * 1/7 is about 913.4, so the value must be carried as more than a byte.
    EXPECT_EQ(readInt(c.attributes, 0, 16, 2), static_cast<int>(mix(1023, 256)));
    EXPECT_EQ(readInt(c.attributes, 0, 16, 3), static_cast<int>(mix(320, 0)));
    EXPECT_EQ(readInt(c.attributes, 1, 16, 0), 0);
  }
  {  // kind 6: only u and v; the other 16 bytes of a new vertex come from its inside corner
    FrameTestCamera camera(kNear);
    ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
    std::vector<std::uint8_t> a = ints({100, 200, 11, 12, 13, 14}, 24);
    const std::vector<std::uint8_t> b = ints({0, 0, 0, 0, 0, 0}, 24);
    const std::vector<std::uint8_t> c2 = ints({-100, 900, 21, 22, 23, 24}, 24);
    a.insert(a.end(), b.begin(), b.end());
    a.insert(a.end(), c2.begin(), c2.end());
    const Clipped c =
        Clip(camera, {{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}}, a, 24, AttributeKind::Texture24);
    ASSERT_EQ(c.vertices.size(), 4u);
    EXPECT_EQ(readInt(c.attributes, 0, 24, 0), static_cast<int>(mix(-100, 100)));
    EXPECT_EQ(readInt(c.attributes, 0, 24, 1), static_cast<int>(mix(900, 200)));
    // Fields 2 to 5 of corner 0 are 11 to 14, which is 9 + f; the outside corner's 21 to 24 must
    // not appear.
    for (int f = 2; f < 6; ++f)
      EXPECT_EQ(readInt(c.attributes, 0, 24, f), 9 + f);
    // The second new vertex lies on the edge from corner 2 to corner 1.
    EXPECT_EQ(readInt(c.attributes, 3, 24, 0), static_cast<int>(mix(-100, 0)));
    // Corner 1 is the inside end of this edge and holds zeros, so the copied field is 0 and not
    // 21.
    EXPECT_EQ(readInt(c.attributes, 3, 24, 2), 0);
  }
  {  // kind 2: six floats
    FrameTestCamera camera(kNear);
    ASSERT_TRUE(camera.list.Begin(1, 8, 3, 0));
    // Three records of 24 bytes; corner 1 stays zero and corner 2 starts at byte 48.
    std::vector<std::uint8_t> a(72, 0);
    const float first[6] = {1, 2, 3, 4, 5, 6}, last[6] = {-8, 0.5f, 3, 0, 5, 60};
    std::memcpy(&a[0], first, 24);
    std::memcpy(&a[48], last, 24);
    const Clipped c =
        Clip(camera, {{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}}, a, 24, AttributeKind::Floats);
    ASSERT_EQ(c.vertices.size(), 4u);
    float out[6];
    std::memcpy(out, &c.attributes[0], 24);
    // Floats are not truncated: the first is -8 * 6/7 + 1 * 1/7, about -6.71, so the check needs a
    // tolerance.
    for (int i = 0; i < 6; ++i)
      EXPECT_NEAR(out[i], mix(last[i], first[i]), 1e-4) << i;
  }
}

TEST(PolygonClipper, RefusesWhatItCannotClip) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  FrameTestCamera camera(kNear);
  ASSERT_TRUE(camera.list.Begin(1, 16, 3, 0));
  const int first = camera.Place({{0, 0, 5}, {10, 0, 5}, {0, 1, 5}, {nan, 0, 5}});
  ClippedPolygon out;
  // A stale count shows that a refusal also resets the output, so a caller that ignores the result
  // finds no vertices.
  out.count = 9;
  const int badIndex[3] = {first, first + 1, 99};
  EXPECT_FALSE(camera.Clip(badIndex, 3, {}, kOutAll, out));
  EXPECT_EQ(out.count, 0u);
  // Vertex indices start at 1, so 0 names no vertex and is refused inside the stated count.
  const int zero[3] = {first, 0, first + 1};
  EXPECT_FALSE(camera.Clip(zero, 3, {}, kOutAll, out));
  const int withNaN[3] = {first, first + 3, first + 2};
  EXPECT_FALSE(camera.Clip(withNaN, 3, {}, kOutAll, out));
  EXPECT_FALSE(camera.Clip(withNaN, 0, {}, kOutAll, out));
  // Attributes shorter than the kind's layout would be read past their end.
  const int row[3] = {first, first + 1, first + 2};
  // 48 bytes are three records of 16, enough for Texture16. Texture24 needs 24 bytes a vertex, so
  // the stride of 16 alone must get it refused.
  const std::uint8_t attributes[48] = {};
  EXPECT_FALSE(camera.Clip(row, 3, {attributes, 16, AttributeKind::Texture24}, kOutAll, out));
  EXPECT_TRUE(camera.Clip(row, 3, {attributes, 16, AttributeKind::Texture16}, kOutAll, out));
  for (int k = 1; k <= 3; ++k) {
    // A new camera each round keeps buffers obtained in an earlier round from hiding the
    // allocation that should fail. The vertices are placed before the fault scope opens, so only
    // the clipper's own allocations are counted.
    FrameTestCamera starved(kNear);
    ASSERT_TRUE(starved.list.Begin(1, 8, 3, 0));
    const int f = starved.Place({{0, 0, 5}, {10, 0, 5}, {0, 1, 5}});
    const int r[3] = {f, f + 1, f + 2};
    AllocationFaultScope fault(k);
    EXPECT_FALSE(starved.Clip(r, 3, {}, kOutAll, out)) << k;
  }
}

// Zig-zag polygons crossing every plane many times, larger ones after smaller ones (the buffers
// grow): the result stays within the buffer bound and inside the view.
TEST(PolygonClipper, NonConvexInputStaysWithinTheBufferBound) {
  FrameTestCamera camera(kNear);
  // Nothing is released between trials: 20 * (3 + 4 + 5 + 8 + 13 + 40 + 64) = 2740 vertices are
  // placed, which fits in 4096.
  ASSERT_TRUE(camera.list.Begin(1, 4096, 64, 8));
  std::uint32_t seed = 12345;
  // A fixed seed makes each run the same. The multiplication wraps as unsigned arithmetic, and the
  // top 24 bits divided by 2^24 give a float in [0, 1) without rounding.
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (unsigned n : {3u, 4u, 5u, 8u, 13u, 40u, 64u}) {
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<Vertex3D> polygon;
      for (unsigned i = 0; i < n; ++i) {
        // Depth is at most 10, while a corner at radius 60 has |x| or |y| of at least 42, so each
        // odd corner lies outside a side plane. The even ones, at radius 2, can be inside.
        const float r = i % 2 ? 60 : 2;
        // Each corner stays within its own n-th of the circle, so the angles run round in order
        // despite the random shift.
        const float a = 6.2831853f * (static_cast<float>(i) + next()) / static_cast<float>(n);
        polygon.push_back({r * std::cos(a), r * std::sin(a), -2 + 12 * next()});
      }
      const Clipped c = Clip(camera, polygon);
      ASSERT_TRUE(c.result);
      EXPECT_LE(c.vertices.size(), kClipVerticesPerInput * n);
      for (const Vertex3D& v : c.vertices) {
        // The tolerance is for the rounding of computed cuts; at the sides it also grows with z,
        // as the rounding error does.
        EXPECT_GE(v.z, kNear - 1e-4f);
        EXPECT_LE(std::fabs(v.x), v.z * 1.0001f + 1e-4f);
        EXPECT_LE(std::fabs(v.y), v.z * 1.0001f + 1e-4f);
      }
    }
  }
}

}  // namespace
}  // namespace gyrovue
