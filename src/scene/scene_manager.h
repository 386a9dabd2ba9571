// The scene manager: the registered scene objects, which one holds the viewer, and the short queue
// of objects whose models are loaded. Only the object the viewer stands in is loaded; entering
// another object's range unloads the oldest loaded one when the queue is full.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "foundation/object3d.h"
#include "foundation/transform3d.h"
#include "render/scene_item.h"
#include "scene/object_placement.h"
#include "scene/range_grid.h"
#include "scene/scene_record.h"

namespace gyrovue::render {
class Camera3D;
class Projector;
}  // namespace gyrovue::render

namespace gyrovue::scene {

// What a load callback answers.
enum class LoadResult {
  kLoaded,
  kFailed,       // the model cannot be loaded: the record is dropped for good
  kOutOfMemory,  // worth another try once other objects are unloaded
};

// Fills the record's texture store and its tables and object from its model file. Whatever a
// failed load leaves in the record is destroyed by the scene manager.
using LoadObjectCallback = std::function<LoadResult(SceneRecord& record)>;

// More records than this are refused like a failed allocation: under overcommit a huge array
// would seem to succeed and the process would die when its pages are touched.
inline constexpr std::uint64_t kMaxSceneRecords = 1'000'000;

class SceneManager : public Object3D, public render::SceneItem {
 public:
  // Invalid when an allocation fails, when the queue capacity is 0 or when the capacity is above
  // kMaxSceneRecords. `transform` (not owned) is used for placing the drawn object; with none the
  // manager makes its own.
  SceneManager(std::uint32_t capacity, LoadObjectCallback loadObject, std::uint32_t queueCapacity,
               Transform3D* transform);
  ~SceneManager() override;

  // The totals of the object the viewer is in; this is where that object gets loaded when a view
  // was set. Zeros when the viewer is in no object.
  ItemTotals GetTotals() override;
  // Places the object the viewer is in (loading it when needed) and submits it to `projector`,
  // moved by `outer`; then projects the corners of its texture rectangles, for picking. Draws
  // nothing when the viewer is in no object.
  void Draw(render::Projector& projector, Transform3D& outer) override;
  const char* ClassName() override;
  bool IsA(const char* name) override;

  // The lowest free record number, or 0 when all are taken, the name cannot be copied or the
  // kind is that of a free record. Without a placement the record gets the default one.
  std::uint32_t RegisterObject(const char* name, RecordKind kind, const Vertex3D& position,
                               float rangeRadius, const models::ModelTableSizes& sizes,
                               const ObjectPlacement* placement);
  Object3D* ObjectOf(std::uint32_t i);
  const ObjectPlacement* PlacementOf(std::uint32_t i);
  imaging::JpegPixmapStore* TextureStoreOf(std::uint32_t i);
  // False when record i is not registered.
  bool SetObjectPosition(std::uint32_t i, const Vertex3D& position, float rangeRadius);
  bool GetObjectPosition(std::uint32_t i, Vertex3D& position, float& rangeRadius);
  // The record the viewer is in, without loading anything or changing the current record.
  std::uint32_t FindObjectAt(render::Camera3D& camera, Transform3D& transform);
  std::uint32_t CurrentIndex() const { return current_; }
  std::uint32_t RecordCapacity() const { return capacity_; }
  // The view GetTotals tracks. The transform is copied, so it may die before the next frame;
  // the camera must outlive the view or be taken back with ClearView.
  void SetView(render::Camera3D& camera, const Transform3D& transform);
  void ClearView();
  const char* NameOf(std::uint32_t i);
  bool IsLoaded(std::uint32_t i);
  // The record the viewer is in, loaded (loading it, and unloading others for room, when
  // needed); 0 when the viewer is in no object that can be loaded.
  std::uint32_t UpdateCurrent(render::Camera3D& camera, Transform3D& transform);
  // Destroys what is loaded for record i; the record stays registered. The loaded-object queue is
  // the caller's to keep right. False when i is out of range.
  bool Unload(std::uint32_t i);
  bool IsRegistered(std::uint32_t i);
  // Record i as registered; null when it is not.
  const SceneRecord* RecordOf(std::uint32_t i);

  // The transform the drawn object is placed with.
  Transform3D& PlacementTransform() { return *transform_; }

  // 1 when record i was the one drawn last and the rectangle of its image `id` lay wholly in
  // front of the viewer then, so that its screen corners are pixel positions; 0 otherwise (the
  // corners of a rectangle behind the viewer are not on the screen).
  int RectangleInView(std::uint32_t i, std::uint32_t id) const;

 protected:
  bool ViewerIsIn(std::uint32_t i, const Vertex3D& viewer, Transform3D& transform);
  std::uint32_t FirstRecordHolding(const Vertex3D& viewer, Transform3D& transform);
  // Unloads the oldest loaded record and drops it from the queue.
  void EvictOldest();
  void MoveToQueueEnd(std::uint32_t i);
  // Loads record i, evicting for room; false when it cannot be loaded.
  bool Load(std::uint32_t i);
  void FreeRecord(std::uint32_t i);

  std::uint32_t capacity_ = 0;
  std::uint32_t queueCapacity_ = 0;
  std::unique_ptr<SceneRecord[]> records_;
  std::unique_ptr<Transform3D> ownedTransform_;
  Transform3D* transform_ = nullptr;
  std::uint32_t current_ = 0;
  LoadObjectCallback loadObject_;
  render::Camera3D* viewCamera_ = nullptr;
  Transform3D viewTransform_;
  std::unique_ptr<std::uint32_t[]> loadedQueue_;
  std::uint32_t queueHead_ = 0;
  std::uint32_t queueLength_ = 0;
  // The record whose rectangles the last Draw projected, and per image of its store whether its
  // rectangle was in front of the viewer then.
  std::uint32_t drawnRecord_ = 0;
  std::unique_ptr<std::uint8_t[]> rectanglesInView_;
  std::uint32_t rectangleSlots_ = 0;

 private:
  // Every record below it is taken, so the lowest free one is found from here.
  std::uint32_t nextFree_ = 1;
  // The registered records' ranges, for the search of the one holding the viewer.
  RangeGrid ranges_;
};

}  // namespace gyrovue::scene
