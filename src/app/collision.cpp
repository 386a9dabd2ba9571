#include "app/collision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/transform3d.h"
#include "geometry/color_polygons3d.h"
#include "render/camera3d.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

// Corners of a polygon as the meshes keep them: at most this many are read.
constexpr std::uint32_t kMaxCorners = 4;

Vector3D Minus(const Vertex3D& a, const Vertex3D& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

Vertex3D Along(const Vertex3D& p, const Vector3D& v, float t) {
  return {p.x + v.x * t, p.y + v.y * t, p.z + v.z * t};
}

float Length(const Vector3D& v) {
  return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

float DistanceToSegment(const Vertex3D& p, const Vertex3D& a, const Vertex3D& b) {
  const Vector3D ab = Minus(b, a);
  const float length2 = Dot(ab, ab);
  const float t = length2 > 0 ? std::clamp(Dot(Minus(p, a), ab) / length2, 0.0f, 1.0f) : 0.0f;
  return Length(Minus(p, Along(a, ab, t)));
}

// Whether `p`, a point of the wall's plane, lies on the wall or within `margin` of its edges.
// The corners may turn either way about the normal.
bool Covers(const CollisionWall& wall, const Vertex3D& p, float margin) {
  bool left = false;
  bool right = false;
  float nearest = std::numeric_limits<float>::infinity();
  for (int i = 0; i < wall.count; ++i) {
    const Vertex3D& a = wall.corners[static_cast<std::size_t>(i)];
    const Vertex3D& b = wall.corners[static_cast<std::size_t>((i + 1) % wall.count)];
    Vector3D side;
    Cross(Minus(b, a), Minus(p, a), side);
    const float turn = Dot(side, wall.normal);
    left = left || turn > 0;
    right = right || turn < 0;
    nearest = std::min(nearest, DistanceToSegment(p, a, b));
  }
  return !(left && right) || nearest <= margin;
}

// Where on the step the eye would first come within `margin` of this wall's plane over the wall;
// 1 (the whole step) when it never does.
float StopOn(const CollisionWall& wall, const Vertex3D& eye, const Vertex3D& side,
             const Vector3D& step, float margin) {
  Vector3D n = wall.normal;
  float offset = wall.offset;
  if (Dot(n, side) - offset < 0) {
    // Behind the wall: only a wall without sides of its own stops the eye from there.
    if (!wall.twoSided) return 1.0f;
    n = {-n.x, -n.y, -n.z};
    offset = -offset;
  }
  // Below 0 when a turn close to the wall has swung the eye past its plane.
  const float start = Dot(n, eye) - offset;
  const float closing = -Dot(n, step);
  if (!(closing > 0)) return 1.0f;
  const float reach = std::max(0.0f, (start - margin) / closing);
  if (reach >= 1.0f) return 1.0f;
  // The eye is over the wall where it reaches the margin, or where it would cross or end.
  const float cross = std::clamp(start / closing, 0.0f, 1.0f);
  for (const float t : {reach, cross}) {
    const Vertex3D at = Along(eye, step, t);
    const float above = Dot(n, at) - offset;
    if (Covers(wall, Vertex3D{at.x - n.x * above, at.y - n.y * above, at.z - n.z * above}, margin))
      return reach;
  }
  return 1.0f;
}

// The wall of corners `p` with stored normals `normals`; false for one that fixes no plane.
bool MakeWall(const Vertex3D* p, const Vector3D* normals, int count, CollisionWall& wall) {
  // Newell's normal: sound for any flat polygon, whichever corners lie in a line.
  Vector3D n{0, 0, 0};
  Vector3D stored{0, 0, 0};
  for (int i = 0; i < count; ++i) {
    const Vertex3D& a = p[i];
    const Vertex3D& b = p[(i + 1) % count];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
    stored.x += normals[i].x;
    stored.y += normals[i].y;
    stored.z += normals[i].z;
  }
  const float length = Length(n);
  if (!(length > 0) || !std::isfinite(length)) return false;
  n = {n.x / length, n.y / length, n.z / length};
  const float facing = Dot(n, stored);
  // The corners' normals say which side is the front, whatever order the corners come in.
  if (facing < 0) n = {-n.x, -n.y, -n.z};
  wall.twoSided = !(std::fabs(facing) > 0);
  wall.count = count;
  for (int i = 0; i < count; ++i)
    wall.corners[static_cast<std::size_t>(i)] = p[i];
  wall.normal = n;
  wall.offset = Dot(n, p[0]);
  return true;
}

}  // namespace

float AllowedStepFraction(const std::vector<CollisionWall>& walls, const Vertex3D& eye,
                          const Vertex3D& side, const Vector3D& step, float margin) {
  float allowed = 1.0f;
  for (const CollisionWall& wall : walls)
    allowed = std::min(allowed, StopOn(wall, eye, side, step, margin));
  return allowed;
}

std::vector<CollisionWall> PlacedWalls(scene::SceneManager& scene, std::uint32_t record) {
  std::vector<CollisionWall> walls;
  const scene::SceneRecord* r = scene.RecordOf(record);
  if (r == nullptr || !r->loaded || !r->pairs) return walls;
  auto* mesh = dynamic_cast<geometry::ColorPolygons3D*>(r->object.get());
  if (mesh == nullptr) return walls;
  const std::uint32_t corners = std::min(mesh->VerticesPerPolygon(), kMaxCorners);
  if (mesh->ElementSize() < corners * sizeof(std::uint32_t)) return walls;
  Transform3D placement;
  scene::PlaceInWorld(*r, placement);
  walls.reserve(mesh->Count());
  std::uint32_t index = 0;
  for (void* slot = mesh->First(index); slot != nullptr; slot = mesh->Next(index)) {
    std::uint32_t pairs[kMaxCorners] = {};
    std::memcpy(pairs, slot, corners * sizeof(std::uint32_t));
    Vertex3D p[kMaxCorners];
    Vector3D n[kMaxCorners];
    int count = 0;
    for (std::uint32_t k = 0; k < corners && pairs[k] != 0; ++k) {
      if (r->pairs->GetPair(pairs[k], p[count], n[count])) ++count;
    }
    if (count < 3) continue;
    placement.SelectMatrix(Transform3D::Matrix::kPoints);
    placement.Apply(p, count, nullptr);
    placement.SelectMatrix(Transform3D::Matrix::kNormals);
    placement.Apply(n, count, nullptr);
    CollisionWall wall;
    if (MakeWall(p, n, count, wall)) walls.push_back(wall);
  }
  return walls;
}

float WallCollision::Limit(render::Camera3D& camera, float units, scene::SceneManager* scene,
                           std::uint32_t record) {
  if (scene == nullptr || record == 0 || units == 0) return units;
  const scene::SceneRecord* r = scene->RecordOf(record);
  const void* object = r != nullptr ? r->object.get() : nullptr;
  if (record != record_ || object != object_) {
    walls_ = PlacedWalls(*scene, record);
    record_ = record;
    object_ = object;
  }
  Vector3D right, up, forward;
  camera.GetAxes(right, up, forward);
  Vertex3D position, eye;
  camera.GetPosition(position);
  camera.GetEyePosition(eye);
  const float length = Length(forward);
  if (!(length > 0)) return units;
  const float scale = units / length;
  const Vector3D step{forward.x * scale, forward.y * scale, forward.z * scale};
  const float margin = kWallMarginInNears * Length(Minus(position, eye));
  return units * AllowedStepFraction(walls_, eye, position, step, margin);
}

void WallCollision::Forget() {
  object_ = nullptr;
  record_ = 0;
  walls_.clear();
}

}  // namespace gyrovue::app
