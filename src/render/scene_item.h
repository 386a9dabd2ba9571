// What the scene draws: anything that submits itself to the projector for a frame. The meshes, the
// strokes and the scene manager implement it; the root object type knows nothing of drawing.
#pragma once

namespace gyrovue {
class Transform3D;
}  // namespace gyrovue

namespace gyrovue::render {

class Projector;

class SceneItem {
 public:
  // Submits the item to the projector, placed in the world by `placement` for this frame.
  virtual void Draw(Projector& projector, Transform3D& placement) = 0;

 protected:
  SceneItem() = default;
  ~SceneItem() = default;
  SceneItem(const SceneItem&) = default;
  SceneItem& operator=(const SceneItem&) = default;
};

}  // namespace gyrovue::render
