// Walking into walls: with collision on, each step along the viewing direction is tested as one
// segment against the current place's polygons and ends where the eye would come closer than a
// margin to the plane of a polygon whose front faces it. A step of any length is one segment, so
// a long drag cannot jump through a wall; a polygon seen from behind never stops the visitor, so
// a visitor outside a place can still walk in.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/geometry_values.h"

namespace gyrovue::render {
class Camera3D;
}  // namespace gyrovue::render

namespace gyrovue::scene {
class SceneManager;
}  // namespace gyrovue::scene

namespace gyrovue::app {

// The eye keeps this many near distances from a wall, so the wall never reaches the window plane.
inline constexpr float kWallMarginInNears = 1.5f;

// A flat convex polygon of a place in world coordinates.
struct CollisionWall {
  std::array<Vertex3D, 4> corners{};
  int count = 0;
  // The unit normal of its front side and the plane's offset: Dot(normal, p) == offset on it.
  Vector3D normal{0, 0, 0};
  float offset = 0;
  // Without normals of its own the wall stops visitors from both sides.
  bool twoSided = false;
};

// Of the step from `eye` by `step`, the part (0 to 1) that keeps the eye at least `margin` from
// the plane of every wall whose front faces the visitor, wherever the eye is over the wall or
// within `margin` of its edges. Which side of a wall the visitor is on is the side of `side`, the
// view's position: turning leaves it in place, while the eye swings about it and may pass a
// wall's plane close by.
float AllowedStepFraction(const std::vector<CollisionWall>& walls, const Vertex3D& eye,
                          const Vertex3D& side, const Vector3D& step, float margin);

// The polygons of record `record` placed in the world as the scene draws them; empty when it is
// not loaded or holds no polygons.
std::vector<CollisionWall> PlacedWalls(scene::SceneManager& scene, std::uint32_t record);

// The walls of the place the viewer is in, read again only when the place changes.
class WallCollision {
 public:
  // The units of a step of `units` along `camera`'s view that may be taken in `record` of
  // `scene`; all of them without a scene or a place.
  float Limit(render::Camera3D& camera, float units, scene::SceneManager* scene,
              std::uint32_t record);
  // The scene went: what was read of it is forgotten.
  void Forget();

 private:
  const void* object_ = nullptr;
  std::uint32_t record_ = 0;
  std::vector<CollisionWall> walls_;
};

}  // namespace gyrovue::app
