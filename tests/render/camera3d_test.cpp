/*
 * Checks how the camera takes points from world to view to clip space, on values that can be
 * worked out by hand. View coordinates are the offsets from the camera position along right, up
 * and forward. Clip space scales x by near / halfWidth and y by near / halfHeight and adds near to
 * z, so depth is measured from an eye lying near behind the position. Outcodes are judged on the
 * clip coordinates, and the inverse calls and the turns are checked by going there and back.
 */
#include "render/camera3d.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include "../support/geometry_shorthands.h"

namespace gyrovue {

using render::Camera3D;

namespace {

using test_support::P;
using test_support::V;

// The start-up camera: z up, looking along +y.
class StartCamera : public Camera3D {
 public:
  // Near and both half sizes of 10 make the clip scales 1: clip x is world x, clip y is world z
  // and clip z is world y + 10.
  explicit StartCamera(float near = 10, float halfWidth = 10, float halfHeight = 10)
      : Camera3D(V(1, 0, 0), V(0, 0, 1), V(0, 1, 0), P(0, 0, 0), near, halfWidth, halfHeight) {}
  // Shifting x by 1000 marks a point that went through the screen step, and the counter shows how
  // often ProjectPoint took it.
  void Project(Vertex3D& p) const override {
    ++projected;
    p.x += 1000;
  }
  mutable int projected = 0;
};

template <class T>
void ExpectNear(const T& p, float x, float y, float z, float eps = 1e-5f) {
  EXPECT_NEAR(p.x, x, eps);
  EXPECT_NEAR(p.y, y, eps);
  EXPECT_NEAR(p.z, z, eps);
}

TEST(Camera3D, OutcodesOfWorldPoints) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  struct Case {
    Vertex3D world;
    std::uint8_t code;
  };
  // For example (100, 10, 0) becomes x = 100, z = 20, and x > z sets 0x02; (0, -5, 0) has z = 5,
  // less than near, which sets 0x10.
  const Case cases[] = {
      {P(0, 10, 0), 0},       {P(0, -5, 0), 0x10},    {P(0, 0, 0), 0},  // on the window plane
      {P(100, 10, 0), 0x02},  {P(-100, 10, 0), 0x01}, {P(0, 10, 100), 0x04},
      {P(0, 10, -100), 0x08}, {P(20, 10, 0), 0},      // x == z exactly: on the plane, inside
      {P(-20, 10, -20), 0},   {P(nan, 10, 0), 0x1F},  // NaN compares false everywhere: never inside
      {P(inf, 10, 0), 0x1F},
  };
  for (const Case& c : cases) {
    StartCamera camera;
    Vertex3D p = c.world;
    // Starts at a value no case expects, so a code of 0 must really have been written.
    std::uint8_t code = 0xEE;
    camera.ProjectPoint(p, &code);
    EXPECT_EQ(code, c.code) << c.world.x << " " << c.world.y << " " << c.world.z;
  }
  StartCamera camera;
  std::uint8_t code = 0;
  EXPECT_EQ(camera.ComputeOutcode(P(20, 0, 20), code), 0);
  EXPECT_EQ(camera.ComputeOutcode(P(20.001f, 0, 20), code), 0x02);
  EXPECT_EQ(code, 0x02);
}

TEST(Camera3D, ProjectPointReachesClipSpaceAndProjectsOnlyInFrontOfTheEye) {
  StartCamera camera(10, 5, 2.5f);
  // The scales are 10 / 5 and 10 / 2.5, so x = 1 * 2 + 1000, y = 1 * 4 and z = 10 + 10.
  Vertex3D p = P(1, 10, 1);
  camera.ProjectPoint(p, nullptr);
  ExpectNear(p, 1002, 4, 20, 0);
  EXPECT_EQ(camera.projected, 1);
  Vertex3D eye = P(3, -10, 0);  // z = 0 in clip space: stays there
  camera.ProjectPoint(eye, nullptr);
  ExpectNear(eye, 6, 0, 0, 0);
  EXPECT_EQ(camera.projected, 1);
}

TEST(Camera3D, SpacesRoundTrip) {
  Camera3D camera(V(0, -1, 0), V(0, 0, 1), V(1, 0, 0), P(5, 6, 7), 4, 2, 1);
  // The offset from the position is (4, -2, 3), which gives view (2, 3, 4); then clip x = 2 * 4 /
  // 2, y = 3 * 4 / 1 and z = 4 + 4.
  const Vertex3D world = P(9, 4, 10);
  Vertex3D p = world;
  camera.WorldToView(&p, 1, nullptr);
  ExpectNear(p, 2, 3, 4);
  camera.ViewToClip(&p, 1, nullptr);
  ExpectNear(p, 4, 12, 8);
  // The same as ProjectPoint without the screen step.
  Vertex3D direct = world;
  camera.ProjectPoint(direct, nullptr);
  ExpectNear(direct, p.x, p.y, p.z);
  camera.ClipToView(&p, 1, nullptr);
  ExpectNear(p, 2, 3, 4);
  camera.ViewToWorld(&p, 1, nullptr);
  ExpectNear(p, world.x, world.y, world.z);

  Vector3D v[2] = {V(1, 0, 0), V(0, 0, 3)};
  const std::uint8_t mask[2] = {1, 0};
  camera.VectorsWorldToView(v, 2, mask);
  ExpectNear(v[0], 0, 0, 1);
  ExpectNear(v[1], 0, 0, 3);
  camera.VectorsViewToWorld(v, 1, nullptr);
  ExpectNear(v[0], 1, 0, 0);
  // A direction is scaled but not shifted: x = 4 * 2 / 4, y = 4 * 1 / 4, and z keeps its 4.
  Vector3D c = V(4, 4, 4);
  camera.VectorsClipToView(&c, 1, nullptr);
  ExpectNear(c, 2, 1, 4);
}

TEST(Camera3D, EyeAndMoves) {
  Camera3D camera(V(1, 0, 0), V(0, 0, 1), V(0, 3, 0), P(0, 0, 0), 10, 10, 10);
  Vertex3D eye;
  camera.GetEyePosition(eye);
  ExpectNear(eye, 0, -10, 0);

  struct Move {
    float amounts[3];
    Vertex3D after;
  };
  // The amounts run along right, up and forward, and each row starts where the one before it
  // ended.
  const Move moves[] = {
      {{0, 0, 5}, P(0, 5, 0)},  // whatever the stored length of Forward
      {{2, -1, 0}, P(2, 5, -1)},
      {{0, 0, 0}, P(2, 5, -1)},
  };
  for (const Move& m : moves) {
    camera.MoveAlongAxes(m.amounts);
    Vertex3D at;
    camera.GetPosition(at);
    ExpectNear(at, m.after.x, m.after.y, m.after.z);
  }
  camera.SetPosition(P(1, 2, 3));
  camera.SetViewWindow(2, 1, 1);
  camera.GetEyePosition(eye);
  // The eye follows the new near distance: y = 2 - 2.
  ExpectNear(eye, 1, 0, 3);
}

TEST(Camera3D, TurnsRotateTheOtherTwoAxes) {
  struct Case {
    int which;  // 0 pitch, 1 yaw, 2 roll
    float degrees;
    Vector3D right, up, forward;
  };
  const Case cases[] = {
      {1, 90, V(0, 1, 0), V(0, 0, 1), V(-1, 0, 0)},
      {1, -90, V(0, -1, 0), V(0, 0, 1), V(1, 0, 0)},
      {0, 90, V(1, 0, 0), V(0, -1, 0), V(0, 0, 1)},
      {2, 90, V(0, 0, -1), V(1, 0, 0), V(0, 1, 0)},
  };
  for (const Case& c : cases) {
    StartCamera camera;
    if (c.which == 0) camera.Pitch(c.degrees);
    if (c.which == 1) camera.Yaw(c.degrees);
    if (c.which == 2) camera.Roll(c.degrees);
    Vector3D r, u, f;
    camera.GetAxes(r, u, f);
    ExpectNear(r, c.right.x, c.right.y, c.right.z, 1e-6f);
    ExpectNear(u, c.up.x, c.up.y, c.up.z, 1e-6f);
    ExpectNear(f, c.forward.x, c.forward.y, c.forward.z, 1e-6f);
  }

  // Rotations do not commute, so the turns are undone in reverse order.
  StartCamera camera;
  camera.Yaw(17);
  camera.Pitch(33.3f);
  camera.Pitch(-33.3f);
  camera.Yaw(-17);
  Vector3D r, u, f;
  camera.GetAxes(r, u, f);
  ExpectNear(r, 1, 0, 0, 1e-6f);
  ExpectNear(u, 0, 0, 1, 1e-6f);
  ExpectNear(f, 0, 1, 0, 1e-6f);
}

}  // namespace
}  // namespace gyrovue
