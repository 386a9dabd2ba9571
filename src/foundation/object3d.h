// The root of every item that can be placed in a scene: a placement frame that moves with the item,
// the room it needs in a frame, the validity flag by which constructors report failure, and class
// identity by name. Drawing is the renderer's business (render::SceneItem).
#pragma once

#include "foundation/geometry_values.h"

namespace gyrovue {

class Transform3D;

// What the projector must have room for to draw an item: polygons, vertices, index entries per
// polygon and attribute bytes per polygon.
struct ItemTotals {
  int items = 0;
  int vertices = 0;
  int verticesPerItem = 0;
  int colorBytesPerItem = 0;
  friend bool operator==(const ItemTotals&, const ItemTotals&) = default;
};

class Object3D {
 public:
  Object3D() = default;
  virtual ~Object3D() = default;
  Object3D(const Object3D&) = delete;
  Object3D& operator=(const Object3D&) = delete;

  virtual bool IsValid();
  // What the projector must have room for to draw this item.
  virtual ItemTotals GetTotals();
  virtual void ResetPlacement();
  // Moves the item for good. Leaves the point matrix selected.
  virtual void ApplyTransform(Transform3D& transform);
  virtual const char* ClassName();
  // Exact, case-sensitive; a derived class compares its own name, then asks its direct base.
  virtual bool IsA(const char* name);

 protected:
  bool valid_ = true;
  Vertex3D position_;
  Vector3D axisX_{1, 0, 0};
  Vector3D axisY_{0, 1, 0};
  Vector3D axisZ_{0, 0, 1};
};

}  // namespace gyrovue
