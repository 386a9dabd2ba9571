// Drawing the object the viewer is in.
#include <cmath>
#include <cstring>

#include "foundation/allocation.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue::scene {
namespace {

// The camera's viewing direction in the object's own axes: what its texture store ranks images
// by when memory runs short.
Vector3D ViewDirectionInObject(render::Camera3D& camera, Transform3D& placement) {
  Vector3D right, up, forward;
  // The dot products in the return give the camera's forward vector along each object axis: if the
  // object's x axis turns to (0, 1, 0) and forward is (0, 1, 0), the x component is 1.
  camera.GetAxes(right, up, forward);
  Vector3D axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  placement.SelectMatrix(Transform3D::Matrix::kNormals);
  placement.Apply(axes, 3, nullptr);
  // The selection stays in the transform, which Draw goes on to use for the item, so points are
  // selected again.
  placement.SelectMatrix(Transform3D::Matrix::kPoints);
  return Vector3D{Dot(axes[0], forward), Dot(axes[1], forward), Dot(axes[2], forward)};
}

bool InFront(const Vertex3D& p) {
  // Testing z > 0 alone would let through an infinite depth, or an x or y that is not a number.
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && p.z > 0;
}

}  // namespace

void PlaceInWorld(const SceneRecord& record, Transform3D& t) {
  const ObjectPlacement& p = record.placement;
  t.Reset();
  t.Rotate(Vector3D{1, 0, 0}, p.ObjectRotateX, nullptr);
  t.Rotate(Vector3D{0, 1, 0}, p.ObjectRotateY, nullptr);
  t.Rotate(Vector3D{0, 0, 1}, p.ObjectRotateBias, nullptr);
  t.Scale(p.ObjectScaling, p.ObjectScaling, p.ObjectScaling, nullptr);
  // Moving comes last so that the position is not scaled: with a scaling of 2, an x of 100 stays
  // 100.
  t.Translate(Vector3D{record.position.x, record.position.y, record.position.z});
}

void SceneManager::Draw(render::Projector& projector, Transform3D& outer) {
  if (!valid_) return;
  const std::uint32_t i = UpdateCurrent(projector, outer);
  if (i == 0 || !records_[i].object) return;
  SceneRecord& record = records_[i];

  // The object is placed in the world, then moved with the whole scene.
  Transform3D& t = *transform_;
  PlaceInWorld(record, t);
  t.ComposeAfter(outer);

  imaging::JpegPixmapStore* store = record.textureStore.get();
  if (store != nullptr) {
    store->NextFrame();
    if (record.kind == RecordKind::kTexturedMesh)
      store->SetViewDirection(ViewDirectionInObject(projector, t));
  }

  // Only the items the renderer can draw are drawn; the object type itself knows no drawing.
  if (auto* item = dynamic_cast<render::SceneItem*>(record.object.get()); item != nullptr)
    item->Draw(projector, t);

  // No record answers RectangleInView until its flags are complete; without a store, or when the
  // array cannot be had, this stays 0.
  drawnRecord_ = 0;
  if (store == nullptr) return;
  // Ids start at 1, so a capacity of 8 needs 9 slots and slot 0 goes unused.
  const std::uint32_t slots = store->Capacity() + 1;
  if (rectangleSlots_ < slots) {
    rectanglesInView_.reset(TryNewArray<std::uint8_t>(slots));
    rectangleSlots_ = rectanglesInView_ ? slots : 0;
  }
  // The array only grows and is shared between records, so flags left by a larger store are
  // cleared too.
  if (rectanglesInView_) std::memset(rectanglesInView_.get(), 0, rectangleSlots_);
  t.SelectMatrix(Transform3D::Matrix::kPoints);
  for (imaging::ImageId id = 1; id < store->RectanglesBelow(); ++id) {
    imaging::ObjectRectangle* rectangle = store->Rectangle(id);
    if (rectangle == nullptr) continue;
    bool inView = true;
    for (int k = 0; k < 4; ++k) {
      Vertex3D& c = rectangle->screenCorners[k];
      // The corner is copied, then transformed in place, which leaves the object's own corners
      // unchanged for the next frame.
      c = rectangle->corners[k];
      t.Apply(&c, 1, nullptr);
      projector.ProjectPoint(c, nullptr);
      inView = inView && InFront(c);
    }
    if (id < rectangleSlots_) rectanglesInView_[id] = inView ? 1 : 0;
  }
  if (rectangleSlots_ >= slots) drawnRecord_ = i;
}

int SceneManager::RectangleInView(std::uint32_t i, std::uint32_t id) const {
  if (i == 0 || i != drawnRecord_ || id == 0 || id >= rectangleSlots_) return 0;
  const imaging::JpegPixmapStore* store = records_[i].textureStore.get();
  // The array may be longer than this store needs, so the id is also held to the store's capacity.
  if (store == nullptr || id > store->Capacity()) return 0;
  return rectanglesInView_[id];
}

}  // namespace gyrovue::scene
