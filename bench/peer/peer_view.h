// The viewer's start view, rebuilt for GL: where the eye is, the frustum that gives the same
// pixels as the viewer's projector, and the painter's order the viewer draws in.
#pragma once

#include <vector>

#include "peer_scene.h"

namespace gyrovue::peer {

struct View {
  Vec3 position;  // the viewer's position: the centre of its view window
  Vec3 right, up, forward;
  float focal = 0;  // pixels
  int width = 0, height = 0;
};

inline constexpr float kNear = 10.0f;

// Standing at `position`, turned by `heading` degrees from +y about +z, with a horizontal field
// of view of `fovDegrees` over a frame `width` pixels wide.
View StartView(const Vec3& position, float heading, float fovDegrees, int width, int height);

// Column-major matrices for glLoadMatrixf: world to eye, and the frustum.
void ModelView(const View& view, float out[16]);
void Frustum(const View& view, float out[16]);

// Indices of the quads the viewer draws (facing its position, not wholly outside the view),
// farthest first by the viewer's depth key; equal keys keep file order.
void PainterOrder(const View& view, const std::vector<Quad>& quads, std::vector<int>* order,
                  std::vector<float>* keys);

}  // namespace gyrovue::peer
