// The viewer: where it stands and looks, the spaces between the world and the screen, frustum
// outcodes, and the turns and moves that navigation drives. The screen mapping itself belongs to
// the projector, which replaces Project and Unproject.
#pragma once

#include <cstdint>

#include "foundation/geometry_values.h"
#include "foundation/transform3d.h"

namespace gyrovue::render {

// Outcode bits, computed in clip space with strict comparisons.
inline constexpr std::uint8_t kOutLeft = 0x01;   // x < -z
inline constexpr std::uint8_t kOutRight = 0x02;  // x > z
inline constexpr std::uint8_t kOutAbove = 0x04;  // y > z
inline constexpr std::uint8_t kOutBelow = 0x08;  // y < -z
inline constexpr std::uint8_t kOutNear = 0x10;   // z < near, in front of the window plane
inline constexpr std::uint8_t kOutAll = 0x1F;

class Camera3D {
 public:
  // The axes and the position are taken as given, not normalised.
  Camera3D(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
           const Vertex3D& position, float near, float halfWidth, float halfHeight);
  virtual ~Camera3D() = default;
  Camera3D(const Camera3D&) = delete;
  Camera3D& operator=(const Camera3D&) = delete;

  // World to clip space in place; projects to the screen when z > 0.
  void ProjectPoint(Vertex3D& p, std::uint8_t* code);
  // A non-finite point is outside every plane.
  std::uint8_t ComputeOutcode(const Vertex3D& p, std::uint8_t& code) const;
  void WorldToView(Vertex3D* points, int count, const std::uint8_t* mask);
  void ViewToWorld(Vertex3D* points, int count, const std::uint8_t* mask);
  void VectorsWorldToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  void VectorsViewToWorld(Vector3D* vectors, int count, const std::uint8_t* mask);
  void ViewToClip(Vertex3D* points, int count, const std::uint8_t* mask);
  void ClipToView(Vertex3D* points, int count, const std::uint8_t* mask);
  void VectorsClipToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  // Clip space to the screen and back; the camera itself leaves points in clip space.
  virtual void Project(Vertex3D& p) const;
  virtual void Unproject(Vertex3D& p) const;
  // Resets `out` to world to clip space, after `placement` when given.
  void WorldToClipTransform(Transform3D& out, const Transform3D* placement) const;
  void SetPosition(const Vertex3D& p);
  // Moves amounts[i] units along axis i, whatever the stored axis lengths. The moves and turns are
  // virtual so that navigation can be observed.
  virtual void MoveAlongAxes(const float amounts[3]);
  virtual void Pitch(float degrees);
  virtual void Yaw(float degrees);
  virtual void Roll(float degrees);
  void SetViewWindow(float near, float halfWidth, float halfHeight);
  void GetAxes(Vector3D& right, Vector3D& up, Vector3D& forward) const;
  void GetPosition(Vertex3D& out) const;
  void GetEyePosition(Vertex3D& out);

  float Near() const { return near_; }
  float HalfWidth() const { return halfWidth_; }
  float HalfHeight() const { return halfHeight_; }

 private:
  // Turns the two other axes about `axis` (the lower-numbered one first).
  void Turn(const Vector3D& axis, float degrees, Vector3D& first, Vector3D& second);

  Vector3D right_;
  Vector3D up_;
  Vector3D forward_;
  Vertex3D position_;
  float near_;
  float halfWidth_;
  float halfHeight_;
  // Scratch: every operation that uses it resets it first.
  Transform3D view_;
};

}  // namespace gyrovue::render
