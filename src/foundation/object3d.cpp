/*
 * Gives a scene item its default placement: a position and three axis vectors that reset to the
 * identity frame and then follow each transform applied to the item.
 */
#include "foundation/object3d.h"

#include <cstring>

#include "foundation/transform3d.h"

namespace gyrovue {

bool Object3D::IsValid() {
  return valid_;
}

ItemTotals Object3D::GetTotals() {
  return ItemTotals{1, 1, 1, 0};
}

void Object3D::ResetPlacement() {
  SetXYZ(position_, 0, 0, 0);
  SetXYZ(axisX_, 1, 0, 0);
  SetXYZ(axisY_, 0, 1, 0);
  SetXYZ(axisZ_, 0, 0, 1);
}

void Object3D::ApplyTransform(Transform3D& transform) {
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  transform.Apply(&position_, 1, nullptr);
  // Axes are directions, so they go through the normal matrix; Apply relies on the selection made
  // before it.
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  transform.Apply(&axisX_, 1, nullptr);
  transform.Apply(&axisY_, 1, nullptr);
  transform.Apply(&axisZ_, 1, nullptr);
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
}

const char* Object3D::ClassName() {
  return "Object3D";
}

bool Object3D::IsA(const char* name) {
  return name != nullptr && std::strcmp(name, "Object3D") == 0;
}

}  // namespace gyrovue
