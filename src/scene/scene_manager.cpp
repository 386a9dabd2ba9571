/*
 * Keeps a fixed table of records and has a model loaded only once the viewer is in its range.
 * UpdateCurrent, called directly or through GetTotals when a view is set, finds the record holding
 * the viewer, runs the load callback if needed and remembers the record in current_. Loaded
 * records stand in a ring whose front is unloaded when the ring is full or the callback runs out
 * of memory. The range grid must mirror the registered records, so registering, moving and freeing
 * one each update it. Record numbers start at 1; 0 means none.
 */
#include "scene/scene_manager.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/camera3d.h"

namespace gyrovue::scene {

SceneManager::SceneManager(std::uint32_t capacity, LoadObjectCallback loadObject,
                           std::uint32_t queueCapacity, Transform3D* transform)
    : capacity_(capacity), queueCapacity_(queueCapacity), loadObject_(std::move(loadObject)) {
  if (!Object3D::IsValid()) return;
  // Cleared first and set again only at the end, so every early return below leaves the manager
  // invalid.
  valid_ = false;
  if (queueCapacity == 0 || capacity > kMaxSceneRecords) return;
  if (transform == nullptr) {
    ownedTransform_.reset(TryNew<Transform3D>());
    if (!ownedTransform_) return;
    transform = ownedTransform_.get();
  }
  this->transform_ = transform;
  loadedQueue_.reset(TryNewArray<std::uint32_t>(queueCapacity));
  if (!loadedQueue_) return;
  // One entry more than the capacity, because records are numbered from 1 and entry 0 stays
  // unused.
  records_.reset(TryNewArray<SceneRecord>(std::uint64_t{capacity} + 1));
  if (!records_) return;
  ranges_ = RangeGrid(capacity);
  if (!ranges_.IsValid()) return;
  valid_ = true;
}

SceneManager::~SceneManager() {
  if (records_) {
    for (std::uint32_t i = 1; i <= capacity_; ++i)
      Unload(i);
  }
}

ItemTotals SceneManager::GetTotals() {
  if (!valid_) return {};
  // With a view set, this query may load a model and unload others; without one it reports on
  // whichever record was current last.
  std::uint32_t i = viewCamera_ != nullptr ? UpdateCurrent(*viewCamera_, viewTransform_) : current_;
  if (i == 0 || !records_[i].object) return {};
  return records_[i].object->GetTotals();
}

// The class-name literal predates the class name: items and tests identify the manager by it.
const char* SceneManager::ClassName() {
  return "Gyrovista";
}

// The literal must match the one ClassName returns; any other name, null included, is left to the
// base class.
bool SceneManager::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "Gyrovista") == 0) return true;
  return Object3D::IsA(name);
}

std::uint32_t SceneManager::RegisterObject(const char* name, RecordKind kind,
                                           const Vertex3D& position, float rangeRadius,
                                           const models::ModelTableSizes& sizes,
                                           const ObjectPlacement* placement) {
  if (!valid_ || name == nullptr || kind == RecordKind::kFree) return 0;
  std::uint32_t i = nextFree_;
  // With 1 to 3 taken and 2 freed, the search starts at 2; the registration after that starts at
  // 3, finds it taken and ends at 4.
  while (i <= capacity_ && records_[i].kind != RecordKind::kFree)
    ++i;
  nextFree_ = i;
  if (i > capacity_) return 0;

  std::size_t length = std::strlen(name);
  // Copied before the record is touched, so a failed allocation leaves the record free.
  std::unique_ptr<char[]> copy(TryNewArray<char>(length + 1));
  if (!copy) return 0;
  std::memcpy(copy.get(), name, length + 1);

  SceneRecord& record = records_[i];
  Unload(i);
  record.kind = kind;
  record.name = std::move(copy);
  record.loaded = false;
  record.position = position;
  record.rangeRadius = rangeRadius;
  record.rangeRadiusSquared = rangeRadius * rangeRadius;
  record.sizes = sizes;
  record.placement = placement != nullptr ? *placement : ObjectPlacement{};
  ranges_.Place(i, position, record.rangeRadiusSquared);
  nextFree_ = i + 1;
  return i;
}

Object3D* SceneManager::ObjectOf(std::uint32_t i) {
  return IsLoaded(i) ? records_[i].object.get() : nullptr;
}

const ObjectPlacement* SceneManager::PlacementOf(std::uint32_t i) {
  return IsRegistered(i) ? &records_[i].placement : nullptr;
}

imaging::JpegPixmapStore* SceneManager::TextureStoreOf(std::uint32_t i) {
  return IsLoaded(i) ? records_[i].textureStore.get() : nullptr;
}

bool SceneManager::SetObjectPosition(std::uint32_t i, const Vertex3D& position, float rangeRadius) {
  if (!IsRegistered(i)) return false;
  records_[i].position = position;
  records_[i].rangeRadius = rangeRadius;
  records_[i].rangeRadiusSquared = rangeRadius * rangeRadius;
  // The grid files a range by its centre and radius, so a change to either has to be placed anew
  // or searches would look in the old cell.
  ranges_.Place(i, position, records_[i].rangeRadiusSquared);
  return true;
}

bool SceneManager::GetObjectPosition(std::uint32_t i, Vertex3D& position, float& rangeRadius) {
  if (!IsRegistered(i)) return false;
  position = records_[i].position;
  rangeRadius = records_[i].rangeRadius;
  return true;
}

// Only the centre is transformed, so a scaling in the transform does not widen the range. The
// boundary counts as inside: at radius 400, a squared distance of exactly 160000 passes.
bool SceneManager::ViewerIsIn(std::uint32_t i, const Vertex3D& viewer, Transform3D& transform) {
  Vertex3D centre = records_[i].position;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  transform.Apply(&centre, 1, nullptr);
  Vector3D d;
  Difference(viewer, centre, d);
  return Dot(d, d) <= records_[i].rangeRadiusSquared;
}

std::uint32_t SceneManager::FirstRecordHolding(const Vertex3D& viewer, Transform3D& transform) {
  const auto holds = [&](std::uint32_t i) {
    return records_[i].kind != RecordKind::kFree && ViewerIsIn(i, viewer, transform);
  };
  // The grid knows where the ranges lie untransformed; the frame cycle and the visibility limit
  // always pass the identity.
  if (transform.CurrentKind() == Transform3D::Kind::kIdentity)
    return ranges_.FirstHolding(viewer, holds);
  // Ascending order makes the lowest number win where ranges overlap, the same answer the grid
  // gives.
  for (std::uint32_t i = 1; i <= capacity_; ++i) {
    if (holds(i)) return i;
  }
  return 0;
}

std::uint32_t SceneManager::FindObjectAt(render::Camera3D& camera, Transform3D& transform) {
  if (!valid_) return 0;
  Vertex3D viewer;
  camera.GetPosition(viewer);
  // The current record goes first: a viewer in both 3 and 5 stays in 5 if that is current,
  // although a search would give 3.
  if (current_ != 0 && ViewerIsIn(current_, viewer, transform)) return current_;
  return FirstRecordHolding(viewer, transform);
}

void SceneManager::SetView(render::Camera3D& camera, const Transform3D& transform) {
  viewCamera_ = &camera;
  viewTransform_ = transform;
}

void SceneManager::ClearView() {
  viewCamera_ = nullptr;
}

const char* SceneManager::NameOf(std::uint32_t i) {
  return IsRegistered(i) ? records_[i].name.get() : nullptr;
}

bool SceneManager::IsLoaded(std::uint32_t i) {
  return IsRegistered(i) && records_[i].loaded;
}

// The queue must not be empty. The evicted record stays registered and can be loaded again later.
void SceneManager::EvictOldest() {
  Unload(loadedQueue_[queueHead_]);
  queueHead_ = (queueHead_ + 1) % queueCapacity_;
  --queueLength_;
}

// Turns a queue of 4, 7, 9 into 7, 9, 4 for record 4, so eviction follows the latest entry into a
// range, not the time of loading. A record not in the queue changes nothing.
void SceneManager::MoveToQueueEnd(std::uint32_t i) {
  std::uint32_t at = 0;
  while (at < queueLength_ && loadedQueue_[(queueHead_ + at) % queueCapacity_] != i)
    ++at;
  if (at == queueLength_) return;
  for (; at + 1 < queueLength_; ++at) {
    loadedQueue_[(queueHead_ + at) % queueCapacity_] =
        loadedQueue_[(queueHead_ + at + 1) % queueCapacity_];
  }
  loadedQueue_[(queueHead_ + queueLength_ - 1) % queueCapacity_] = i;
}

bool SceneManager::Load(std::uint32_t i) {
  while (queueLength_ >= queueCapacity_)
    EvictOldest();
  LoadResult r = loadObject_ ? loadObject_(records_[i]) : LoadResult::kFailed;
  // Each retry costs one loaded record, so the loop ends: with two others queued, the callback
  // runs at most three times.
  while (r == LoadResult::kOutOfMemory) {
    // Discard what the failed attempt made before trying again with more room.
    Unload(i);
    if (queueLength_ == 0) {
      r = LoadResult::kFailed;
      break;
    }
    EvictOldest();
    r = loadObject_(records_[i]);
  }
  if (r == LoadResult::kFailed) return false;
  // Set here too, so that the queue and the loaded flags agree whatever the callback did.
  records_[i].loaded = true;
  loadedQueue_[(queueHead_ + queueLength_) % queueCapacity_] = i;
  ++queueLength_;
  return true;
}

void SceneManager::FreeRecord(std::uint32_t i) {
  Unload(i);
  records_[i].kind = RecordKind::kFree;
  records_[i].name.reset();
  ranges_.Remove(i);
  // Keeps every record below nextFree_ taken, which RegisterObject relies on to find the lowest
  // free one.
  nextFree_ = std::min(nextFree_, i);
}

std::uint32_t SceneManager::UpdateCurrent(render::Camera3D& camera, Transform3D& transform) {
  if (!valid_) return 0;
  Vertex3D viewer;
  camera.GetPosition(viewer);
  std::uint32_t i = 0;
  if (current_ != 0 && ViewerIsIn(current_, viewer, transform)) {
    if (IsLoaded(current_)) return current_;
    // Unloaded from outside while the viewer stayed in it: it keeps its priority.
    i = current_;
  }
  current_ = 0;
  // Each failed pass frees one record, so the loop ends with a loaded record or with none left
  // that holds the viewer.
  for (;;) {
    if (i == 0) i = FirstRecordHolding(viewer, transform);
    if (i == 0) return 0;
    current_ = i;
    if (IsLoaded(i)) {
      MoveToQueueEnd(i);
      return i;
    }
    if (Load(i)) return i;
    // The model cannot be loaded: drop the object for good and let another range take over.
    FreeRecord(i);
    current_ = 0;
    i = 0;
  }
}

bool SceneManager::Unload(std::uint32_t i) {
  if (!records_ || i < 1 || i > capacity_) return false;
  SceneRecord& record = records_[i];
  // The rectangles of the last drawing belong to the texture store destroyed below.
  if (i == drawnRecord_) drawnRecord_ = 0;
  record.loaded = false;
  record.object.reset();
  // The pair table refers to the two others, so it goes first.
  record.pairs.reset();
  record.vertices.reset();
  record.normals.reset();
  record.textureStore.reset();
  return true;
}

bool SceneManager::IsRegistered(std::uint32_t i) {
  return records_ && i >= 1 && i <= capacity_ && records_[i].kind != RecordKind::kFree;
}

// Points into the table itself, so once the record is freed and registered again the same pointer
// shows the new object.
const SceneRecord* SceneManager::RecordOf(std::uint32_t i) {
  return IsRegistered(i) ? &records_[i] : nullptr;
}

}  // namespace gyrovue::scene
