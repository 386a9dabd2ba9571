#include "peer_view.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace gyrovue::peer {
namespace {

// The viewer turns degrees into radians with this value.
constexpr double kViewerPi = 3.14159;
constexpr float kFar = 1.0e6f;

float Dot(const Vec3& a, const Vec3& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Minus(const Vec3& a, const Vec3& b) {
  return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The viewer's clip space: visible where |x| <= z, |y| <= z and z >= Near.
struct ClipPoint {
  float x, y, z;
};

// The viewer's projector scale: pixels from the centre to the edge of its view window.
int ScaleOf(int side) {
  const int half = side / 2;
  return half - 1;
}

ClipPoint ToClip(const View& v, const Vec3& p) {
  const Vec3 d = Minus(p, v.position);
  const auto halfX = static_cast<float>(ScaleOf(v.width));
  const auto halfY = static_cast<float>(ScaleOf(v.height));
  return {Dot(d, v.right) * v.focal / halfX, Dot(d, v.up) * v.focal / halfY,
          Dot(d, v.forward) + kNear};
}

unsigned Outcode(const ClipPoint& c) {
  return (c.x < -c.z ? 1u : 0u) | (c.x > c.z ? 2u : 0u) | (c.y > c.z ? 4u : 0u) |
         (c.y < -c.z ? 8u : 0u) | (c.z < kNear ? 16u : 0u);
}

bool FacesViewer(const View& v, const Quad& q) {
  return std::any_of(q.corners.begin(), q.corners.end(), [&](const Corner& c) {
    return Dot(Minus(v.position, c.position), c.normal) >= 0;
  });
}

// The mean depth of what lies behind the window plane: an edge crossing the plane adds one
// sample at Near, corners in front of it add none.
float VisibleMean(const ClipPoint* c, int n) {
  // Summed in the viewer's order (corners 1, 2, ..., n - 1, 0), so that equal keys stay equal.
  float sum = 0;
  int samples = 0;
  float previous = c[0].z;
  for (int i = 1; i <= n; ++i) {
    const float z = c[i % n].z;
    if ((z < kNear) != (previous < kNear)) {
      sum += kNear;
      ++samples;
    }
    if (z >= kNear) {
      sum += z;
      ++samples;
    }
    previous = z;
  }
  return samples > 0 ? sum / static_cast<float>(samples) : 0.0f;
}

}  // namespace

View StartView(const Vec3& position, float heading, float fovDegrees, int width, int height) {
  View v;
  const double a = heading * kViewerPi / 180.0;
  v.position = position;
  v.right = {static_cast<float>(std::cos(a)), static_cast<float>(std::sin(a)), 0};
  v.up = {0, 0, 1};
  v.forward = {static_cast<float>(-std::sin(a)), static_cast<float>(std::cos(a)), 0};
  const double half = fovDegrees / 2.0 * kViewerPi / 180.0;
  v.focal = static_cast<float>(ScaleOf(width) / std::tan(half));
  v.width = width;
  v.height = height;
  return v;
}

void ModelView(const View& v, float m[16]) {
  const Vec3 eye = {v.position.x - kNear * v.forward.x, v.position.y - kNear * v.forward.y,
                    v.position.z - kNear * v.forward.z};
  const Vec3 back = {-v.forward.x, -v.forward.y, -v.forward.z};
  const Vec3 axes[3] = {v.right, v.up, back};
  for (int row = 0; row < 3; ++row) {
    const Vec3& a = axes[row];
    m[0 + row] = a.x;
    m[4 + row] = a.y;
    m[8 + row] = a.z;
    m[12 + row] = -Dot(a, eye);
  }
  m[3] = m[7] = m[11] = 0;
  m[15] = 1;
}

void Frustum(const View& v, float m[16]) {
  // The frame's centre pixel is the view's centre; the focal length sets the scale.
  const float n = kNear, f = kFar;
  std::fill(m, m + 16, 0.0f);
  m[0] = 2.0f * v.focal / static_cast<float>(v.width);
  m[5] = 2.0f * v.focal / static_cast<float>(v.height);
  m[10] = -(f + n) / (f - n);
  m[11] = -1;
  m[14] = -2.0f * f * n / (f - n);
}

void PainterOrder(const View& v, const std::vector<Quad>& quads, std::vector<int>* order,
                  std::vector<float>* keys) {
  order->clear();
  keys->assign(quads.size(), 0.0f);
  for (std::size_t i = 0; i < quads.size(); ++i) {
    const Quad& q = quads[i];
    if (!FacesViewer(v, q)) continue;
    ClipPoint c[4];
    unsigned common = ~0u;
    for (int k = 0; k < 4; ++k) {
      c[k] = ToClip(v, q.corners[static_cast<std::size_t>(k)].position);
      common &= Outcode(c[k]);
    }
    if (common != 0) continue;
    (*keys)[i] = VisibleMean(c, 4);
    order->push_back(static_cast<int>(i));
  }
  std::stable_sort(order->begin(), order->end(),
                   [keys](int a, int b) { return (*keys)[a] > (*keys)[b]; });
}

}  // namespace gyrovue::peer
