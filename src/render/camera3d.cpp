#include "render/camera3d.h"

#include <cmath>

namespace gyrovue::render {

Camera3D::Camera3D(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
                   const Vertex3D& position, float near, float halfWidth, float halfHeight)
    : Right(right),
      Up(up),
      Forward(forward),
      Position(position),
      Near(near),
      HalfWidth(halfWidth),
      HalfHeight(halfHeight) {}

void Camera3D::ProjectPoint(Vertex3D& p, std::uint8_t* code) {
  Vector3D d;
  Difference(p, Position, d);
  p.x = Dot(d, Right);
  p.y = Dot(d, Up);
  p.z = Dot(d, Forward);
  p.z += Near;
  p.x = p.x * Near / HalfWidth;
  p.y = p.y * Near / HalfHeight;
  if (code != nullptr) ComputeOutcode(p, *code);
  if (p.z > 0) Project(p);
}

std::uint8_t Camera3D::ComputeOutcode(const Vertex3D& p, std::uint8_t& code) {
  // Every comparison with NaN is false, which would read as inside the frustum.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    code = kOutAll;
    return code;
  }
  std::uint8_t c = 0;
  if (p.x < -p.z) c |= kOutLeft;
  if (p.x > p.z) c |= kOutRight;
  if (p.y > p.z) c |= kOutAbove;
  if (p.y < -p.z) c |= kOutBelow;
  if (p.z < Near) c |= kOutNear;
  code = c;
  return code;
}

void Camera3D::WorldToView(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  View.Reset();
  View.Translate(SetXYZ(offset, -Position.x, -Position.y, -Position.z));
  View.AlignToAxes(Right, Up, Forward);
  View.Apply(points, count, mask);
}

void Camera3D::ViewToWorld(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  View.Reset();
  View.PlaceOnAxes(Right, Up, Forward);
  View.Translate(SetXYZ(offset, Position.x, Position.y, Position.z));
  View.Apply(points, count, mask);
}

void Camera3D::VectorsWorldToView(Vector3D* vectors, int count, const std::uint8_t* mask) {
  View.Reset();
  View.AlignToAxes(Right, Up, Forward);
  View.Apply(vectors, count, mask);
}

void Camera3D::VectorsViewToWorld(Vector3D* vectors, int count, const std::uint8_t* mask) {
  View.Reset();
  View.PlaceOnAxes(Right, Up, Forward);
  View.Apply(vectors, count, mask);
}

void Camera3D::ViewToClip(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  View.Reset();
  View.Translate(SetXYZ(offset, 0, 0, Near));
  View.Scale(Near / HalfWidth, Near / HalfHeight, 1, nullptr);
  View.Apply(points, count, mask);
}

void Camera3D::ClipToView(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  View.Reset();
  View.Scale(HalfWidth / Near, HalfHeight / Near, 1, nullptr);
  View.Translate(SetXYZ(offset, 0, 0, -Near));
  View.Apply(points, count, mask);
}

void Camera3D::VectorsClipToView(Vector3D* vectors, int count, const std::uint8_t* mask) {
  View.Reset();
  View.Scale(HalfWidth / Near, HalfHeight / Near, 1, nullptr);
  View.Apply(vectors, count, mask);
}

void Camera3D::Project(Vertex3D&) {}

void Camera3D::Unproject(Vertex3D&) {}

void Camera3D::SetPosition(const Vertex3D& p) {
  Position = p;
}

void Camera3D::MoveAlongAxes(const float amounts[3]) {
  const Vector3D* axes[3] = {&Right, &Up, &Forward};
  for (int i = 0; i < 3; ++i) {
    Vector3D d = *axes[i];
    SetVectorLength(d, amounts[i]);
    Sum(Position, d, Position);
  }
}

void Camera3D::Turn(const Vector3D& axis, float degrees, Vector3D& first, Vector3D& second) {
  View.Reset();
  View.Rotate(axis, degrees, nullptr);
  View.Apply(&first, 1, nullptr);
  View.Apply(&second, 1, nullptr);
}

void Camera3D::Pitch(float degrees) {
  Turn(Right, degrees, Up, Forward);
}

void Camera3D::Yaw(float degrees) {
  Turn(Up, degrees, Right, Forward);
}

void Camera3D::Roll(float degrees) {
  Turn(Forward, degrees, Right, Up);
}

void Camera3D::SetViewWindow(float near, float halfWidth, float halfHeight) {
  Near = near;
  HalfWidth = halfWidth;
  HalfHeight = halfHeight;
}

void Camera3D::GetAxes(Vector3D& right, Vector3D& up, Vector3D& forward) {
  right = Right;
  up = Up;
  forward = Forward;
}

void Camera3D::GetPosition(Vertex3D& out) {
  out = Position;
}

void Camera3D::GetEyePosition(Vertex3D& out) {
  Vector3D back;
  SetXYZ(back, 0, 0, -Near);
  VectorsClipToView(&back, 1, nullptr);
  VectorsViewToWorld(&back, 1, nullptr);
  Vertex3D eye;
  Sum(Position, back, eye);
  out = eye;
}

}  // namespace gyrovue::render
