/*
 * Pins down the arithmetic of the colour and vector helpers and the placement that an Object3D
 * keeps. The helpers write into a result passed by reference, which may be one of their inputs.
 * The placement tests build a Transform3D, hand it to ApplyTransform and read the position and
 * axes back through TestItem, which exposes the base's members.
 */
#include "foundation/geometry_values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string_view>

#include "foundation/object3d.h"
#include "foundation/transform3d.h"

namespace gyrovue {
namespace {

TEST(ColorSaturation, LendsHalfTheExcessToTheOtherChannels) {
  struct Case {
    std::uint32_t r, g, b;
    int red, green, blue;
  };
  // Each channel above 255 gives half of its excess, rounded down, to both others. For 300, 100,
  // 100 the excess is 45, so green and blue gain 22. With 300, 300, 0 blue gains 22 twice, and for
  // 256 half of 1 is 0.
  const Case cases[] = {
      {300, 100, 100, 255, 122, 122},
      {300, 300, 0, 255, 255, 44},
      {256, 0, 0, 255, 0, 0},
      {255, 255, 255, 255, 255, 255},
      {0, 254, 1, 0, 254, 1},
      {0, 0, 765, 255, 255, 255},
      // Sums that would wrap in 32 bits still saturate.
      {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 255, 255, 255},
      {0, 0, 0xFFFFFFFFu, 255, 255, 255},
  };
  for (const Case& c : cases) {
    ColorRGB out;
    ColorRGB& back = SaturateColorRGB(c.r, c.g, c.b, out);
    EXPECT_EQ(&back, &out);
    EXPECT_EQ(out.red, c.red) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(out.green, c.green) << c.r << " " << c.g << " " << c.b;
    EXPECT_EQ(out.blue, c.blue) << c.r << " " << c.g << " " << c.b;
  }
}

TEST(ColorSaturation, FromFloatsTruncatesAndTreatsNegativeAndNonFiniteSafely) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float r, g, b;
    int red, green, blue;
  };
  // Values are cut to whole numbers before saturation, so 300.7 acts as 300. A NaN darkens only
  // its own channel, whereas positive infinity has enough excess to turn the others white too.
  const Case cases[] = {
      {127.9f, 0.5f, 254.99f, 127, 0, 254},
      {-1.0f, -1e30f, 100.0f, 0, 0, 100},  // negatives darken, never wrap to white
      {nan, 10.0f, 20.0f, 0, 10, 20},
      {inf, 0.0f, 0.0f, 255, 255, 255},
      {-inf, 0.0f, 0.0f, 0, 0, 0},
      {300.7f, 100.0f, 100.0f, 255, 122, 122},
  };
  for (const Case& c : cases) {
    ColorRGB out;
    ColorRGBFromFloats(c.r, c.g, c.b, out);
    EXPECT_EQ(out.red, c.red) << c.r;
    EXPECT_EQ(out.green, c.green) << c.g;
    EXPECT_EQ(out.blue, c.blue) << c.b;
  }
}

TEST(VectorOperations, ResultsMayOverwriteAnInput) {
  Vertex3D p;
  MakeVertex3D(1, 2, 3, p);
  Vector3D zero;
  // Both inputs are the same object, which must give an exact zero.
  Difference(p, p, zero);
  EXPECT_EQ(zero.x, 0);
  EXPECT_EQ(zero.y, 0);
  EXPECT_EQ(zero.z, 0);

  Vector3D x, y, z;
  MakeVector3D(1, 0, 0, x);
  MakeVector3D(0, 1, 0, y);
  Cross(x, y, z);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 1);
  Cross(x, x, z);
  EXPECT_EQ(z.x, 0);
  EXPECT_EQ(z.y, 0);
  EXPECT_EQ(z.z, 0);

  // Cross into its own first argument must use the old components throughout.
  Vector3D a, b;
  MakeVector3D(1, 2, 3, a);
  MakeVector3D(4, 5, 6, b);
  // The result is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4). If a.x were stored as -3 before y is worked
  // out, y would be 12 + 18 = 30 instead of 6.
  Cross(a, b, a);
  EXPECT_EQ(a.x, -3);
  EXPECT_EQ(a.y, 6);
  EXPECT_EQ(a.z, -3);

  Sum(p, b, p);
  EXPECT_EQ(p.x, 5);
  EXPECT_EQ(p.y, 7);
  EXPECT_EQ(p.z, 9);
  EXPECT_EQ(Dot(b, b), 77);
  EXPECT_EQ(SquareRoot(16), 4);
  EXPECT_EQ(SetXYZ(b, 7, 8, 9).y, 8);
}

// A class of the tree, as the scene items derive from the root.
class TestItem : public Object3D {
 public:
  const char* ClassName() override { return "TestItem"; }
  // Falling back to the base lets an item answer to its own name and to those of its ancestors.
  bool IsA(const char* name) override {
    return std::string_view(name) == "TestItem" || Object3D::IsA(name);
  }
  Vertex3D Position() const { return position_; }
  Vector3D Axis(int i) const { return i == 0 ? axisX_ : i == 1 ? axisY_ : axisZ_; }
};

TEST(Object3DRoot, NamesTotalsAndIdentity) {
  TestItem item;
  // The calls go through a base reference, so the answers must come from the overrides.
  Object3D& root = item;
  EXPECT_EQ(root.IsValid(), 1);
  EXPECT_STREQ(root.ClassName(), "TestItem");
  EXPECT_EQ(root.IsA("TestItem"), 1);
  EXPECT_EQ(root.IsA("Object3D"), 1);
  EXPECT_EQ(root.IsA("object3d"), 0);
  EXPECT_EQ(root.IsA("ColorPolygons3D"), 0);
  Object3D plain;
  EXPECT_STREQ(plain.ClassName(), "Object3D");
  EXPECT_EQ(plain.IsA("Object3D"), 1);
  EXPECT_EQ(plain.IsA("TestItem"), 0);

  const ItemTotals totals = root.GetTotals();
  EXPECT_EQ(totals.items, 1);
  EXPECT_EQ(totals.vertices, 1);
  EXPECT_EQ(totals.verticesPerItem, 1);
  EXPECT_EQ(totals.colorBytesPerItem, 0);
}

TEST(Object3DRoot, ApplyTransformMovesTheFrameAndResetRestoresIt) {
  TestItem item;
  Transform3D t;
  // Selecting the vector matrix first makes the switch to kPoints visible after ApplyTransform. A
  // caller that goes on to edit the vector matrix has to select it again.
  t.SelectMatrix(Transform3D::Matrix::kVectors);
  t.Reset();
  Vector3D offset;
  t.Translate(MakeVector3D(5, 0, 0, offset));
  item.ApplyTransform(t);
  EXPECT_EQ(t.SelectedMatrix(), Transform3D::Matrix::kPoints);
  EXPECT_EQ(item.Position().x, 5);
  EXPECT_EQ(item.Position().y, 0);
  EXPECT_EQ(item.Position().z, 0);
  // Axes are directions, so a translation moves the position and leaves them alone.
  for (int i = 0; i < 3; ++i) {
    const Vector3D a = item.Axis(i);
    EXPECT_EQ(a.x, i == 0 ? 1 : 0);
    EXPECT_EQ(a.y, i == 1 ? 1 : 0);
    EXPECT_EQ(a.z, i == 2 ? 1 : 0);
  }

  // This clears the transform, not the item, which stays at (5, 0, 0). The quarter turn about z
  // then carries it to (0, 5, 0), the x axis onto y, and the y axis onto minus x.
  t.Reset();
  Vector3D z;
  t.Rotate(MakeVector3D(0, 0, 1, z), 90, nullptr);
  item.ApplyTransform(t);
  EXPECT_NEAR(item.Position().y, 5, 1e-5);
  EXPECT_NEAR(item.Axis(0).y, 1, 1e-6);
  EXPECT_NEAR(item.Axis(1).x, -1, 1e-6);

  // The reset goes straight back to the origin and unit axes, whatever transforms came before.
  item.ResetPlacement();
  EXPECT_EQ(item.Position().x, 0);
  EXPECT_EQ(item.Position().y, 0);
  EXPECT_EQ(item.Axis(0).x, 1);
  EXPECT_EQ(item.Axis(0).y, 0);
  EXPECT_EQ(item.Axis(1).x, 0);
  EXPECT_EQ(item.Axis(1).y, 1);
}

}  // namespace
}  // namespace gyrovue
