#include "geometry/lights3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "../support/geometry_shorthands.h"
#include "foundation/allocation.h"
#include "foundation/vertex_tables.h"
#include "render/camera3d.h"

namespace gyrovue {

using geometry::DiffuseBuffer;
using geometry::DiffuseFactors;
using geometry::Facing;
using geometry::Lights3D;
using geometry::ShadingParameters;
using geometry::SpecularBuffer;
using geometry::SpecularExponentOf;
using geometry::SpecularPower;

using render::Camera3D;

namespace {

using test_support::P;
using test_support::V;

// A mesh's three tables with the lights, lit from a camera whose eye the test reads back, so
// that geometry can be put exactly below it.
struct LitTables {
  LitTables() : vertices(8), normals(8), pairs(8, vertices, normals), lights(4) {
    camera.GetEyePosition(eye);
  }
  std::uint32_t AddPair(const Vertex3D& position, const Vector3D& normal) {
    return pairs.AddPair(position, normal, 1);
  }
  // Both passes with the given parameters; the buffers become the lights' current ones.
  bool Shade(const ShadingParameters& s) {
    if (!lights.PrepareDiffuse(pairs, vertices, normals, s, diffuse)) return false;
    return lights.PrepareSpecular(pairs, vertices, normals, camera, diffuse.get(), specular);
  }
  ~LitTables() {
    lights.ReleaseDiffuse(diffuse);
    lights.ReleaseSpecular(specular);
  }
  VertexTable vertices;
  VertexTable normals;
  VertexNormalTable pairs;
  Lights3D lights;
  Camera3D camera{V(1, 0, 0), V(0, 0, 1), V(0, 1, 0), P(0, 0, 0), 1, 1, 1};
  Vertex3D eye;
  std::unique_ptr<DiffuseBuffer> diffuse;
  std::unique_ptr<SpecularBuffer> specular;
};

const ColorRGB kWhite{255, 255, 255};

TEST(Lights3D, ExponentsAndPowers) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float exponent;
    int used;
  } cases[] = {{10.0f, 10}, {10.7f, 10}, {0.0f, 0},           {0.9f, 0},           {-10.0f, 10},
               {-3.5f, 3},  {nan, 0},    {1e10f, 2147483647}, {-1e30f, 2147483647}};
  for (const Case& c : cases)
    EXPECT_EQ(SpecularExponentOf(c.exponent), c.used) << c.exponent;

  EXPECT_EQ(SpecularPower(0.5f, 10), 0.0009765625f);
  EXPECT_EQ(SpecularPower(0.5f, 3), 0.125f);
  EXPECT_EQ(SpecularPower(3.0f, 0), 1.0f);
  EXPECT_EQ(SpecularPower(1.0f, std::numeric_limits<int>::max()), 1.0f);
  // The default exponent's fixed sequence, m^2 * m^4 * m^4, against squaring from the low bit.
  const float m = 0.9f;
  const float m2 = m * m, m4 = m2 * m2;
  EXPECT_EQ(SpecularPower(m, 10), m2 * m4 * m4);
  float r = 1, b = m;
  for (unsigned n = 9; n != 0; n >>= 1, b *= b)
    if (n & 1) r *= b;
  EXPECT_EQ(SpecularPower(m, 9), r);
}

TEST(Lights3D, DiffuseAlongTheNormalIsAmbientPlusDiffuse) {
  LitTables t;
  const Vertex3D below = P(t.eye.x, t.eye.y, t.eye.z - 10);
  const std::uint32_t up = t.AddPair(below, V(0, 0, 1));
  const std::uint32_t down = t.AddPair(P(t.eye.x + 1, t.eye.y, t.eye.z - 10), V(0, 0, -1));
  ASSERT_EQ(t.lights.AddLight(P(t.eye.x, t.eye.y, t.eye.z + 10), kWhite), 1u);
  ASSERT_TRUE(t.Shade({0.2f, 1.3f, 0.0f, 1.0f, 10.0f}));

  const DiffuseFactors& d = t.diffuse->diffuse[up - 1];
  EXPECT_EQ(d.red, 1.5f);
  EXPECT_EQ(d.green, 1.5f);
  EXPECT_EQ(d.blue, 1.5f);
  // Turned away from the only light: the ambient term alone.
  const DiffuseFactors& a = t.diffuse->diffuse[down - 1];
  EXPECT_EQ(a.red, 0.2f);
  EXPECT_EQ(a.green, 0.2f);
  EXPECT_EQ(a.blue, 0.2f);

  // A polygon colour of 100 then gives 150 (no highlight with specular 0).
  const std::uint32_t list[4] = {up, down, 0, 0};
  ColorRGB out[4];
  EXPECT_EQ(t.lights.ColourVertices(list, 4, ColorRGB{100, 100, 100}, ColorRGB{9, 9, 9}, out), 2u);
  EXPECT_EQ(out[0].red, 150);
  EXPECT_EQ(out[0].blue, 150);
  // The second pair faces away from the eye, so it takes the back colour: 0.2 * 9 = 1.8.
  EXPECT_EQ(out[1].green, 1);
}

TEST(Lights3D, HighlightsTowardTheEyeSaturateAfterEveryLight) {
  LitTables t;
  const std::uint32_t p = t.AddPair(P(t.eye.x, t.eye.y, t.eye.z - 10), V(0, 0, 1));
  // The reflection of the light is the normal itself and points at the eye: m = 1.
  t.lights.AddLight(P(t.eye.x, t.eye.y, t.eye.z + 10), kWhite);
  ASSERT_TRUE(t.Shade({0.2f, 1.3f, 1.0f, 1.0f, 10.0f}));
  EXPECT_EQ(t.specular->highlight[p - 1].red, 255);
  EXPECT_EQ(t.specular->highlight[p - 1].green, 255);
  EXPECT_EQ(t.specular->highlight[p - 1].blue, 255);
  EXPECT_EQ(t.specular->facing[p - 1], 1);

  // 300 in red alone spills half of the excess into the other two channels.
  LitTables red;
  const std::uint32_t q = red.AddPair(P(red.eye.x, red.eye.y, red.eye.z - 10), V(0, 0, 1));
  red.lights.AddLight(P(red.eye.x, red.eye.y, red.eye.z + 10), ColorRGB{255, 0, 0});
  ASSERT_TRUE(red.Shade({0.2f, 1.3f, 300.0f / 255.0f, 1.0f, 10.0f}));
  EXPECT_EQ(red.specular->highlight[q - 1].red, 255);
  EXPECT_EQ(red.specular->highlight[q - 1].green, 22);
  EXPECT_EQ(red.specular->highlight[q - 1].blue, 22);

  // Two lights of 100 each, saturating in between: 100 + 100 stays below 255.
  LitTables two;
  const std::uint32_t r = two.AddPair(P(two.eye.x, two.eye.y, two.eye.z - 10), V(0, 0, 1));
  two.lights.AddLight(P(two.eye.x, two.eye.y, two.eye.z + 10), ColorRGB{100, 0, 0});
  two.lights.AddLight(P(two.eye.x, two.eye.y, two.eye.z + 20), ColorRGB{200, 0, 0});
  ASSERT_TRUE(two.Shade({0.2f, 1.3f, 1.0f, 1.0f, 10.0f}));
  // 100 then 100 + 200 = 300, spilled after the second light.
  EXPECT_EQ(two.specular->highlight[r - 1].red, 255);
  EXPECT_EQ(two.specular->highlight[r - 1].green, 22);
}

TEST(Lights3D, ExponentZeroGivesTheFullColourAndNegativeOnesEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The reflection leans away from the eye: m is well below 1.
  for (float exponent : {0.0f, 10.0f, -10.0f, nan, -1e30f}) {
    LitTables t;
    const std::uint32_t p = t.AddPair(P(t.eye.x, t.eye.y, t.eye.z - 10), V(0, 0, 1));
    t.lights.AddLight(P(t.eye.x + 10, t.eye.y, t.eye.z + 10), ColorRGB{200, 100, 50});
    ASSERT_TRUE(t.Shade({0.2f, 1.3f, 1.0f, 1.0f, exponent}));
    const ColorRGB h = t.specular->highlight[p - 1];
    if (exponent == 0 || std::isnan(exponent)) {
      EXPECT_EQ(h.red, 200);
      EXPECT_EQ(h.green, 100);
      EXPECT_EQ(h.blue, 50);
    } else {
      // |-10| gives the same highlight as 10; a huge exponent gives none.
      EXPECT_LT(h.red, 200) << exponent;
      if (exponent < -1e20f) {
        EXPECT_EQ(h.red, 0);
      }
    }
  }
  LitTables a, b;
  for (LitTables* t : {&a, &b}) {
    t->AddPair(P(t->eye.x, t->eye.y, t->eye.z - 10), V(0, 0, 1));
    t->lights.AddLight(P(t->eye.x + 3, t->eye.y, t->eye.z + 10), kWhite);
  }
  ASSERT_TRUE(a.Shade({0.2f, 1.3f, 1.0f, 1.0f, 10.0f}));
  ASSERT_TRUE(b.Shade({0.2f, 1.3f, 1.0f, 1.0f, -10.0f}));
  EXPECT_EQ(a.specular->highlight[0].red, b.specular->highlight[0].red);
  EXPECT_GT(a.specular->highlight[0].red, 0);
}

TEST(Lights3D, VertexAtTheLightLooksAlongX) {
  LitTables t;
  const std::uint32_t p = t.AddPair(P(5, 5, 5), V(1, 0, 0));
  t.lights.AddLight(P(5, 5, 5), kWhite);
  ASSERT_TRUE(t.Shade({0.2f, 1.3f, 0.0f, 1.0f, 10.0f}));
  EXPECT_EQ(t.diffuse->diffuse[p - 1].red, 1.5f);
  const Vector3D& reflection = t.diffuse->reflections[p - 1];
  EXPECT_EQ(reflection.x, 1.0f);
  EXPECT_EQ(reflection.y, 0.0f);
}

TEST(Lights3D, ColourVerticesAndClassifyFacingWalkToTheFirstZero) {
  LitTables t;
  std::uint32_t facing[3], away = 0;
  for (int i = 0; i < 3; ++i)
    facing[i] = t.AddPair(P(t.eye.x + static_cast<float>(i), t.eye.y, t.eye.z - 5), V(0, 0, 1));
  away = t.AddPair(P(t.eye.x, t.eye.y, t.eye.z - 6), V(0, 0, -1));
  t.lights.AddLight(P(0, 0, 100), kWhite);
  ASSERT_TRUE(t.Shade({0.2f, 1.3f, 0.2f, 1.0f, 10.0f}));

  const std::uint32_t triangle[4] = {facing[0], facing[1], facing[2], 0};
  const std::uint32_t mixed[4] = {facing[0], away, 0, 0};
  const std::uint32_t backwards[4] = {away, away, away, away};
  EXPECT_EQ(t.lights.ClassifyFacing(triangle, 4), Facing::kEye);
  EXPECT_EQ(t.lights.ClassifyFacing(mixed, 4), Facing::kBoth);
  EXPECT_EQ(t.lights.ClassifyFacing(backwards, 4), Facing::kAway);
  // The maximum bounds the walk too.
  EXPECT_EQ(t.lights.ClassifyFacing(mixed, 1), Facing::kEye);

  ColorRGB out[4];
  EXPECT_EQ(t.lights.ColourVertices(mixed, 4, kWhite, kWhite, out), 2u);
  EXPECT_EQ(t.lights.ColourVertices(triangle, 2, kWhite, kWhite, out), 2u);
  // A pair index beyond the buffers ends the list instead of reading past them.
  const std::uint32_t wild[4] = {facing[0], 9999, facing[1], 0};
  EXPECT_EQ(t.lights.ColourVertices(wild, 4, kWhite, kWhite, out), 1u);

  // Once the buffers are released nothing is read from them.
  t.lights.ReleaseSpecular(t.specular);
  EXPECT_EQ(t.specular, nullptr);
  EXPECT_EQ(t.lights.ColourVertices(triangle, 4, kWhite, kWhite, out), 0u);
}

TEST(Lights3D, BuffersAreReusedWhileLargeEnough) {
  LitTables t;
  t.AddPair(P(0, 0, 0), V(0, 0, 1));
  t.lights.AddLight(P(0, 0, 10), kWhite);
  ASSERT_TRUE(t.Shade({}));
  const DiffuseBuffer* diffuse = t.diffuse.get();
  const SpecularBuffer* specular = t.specular.get();
  ASSERT_TRUE(t.Shade({}));
  EXPECT_EQ(t.diffuse.get(), diffuse);
  EXPECT_EQ(t.specular.get(), specular);
  EXPECT_EQ(t.diffuse->pairCapacity, 8u);
  EXPECT_EQ(t.diffuse->lightCount, 1u);

  // A second light needs room for its reflections: a new diffuse buffer. Its parameters are
  // the ones passed last.
  t.lights.AddLight(P(0, 10, 10), kWhite);
  ASSERT_TRUE(t.Shade({0.5f, 1, 2, 3, 4}));
  EXPECT_EQ(t.diffuse->lightCount, 2u);
  EXPECT_EQ(t.diffuse->parameters.specularExponent, 4.0f);

  // A larger buffer from a bigger table serves a smaller one, indexed by its own stride.
  VertexTable v(2), n(2);
  VertexNormalTable small(2, v, n);
  small.AddPair(P(0, 0, 0), V(0, 0, 1), 1);
  const DiffuseBuffer* before = t.diffuse.get();
  ASSERT_TRUE(t.lights.PrepareDiffuse(small, v, n, {0.2f, 1.3f, 0.2f, 1, 10}, t.diffuse));
  const DiffuseBuffer* reused = t.diffuse.get();
  ASSERT_EQ(reused, before);
  // Light 2, pair 1: row 1 of stride 8.
  EXPECT_NEAR(reused->reflections[8].y, -0.70710678f, 1e-6f);
  EXPECT_NEAR(reused->reflections[8].z, 0.70710678f, 1e-6f);
  EXPECT_EQ(reused->reflections[0].z, 1.0f);
  EXPECT_NEAR(reused->diffuse[0].red, 0.2f + 1.3f + 1.3f * 0.70710678f, 1e-5f);

  // Every failed allocation answers none and frees what it was given.
  for (int failAt = 1; failAt <= 6; ++failAt) {
    LitTables f;
    f.AddPair(P(0, 0, 0), V(0, 0, 1));
    f.lights.AddLight(P(0, 0, 10), kWhite);
    ASSERT_TRUE(f.Shade({}));
    VertexTable bv(16), bn(16);
    VertexNormalTable big(16, bv, bn);
    AllocationFaultScope faults(failAt);
    EXPECT_FALSE(f.lights.PrepareDiffuse(big, bv, bn, {0.2f, 1.3f, 0.2f, 1, 10}, f.diffuse));
    EXPECT_EQ(f.diffuse, nullptr);
  }
}

TEST(Lights3D, TableOfLights) {
  Lights3D lights(1);
  ASSERT_EQ(lights.IsValid(), 1);
  EXPECT_EQ(lights.Parameters().diffuse, 0.6f);
  EXPECT_EQ(lights.AddLight(P(10000, -1000, 10000), ColorRGB{127, 127, 127}), 1u);
  EXPECT_EQ(lights.AddLight(P(0, 0, 0), kWhite), 0u);
  lights.SetParameters({1, 2, 3, 4, 5});
  EXPECT_EQ(lights.Parameters().specularExponent, 5.0f);
  AllocationFaultScope faults(1);
  EXPECT_EQ(Lights3D(1).IsValid(), 0);
}

}  // namespace
}  // namespace gyrovue
