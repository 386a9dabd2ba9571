// The viewer: where it stands and looks, the spaces between the world and the screen, frustum
// outcodes, and the turns and moves that navigation drives. The screen mapping itself belongs to
// the projector, which replaces Project and Unproject.
#pragma once

#include <cstdint>

#include "foundation/geometry_values.h"
#include "foundation/transform3d.h"

namespace gyrovue {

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
  virtual void ProjectPoint(Vertex3D& p, std::uint8_t* code);
  // A non-finite point is outside every plane.
  virtual std::uint8_t ComputeOutcode(const Vertex3D& p, std::uint8_t& code);
  virtual void WorldToView(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void ViewToWorld(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void VectorsWorldToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void VectorsViewToWorld(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void ViewToClip(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void ClipToView(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void VectorsClipToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void Project(Vertex3D& p);
  virtual void Unproject(Vertex3D& p);
  virtual void SetPosition(const Vertex3D& p);
  // Moves amounts[i] units along axis i, whatever the stored axis lengths.
  virtual void MoveAlongAxes(const float amounts[3]);
  virtual void Pitch(float degrees);
  virtual void Yaw(float degrees);
  virtual void Roll(float degrees);
  virtual void SetViewWindow(float near, float halfWidth, float halfHeight);
  virtual void GetAxes(Vector3D& right, Vector3D& up, Vector3D& forward);
  virtual void GetPosition(Vertex3D& out);
  virtual void GetEyePosition(Vertex3D& out);

 protected:
  // Turns the two other axes about `axis` (the lower-numbered one first).
  void Turn(const Vector3D& axis, float degrees, Vector3D& first, Vector3D& second);

  Vector3D Right;
  Vector3D Up;
  Vector3D Forward;
  Vertex3D Position;
  float Near;
  float HalfWidth;
  float HalfHeight;
  // Scratch: every operation that uses it resets it first.
  Transform3D View;
};

}  // namespace gyrovue
