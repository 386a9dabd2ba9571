/*
 * Checks Transform3D by what it does to sample points and vectors. A test queues operations on a
 * transform, and Apply then rewrites the caller's array in place through whichever of the point,
 * vector and normal matrices is selected. A single operation after a reset is reported as its own
 * kind and can run a short formula, while a second operation or reselecting the matrix leads to
 * the general product. The tests hold both routes to the same results and pin down order, rotation
 * sense and degenerate axes.
 */
#include "foundation/transform3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include "../support/geometry_shorthands.h"

namespace gyrovue {
namespace {

using test_support::P;
using test_support::V;

// An eps of 0 demands exact equality. Floats near 10 lie about 1e-6 apart, so tests that round at
// that size pass 1e-5 instead of the default.
void ExpectNear(const Vertex3D& p, float x, float y, float z, float eps = 1e-6f) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
  EXPECT_NEAR(p.z, z, eps);
}

// Reads all three matrices, because Apply shows only the selected one and a NaN in another would
// go unseen.
void ExpectFinite(const Transform3D& t) {
  Matrix4 m[3];
  t.GetPointMatrix(m[0]);
  t.GetVectorMatrix(m[1]);
  t.GetNormalMatrix(m[2]);
  for (auto& mat : m)
    for (auto& row : mat)
      for (float e : row)
        EXPECT_TRUE(std::isfinite(e));
}

const Vertex3D kSamples[] = {{1, 0, 0},         {0, 1, 0},           {0, 0, 1},
                             {1.5f, -2.25f, 3}, {-7.1f, 0.3f, 9e3f}, {1e-3f, 123.456f, -0.77f}};

// Each elementary operation on a reset transform, so that the short formula is used.
struct Elementary {
  const char* name;
  Transform3D::Kind kind;
  std::function<void(Transform3D&)> apply;
};

// Axes of length 2 and 3 must still be recognised as x and y, and a negative axis keeps the kind
// of its positive twin.
const Elementary kElementary[] = {
    {"translate", Transform3D::Kind::kTranslateOnly,
     [](Transform3D& t) { t.Translate(V(0.1f, -3.7f, 12.25f)); }},
    {"rotate x", Transform3D::Kind::kRotateXOnly,
     [](Transform3D& t) { t.Rotate(V(2, 0, 0), 33, nullptr); }},
    {"rotate -x", Transform3D::Kind::kRotateXOnly,
     [](Transform3D& t) { t.Rotate(V(-1, 0, 0), 33, nullptr); }},
    {"rotate y", Transform3D::Kind::kRotateYOnly,
     [](Transform3D& t) { t.Rotate(V(0, 1, 0), -71, nullptr); }},
    {"rotate -y", Transform3D::Kind::kRotateYOnly,
     [](Transform3D& t) { t.Rotate(V(0, -3, 0), 12.5f, nullptr); }},
    {"rotate z", Transform3D::Kind::kRotateZOnly,
     [](Transform3D& t) { t.Rotate(V(0, 0, 1), 200, nullptr); }},
    {"rotate -z", Transform3D::Kind::kRotateZOnly,
     [](Transform3D& t) { t.Rotate(V(0, 0, -1), 47, nullptr); }},
    {"zero axis is x", Transform3D::Kind::kRotateXOnly,
     [](Transform3D& t) { t.Rotate(V(0, 0, 0), 47, nullptr); }},
    {"scale", Transform3D::Kind::kScaleOnly,
     [](Transform3D& t) { t.Scale(2.5f, -0.3f, 7, nullptr); }},
};

TEST(Transform3D, ShortFormulasEqualTheFullMatrixExactly) {
  for (const Elementary& e : kElementary) {
    Transform3D fast, full;
    e.apply(fast);
    e.apply(full);
    EXPECT_EQ(fast.CurrentKind(), e.kind) << e.name;
    // Selecting another matrix and back forces the general product with the same point matrix.
    full.SelectMatrix(Transform3D::Matrix::kVectors);
    full.SelectMatrix(Transform3D::Matrix::kPoints);
    // Without this the loop could compare the short formula with itself, so a wrong kind ends the
    // test.
    ASSERT_EQ(full.CurrentKind(), Transform3D::Kind::kGeneral);
    Vertex3D a[std::size(kSamples)], b[std::size(kSamples)];
    std::copy(std::begin(kSamples), std::end(kSamples), a);
    std::copy(std::begin(kSamples), std::end(kSamples), b);
    fast.Apply(a, static_cast<int>(std::size(a)), nullptr);
    full.Apply(b, static_cast<int>(std::size(b)), nullptr);
    for (std::size_t i = 0; i < std::size(a); ++i) {
      // The comparison uses ==, so the smallest rounding difference fails; only 0 and -0 pass as
      // equal.
      EXPECT_EQ(a[i].x, b[i].x) << e.name << " item " << i;
      EXPECT_EQ(a[i].y, b[i].y) << e.name << " item " << i;
      EXPECT_EQ(a[i].z, b[i].z) << e.name << " item " << i;
      Vertex3D single = kSamples[i];
      fast.Apply(&single, 1, nullptr);
      EXPECT_EQ(single.x, a[i].x) << e.name;
      EXPECT_EQ(single.y, a[i].y) << e.name;
      EXPECT_EQ(single.z, a[i].z) << e.name;
    }
  }
}

TEST(Transform3D, RotationSenseAndGeneralAxis) {
  struct Case {
    Vector3D axis;
    float degrees;
    Vertex3D in, out;
  };
  // Positive angles follow the right-hand rule: 90 degrees about z takes x to y. About (1, 1, 0),
  // 180 degrees swaps x and y; about (1, 1, 1), 120 degrees moves each axis to the next.
  const Case cases[] = {
      {V(0, 0, -1), 90, P(1, 0, 0), P(0, -1, 0)}, {V(0, 0, 1), 90, P(1, 0, 0), P(0, 1, 0)},
      {V(1, 0, 0), 90, P(0, 1, 0), P(0, 0, 1)},   {V(0, 1, 0), 90, P(0, 0, 1), P(1, 0, 0)},
      {V(1, 1, 0), 90, P(1, 1, 0), P(1, 1, 0)},   {V(1, 1, 0), 180, P(1, 0, 0), P(0, 1, 0)},
      {V(1, 1, 1), 120, P(1, 0, 0), P(0, 1, 0)},
  };
  for (const Case& c : cases) {
    Transform3D t;
    t.Rotate(c.axis, c.degrees, nullptr);
    Vertex3D p = c.in;
    t.Apply(&p, 1, nullptr);
    ExpectNear(p, c.out.x, c.out.y, c.out.z, 1e-6f);
  }
}

TEST(Transform3D, OperationsApplyInCallOrderAndCentresAreFixed) {
  Transform3D t;
  // The point goes (1, 0, 0), (2, 0, 0), (0, 2, 0), (10, 2, 0). In the reverse order the same
  // operations would give (0, 22, 0).
  t.Scale(2, 2, 2, nullptr);
  t.Rotate(V(0, 0, 1), 90, nullptr);
  t.Translate(V(10, 0, 0));
  Vertex3D p = P(1, 0, 0);
  t.Apply(&p, 1, nullptr);
  ExpectNear(p, 10, 2, 0, 1e-5f);

  Transform3D second;
  second.Translate(V(1, 2, 3));
  second.Translate(V(10, 20, 30));
  // A second operation makes the transform general, even though two translations could still be
  // written as one.
  EXPECT_EQ(second.CurrentKind(), Transform3D::Kind::kGeneral);
  p = P(0, 0, 0);
  second.Apply(&p, 1, nullptr);
  ExpectNear(p, 11, 22, 33);

  const Vertex3D centre = P(5, 5, 0);
  Transform3D around;
  // The offset from the centre is what turns: (6, 5, 0) lies (1, 0, 0) away, which becomes (0, 1,
  // 0), hence (5, 6, 0).
  around.Rotate(V(0, 0, 1), 90, &centre);
  Vertex3D pts[2] = {centre, P(6, 5, 0)};
  around.Apply(pts, 2, nullptr);
  ExpectNear(pts[0], 5, 5, 0, 1e-5f);
  ExpectNear(pts[1], 5, 6, 0, 1e-5f);

  Transform3D scaled;
  scaled.Scale(3, 3, 3, &centre);
  Vertex3D q = P(6, 5, 1);
  scaled.Apply(&q, 1, nullptr);
  ExpectNear(q, 8, 5, 3, 1e-5f);
}

TEST(Transform3D, EachMatrixSeesOnlyItsOperations) {
  // Translate: points only; Scale: points and vectors; rotations and frames: all three.
  Transform3D t;
  t.Scale(2, 2, 2, nullptr);
  t.Translate(V(5, 5, 5));
  struct Case {
    Transform3D::Matrix matrix;
    Vector3D expected;
  };
  // The vector doubles under the scale but ignores the translation; the normal is reached by
  // neither.
  const Case cases[] = {{Transform3D::Matrix::kVectors, V(0, 2, 0)},
                        {Transform3D::Matrix::kNormals, V(0, 1, 0)}};
  for (const Case& c : cases) {
    t.SelectMatrix(c.matrix);
    EXPECT_EQ(t.SelectedMatrix(), c.matrix);
    Vector3D n = V(0, 1, 0);
    t.Apply(&n, 1, nullptr);
    EXPECT_EQ(n.x, c.expected.x);
    EXPECT_EQ(n.y, c.expected.y);
    EXPECT_EQ(n.z, c.expected.z);
  }
  t.SelectMatrix(static_cast<Transform3D::Matrix>(7));  // ignored
  EXPECT_EQ(t.SelectedMatrix(), Transform3D::Matrix::kNormals);
}

TEST(Transform3D, ShortFormulaNotUsedThroughAnotherMatrix) {
  Transform3D t;
  t.SelectMatrix(Transform3D::Matrix::kNormals);
  t.Reset();
  EXPECT_FALSE(t.IsActive());
  t.Translate(V(5, 6, 7));
  EXPECT_EQ(t.CurrentKind(), Transform3D::Kind::kTranslateOnly);
  // The kind describes the translation, yet the selected matrix decides what Apply does. The short
  // formula here would turn (0, 0, 1) into (5, 6, 8).
  Vector3D n = V(0, 0, 1);
  t.Apply(&n, 1, nullptr);
  EXPECT_EQ(n.x, 0);
  EXPECT_EQ(n.y, 0);
  EXPECT_EQ(n.z, 1);
}

TEST(Transform3D, IdentityAndMaskLeaveItemsUntouched) {
  Transform3D t;
  EXPECT_FALSE(t.IsActive());
  Vertex3D p = P(1, 2, 3);
  t.Apply(&p, 1, nullptr);
  ExpectNear(p, 1, 2, 3, 0);

  for (int general = 0; general < 2; ++general) {
    Transform3D m;
    m.Translate(V(1, 1, 1));
    if (general) m.Scale(2, 2, 2, nullptr);
    // A non-zero byte selects its item; 7 shows that it need not be 1.
    const std::uint8_t mask[3] = {0, 7, 0};
    Vertex3D pts[3] = {P(0, 0, 0), P(0, 0, 0), P(0, 0, 0)};
    m.Apply(pts, 3, mask);
    // With the scale after the translation, (0 + 1) * 2 = 2.
    const float moved = general ? 2.0f : 1.0f;
    ExpectNear(pts[0], 0, 0, 0, 0);
    ExpectNear(pts[1], moved, moved, moved, 0);
    ExpectNear(pts[2], 0, 0, 0, 0);
    Vertex3D one = P(0, 0, 0);
    m.Apply(&one, 1, mask);  // a zero byte also holds for a single item
    ExpectNear(one, 0, 0, 0, 0);
  }
}

TEST(Transform3D, AxesAndFrames) {
  Transform3D align;
  // Axes count at unit length, so a coordinate is a dot product: x = 2 along (0, 1, 0), y = -1
  // along (-1, 0, 0), z = 3.
  align.AlignToAxes(V(0, 2, 0), V(-3, 0, 0), V(0, 0, 4));
  Vertex3D p = P(1, 2, 3);
  align.Apply(&p, 1, nullptr);
  ExpectNear(p, 2, -1, 3, 0);

  Transform3D place;
  // Undoes the alignment above: p still holds (2, -1, 3) from it and must come back as (1, 2, 3).
  place.PlaceOnAxes(V(0, 2, 0), V(-3, 0, 0), V(0, 0, 4));
  place.Apply(&p, 1, nullptr);
  ExpectNear(p, 1, 2, 3, 0);

  struct FrameCase {
    Vector3D d;
    Vector3D x, z;
  };
  // x and z are where the frame sends its own x and z axes. Both are perpendicular to d, and z
  // cross x points along d: for (3, 0, 4) that is (0.6, 0, 0.8).
  const FrameCase frames[] = {
      {V(0, 0, 5), V(1, 0, 0), V(0, -1, 0)},
      {V(0, 0, -5), V(1, 0, 0), V(0, 1, 0)},
      {V(0, 3, 0), V(1, 0, 0), V(0, 0, 1)},
      {V(3, 0, 4), V(0, -1, 0), V(-0.8f, 0, 0.6f)},
  };
  for (const FrameCase& f : frames) {
    Transform3D t;
    t.SetFrameAlong(P(10, 20, 30), f.d);
    Vertex3D pts[3] = {P(1, 0, 0), P(0, 0, 1), P(0, 0, 0)};
    t.Apply(pts, 3, nullptr);
    ExpectNear(pts[0], 10 + f.x.x, 20 + f.x.y, 30 + f.x.z, 1e-5f);
    ExpectNear(pts[1], 10 + f.z.x, 20 + f.z.y, 30 + f.z.z, 1e-5f);
    ExpectNear(pts[2], 10, 20, 30, 0);
  }
}

TEST(Transform3D, ComposeAfterAndBefore) {
  Transform3D move, turn;
  move.Translate(V(1, 0, 0));
  turn.Rotate(V(0, 0, 1), 90, nullptr);

  Transform3D after;
  after.Translate(V(1, 0, 0));
  after.ComposeAfter(turn);  // move, then turn
  Vertex3D p = P(0, 0, 0);
  after.Apply(&p, 1, nullptr);
  ExpectNear(p, 0, 1, 0);

  Transform3D before;
  before.Translate(V(1, 0, 0));
  before.ComposeBefore(turn);  // turn, then move
  // Turned first to (0, 1, 0), then moved to (1, 1, 0).
  p = P(1, 0, 0);
  before.Apply(&p, 1, nullptr);
  ExpectNear(p, 1, 1, 0);

  Matrix4 m;
  SetIdentityMatrix(m);
  m[0][3] = 4;
  Transform3D composed;
  composed.ComposeMatrix(m);
  EXPECT_EQ(composed.CurrentKind(), Transform3D::Kind::kGeneral);
  p = P(1, 1, 1);
  composed.Apply(&p, 1, nullptr);
  ExpectNear(p, 5, 1, 1, 0);
}

TEST(Transform3D, DegenerateAxesKeepTheMatricesFinite) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  Transform3D along;
  along.SetFrameAlong(P(1, 2, 3), V(0, 0, 0));
  ExpectFinite(along);

  Transform3D align;
  align.AlignToAxes(V(0, 0, 0), V(0, nan, 0), V(0, 0, 2));
  ExpectFinite(align);
  // The zero and NaN axes cancel the whole alignment, although (0, 0, 2) alone would be usable.
  Vertex3D p = P(4, 5, 6);
  align.Apply(&p, 1, nullptr);
  ExpectNear(p, 4, 5, 6, 0);

  // None of these can be brought to unit length in float arithmetic: 1e-30 squared is 1e-60, which
  // underflows to 0. Unlike the exact zero axis, which counts as x, they leave the points unmoved.
  const Vector3D axes[] = {V(nan, 0, 0), V(1, inf, 0), V(1e-30f, 1e-30f, 0)};
  for (const Vector3D& axis : axes) {
    Transform3D t;
    t.Rotate(axis, 30, nullptr);
    EXPECT_EQ(t.CurrentKind(), Transform3D::Kind::kGeneral);
    ExpectFinite(t);
    Vertex3D q = P(1, 2, 3);
    t.Apply(&q, 1, nullptr);
    ExpectNear(q, 1, 2, 3, 0);
  }
}

TEST(Transform3D, VectorLengths) {
  struct Case {
    Vector3D v;
    float length;
    Vector3D out;
    float before;
  };
  // SetVectorLength answers the old length and rescales in place: (3, 0, 4) goes from 5 to 10 by
  // doubling. A zero vector has no direction, so it is laid along x.
  const Case cases[] = {
      {V(0, 0, 0), 1, V(1, 0, 0), 0},
      {V(3, 0, 4), 10, V(6, 0, 8), 5},
      {V(0, -2, 0), 0, V(0, 0, 0), 2},
  };
  for (const Case& c : cases) {
    Vector3D v = c.v;
    EXPECT_EQ(SetVectorLength(v, c.length), c.before);
    EXPECT_EQ(v.x, c.out.x);
    EXPECT_EQ(v.y, c.out.y);
    EXPECT_EQ(v.z, c.out.z);
  }
  EXPECT_EQ(VectorLength(V(2, 3, 6)), 7);
}

}  // namespace
}  // namespace gyrovue
