/*
 * Carries points and vectors between world, view and clip space by shifting by the position,
 * lining up with the three axes and scaling by the view window. The position lies on the window
 * plane, so view z of 0 becomes clip z of near, and the eye sits behind it by near. The array
 * conversions and the turns build their transform in the shared view_, so two of them must not run
 * at once on one camera. ProjectPoint takes a single point through the same steps without it.
 */
#include "render/camera3d.h"

#include <cmath>

namespace gyrovue::render {

Camera3D::Camera3D(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
                   const Vertex3D& position, float near, float halfWidth, float halfHeight)
    : right_(right),
      up_(up),
      forward_(forward),
      position_(position),
      near_(near),
      halfWidth_(halfWidth),
      halfHeight_(halfHeight) {}

void Camera3D::ProjectPoint(Vertex3D& p, std::uint8_t* code) {
  Vector3D d;
  Difference(p, position_, d);
  // With near 2 and halfWidth 4, a point 4 to the right in the window plane ends at x = 4 * 2 / 4
  // = 2 and z = 0 + 2 = 2, exactly on the right plane.
  p.x = Dot(d, right_);
  p.y = Dot(d, up_);
  p.z = Dot(d, forward_);
  p.z += near_;
  p.x = p.x * near_ / halfWidth_;
  p.y = p.y * near_ / halfHeight_;
  // The outcode must be taken before Project, which may replace the clip coordinates it compares.
  if (code != nullptr) ComputeOutcode(p, *code);
  if (p.z > 0) Project(p);
}

std::uint8_t Camera3D::ComputeOutcode(const Vertex3D& p, std::uint8_t& code) const {
  // Every comparison with NaN is false, which would read as inside the frustum.
  if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z)) {
    code = kOutAll;
    return code;
  }
  // The comparisons are strict, so a point on a plane counts as inside. With near 1, (3, 0, 2)
  // gets only kOutRight, while (0, 0, -1) behind the eye gets all five bits.
  std::uint8_t c = 0;
  if (p.x < -p.z) c |= kOutLeft;
  if (p.x > p.z) c |= kOutRight;
  if (p.y > p.z) c |= kOutAbove;
  if (p.y < -p.z) c |= kOutBelow;
  if (p.z < near_) c |= kOutNear;
  code = c;
  return code;
}

void Camera3D::WorldToView(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  view_.Reset();
  view_.Translate(SetXYZ(offset, -position_.x, -position_.y, -position_.z));
  view_.AlignToAxes(right_, up_, forward_);
  view_.Apply(points, count, mask);
}

void Camera3D::ViewToWorld(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  view_.Reset();
  view_.PlaceOnAxes(right_, up_, forward_);
  view_.Translate(SetXYZ(offset, position_.x, position_.y, position_.z));
  view_.Apply(points, count, mask);
}

void Camera3D::VectorsWorldToView(Vector3D* vectors, int count, const std::uint8_t* mask) {
  view_.Reset();
  view_.AlignToAxes(right_, up_, forward_);
  view_.Apply(vectors, count, mask);
}

void Camera3D::VectorsViewToWorld(Vector3D* vectors, int count, const std::uint8_t* mask) {
  view_.Reset();
  view_.PlaceOnAxes(right_, up_, forward_);
  view_.Apply(vectors, count, mask);
}

void Camera3D::ViewToClip(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  view_.Reset();
  view_.Translate(SetXYZ(offset, 0, 0, near_));
  view_.Scale(near_ / halfWidth_, near_ / halfHeight_, 1, nullptr);
  view_.Apply(points, count, mask);
}

void Camera3D::ClipToView(Vertex3D* points, int count, const std::uint8_t* mask) {
  Vector3D offset;
  view_.Reset();
  view_.Scale(halfWidth_ / near_, halfHeight_ / near_, 1, nullptr);
  view_.Translate(SetXYZ(offset, 0, 0, -near_));
  view_.Apply(points, count, mask);
}

// Directions have no place, so the shift by near that ClipToView makes is left out.
void Camera3D::VectorsClipToView(Vector3D* vectors, int count, const std::uint8_t* mask) {
  view_.Reset();
  view_.Scale(halfWidth_ / near_, halfHeight_ / near_, 1, nullptr);
  view_.Apply(vectors, count, mask);
}

void Camera3D::Project(Vertex3D&) const {}

void Camera3D::Unproject(Vertex3D&) const {}

// Chains the steps of WorldToView and ViewToClip in the caller's transform, leaving view_ alone.
// The placement goes in first because it must act before the camera's own steps.
void Camera3D::WorldToClipTransform(Transform3D& out, const Transform3D* placement) const {
  Vector3D offset;
  out.Reset();
  if (placement != nullptr) out.ComposeAfter(*placement);
  out.Translate(SetXYZ(offset, -position_.x, -position_.y, -position_.z));
  out.AlignToAxes(right_, up_, forward_);
  out.Translate(SetXYZ(offset, 0, 0, near_));
  out.Scale(near_ / halfWidth_, near_ / halfHeight_, 1, nullptr);
}

void Camera3D::SetPosition(const Vertex3D& p) {
  position_ = p;
}

void Camera3D::MoveAlongAxes(const float amounts[3]) {
  const Vector3D* axes[3] = {&right_, &up_, &forward_};
  for (int i = 0; i < 3; ++i) {
    // The length is set on a copy, so the stored axis keeps its own.
    Vector3D d = *axes[i];
    SetVectorLength(d, amounts[i]);
    Sum(position_, d, position_);
  }
}

// Both axes go through one rotation, which keeps the angle between them; the axis turned about
// stays as it is.
void Camera3D::Turn(const Vector3D& axis, float degrees, Vector3D& first, Vector3D& second) {
  view_.Reset();
  view_.Rotate(axis, degrees, nullptr);
  view_.Apply(&first, 1, nullptr);
  view_.Apply(&second, 1, nullptr);
}

void Camera3D::Pitch(float degrees) {
  Turn(right_, degrees, up_, forward_);
}

void Camera3D::Yaw(float degrees) {
  Turn(up_, degrees, right_, forward_);
}

void Camera3D::Roll(float degrees) {
  Turn(forward_, degrees, right_, up_);
}

// None of the three may be 0: ViewToClip divides by the half sizes and ClipToView by near.
void Camera3D::SetViewWindow(float near, float halfWidth, float halfHeight) {
  near_ = near;
  halfWidth_ = halfWidth;
  halfHeight_ = halfHeight;
}

void Camera3D::GetAxes(Vector3D& right, Vector3D& up, Vector3D& forward) const {
  right = right_;
  up = up_;
  forward = forward_;
}

void Camera3D::GetPosition(Vertex3D& out) const {
  out = position_;
}

void Camera3D::GetEyePosition(Vertex3D& out) {
  Vector3D back;
  // The offset has no x or y and z is scaled by 1, so it reaches view space unchanged before being
  // turned into the world.
  SetXYZ(back, 0, 0, -near_);
  VectorsClipToView(&back, 1, nullptr);
  VectorsViewToWorld(&back, 1, nullptr);
  Vertex3D eye;
  Sum(position_, back, eye);
  out = eye;
}

}  // namespace gyrovue::render
