// The root of every item that can be placed in a scene and drawn: a placement frame that moves with
// the item, the validity flag by which constructors report failure, and class identity by name.
#pragma once

#include "foundation/geometry_values.h"

namespace gyrovue {

namespace render {
class Projector;
}  // namespace render

class Transform3D;

class Object3D {
 public:
  Object3D() = default;
  virtual ~Object3D() = default;
  Object3D(const Object3D&) = delete;
  Object3D& operator=(const Object3D&) = delete;

  virtual int IsValid();
  // What the projector must have room for to draw this item.
  virtual void GetTotals(int& itemsTotal, int& verticesTotal, int& verticesPerItem,
                         int& colorBytesPerItem);
  // Submits the item to the projector, placed in the world by `placement` for this frame.
  virtual void Draw(render::Projector& projector, Transform3D& placement);
  virtual void ResetPlacement();
  // Moves the item for good. Leaves the point matrix selected.
  virtual void ApplyTransform(Transform3D& transform);
  virtual const char* ClassName();
  // Exact, case-sensitive; a derived class compares its own name, then asks its direct base.
  virtual int IsA(const char* name);

 protected:
  int valid_ = 1;
  Vertex3D position_;
  Vector3D axisX_{1, 0, 0};
  Vector3D axisY_{0, 1, 0};
  Vector3D axisZ_{0, 0, 1};
};

}  // namespace gyrovue
