#include "app/picking.h"

#include "foundation/geometry_values.h"

namespace gyrovue::app {
namespace {

bool Holds(const imaging::ImageRecord& record, int x, int y) {
  if (!record.drawn || !record.rectangle) return false;
  const Vertex3D* c = record.rectangle->screenCorners;
  // Corners behind the viewer stay in clip space, where comparing them with pixels means
  // nothing; so do corners the projection could not place.
  for (int i = 0; i < 4; ++i) {
    if (!IsFinite(c[i]) || !(c[i].z > 0.0f)) return false;
  }
  const float fx = static_cast<float>(x);
  const float fy = static_cast<float>(y);
  return c[0].x < fx && fx < c[2].x && c[0].y < fy && fy < c[1].y;
}

}  // namespace

imaging::ImageId PickRectangle(const imaging::PixmapStore* store, int x, int y) {
  if (!store) return 0;
  for (imaging::ImageId id = 1; id <= store->Capacity(); ++id) {
    if (!store->IsValidID(id)) continue;
    if (Holds(*store->Record(id), x, y)) return id;
  }
  return 0;
}

bool StillPicked(const imaging::PixmapStore* store, imaging::ImageId id, int x, int y) {
  return store && store->IsValidID(id) && Holds(*store->Record(id), x, y);
}

}  // namespace gyrovue::app
