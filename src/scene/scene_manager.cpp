#include "scene/scene_manager.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/camera3d.h"

namespace gyrovue::scene {

SceneManager::SceneManager(std::uint32_t capacity, LoadObjectCallback loadObject,
                           std::uint32_t queueCapacity, Transform3D* transform)
    : capacity(capacity), queueCapacity(queueCapacity), loadObject(std::move(loadObject)) {
  if (!Object3D::IsValid()) return;
  valid = 0;
  if (queueCapacity == 0 || capacity > kMaxSceneRecords) return;
  if (transform == nullptr) {
    ownedTransform.reset(TryNew<Transform3D>());
    if (!ownedTransform) return;
    transform = ownedTransform.get();
  }
  this->transform = transform;
  loadedQueue.reset(TryNewArray<std::uint32_t>(queueCapacity));
  if (!loadedQueue) return;
  records.reset(TryNewArray<SceneRecord>(std::uint64_t{capacity} + 1));
  if (!records) return;
  valid = 1;
}

SceneManager::~SceneManager() {
  if (records) {
    for (std::uint32_t i = 1; i <= capacity; ++i)
      Unload(i);
  }
}

void SceneManager::GetTotals(int& AItemsTotal, int& AVerticesTotal, int& AVerticesPerItem,
                             int& AColorBytesPerItem) {
  AItemsTotal = AVerticesTotal = AVerticesPerItem = AColorBytesPerItem = 0;
  if (!valid) return;
  std::uint32_t i = viewCamera != nullptr ? UpdateCurrent(*viewCamera, viewTransform) : current;
  if (i == 0 || !records[i].object) return;
  records[i].object->GetTotals(AItemsTotal, AVerticesTotal, AVerticesPerItem, AColorBytesPerItem);
}

// The class-name literal predates the class name: items and tests identify the manager by it.
const char* SceneManager::ClassName() {
  return "Gyrovista";
}

int SceneManager::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "Gyrovista") == 0) return 1;
  return Object3D::IsA(name);
}

std::uint32_t SceneManager::RegisterObject(const char* name, int kind, const Vertex3D& position,
                                           float rangeRadius, int VerticesTotal, int NormalsTotal,
                                           int PairsTotal, int ItemsTotal,
                                           const ObjectPlacement* placement) {
  if (!valid || name == nullptr || kind == kFreeRecord) return 0;
  std::uint32_t i = 1;
  while (i <= capacity && records[i].kind != kFreeRecord)
    ++i;
  if (i > capacity) return 0;

  std::size_t length = std::strlen(name);
  std::unique_ptr<char[]> copy(TryNewArray<char>(length + 1));
  if (!copy) return 0;
  std::memcpy(copy.get(), name, length + 1);

  SceneRecord& record = records[i];
  Unload(i);
  record.kind = kind;
  record.name = std::move(copy);
  record.flags = 0;
  record.position = position;
  record.rangeRadius = rangeRadius;
  record.rangeRadiusSquared = rangeRadius * rangeRadius;
  record.VerticesTotal = VerticesTotal;
  record.NormalsTotal = NormalsTotal;
  record.PairsTotal = PairsTotal;
  record.ItemsTotal = ItemsTotal;
  record.placement = placement != nullptr ? *placement : ObjectPlacement{};
  return i;
}

Object3D* SceneManager::ObjectOf(std::uint32_t i) {
  return IsLoaded(i) ? records[i].object.get() : nullptr;
}

const ObjectPlacement* SceneManager::PlacementOf(std::uint32_t i) {
  return IsRegistered(i) ? &records[i].placement : nullptr;
}

imaging::JpegPixmapStore* SceneManager::TextureStoreOf(std::uint32_t i) {
  return IsLoaded(i) ? records[i].textureStore.get() : nullptr;
}

int SceneManager::SetObjectPosition(std::uint32_t i, const Vertex3D& position, float rangeRadius) {
  if (!IsRegistered(i)) return 0;
  records[i].position = position;
  records[i].rangeRadius = rangeRadius;
  records[i].rangeRadiusSquared = rangeRadius * rangeRadius;
  return 1;
}

int SceneManager::GetObjectPosition(std::uint32_t i, Vertex3D& position, float& rangeRadius) {
  if (!IsRegistered(i)) return 0;
  position = records[i].position;
  rangeRadius = records[i].rangeRadius;
  return 1;
}

bool SceneManager::ViewerIsIn(std::uint32_t i, const Vertex3D& viewer, Transform3D& transform) {
  Vertex3D centre = records[i].position;
  transform.SelectMatrix(0);
  transform.Apply(&centre, 1, nullptr);
  Vector3D d;
  Difference(viewer, centre, d);
  return Dot(d, d) <= records[i].rangeRadiusSquared;
}

std::uint32_t SceneManager::FirstRecordHolding(const Vertex3D& viewer, Transform3D& transform) {
  for (std::uint32_t i = 1; i <= capacity; ++i) {
    if (records[i].kind != kFreeRecord && ViewerIsIn(i, viewer, transform)) return i;
  }
  return 0;
}

std::uint32_t SceneManager::FindObjectAt(render::Camera3D& camera, Transform3D& transform) {
  if (!valid) return 0;
  Vertex3D viewer;
  camera.GetPosition(viewer);
  if (current != 0 && ViewerIsIn(current, viewer, transform)) return current;
  return FirstRecordHolding(viewer, transform);
}

void SceneManager::SetView(render::Camera3D& camera, const Transform3D& transform) {
  viewCamera = &camera;
  viewTransform = transform;
}

void SceneManager::ClearView() {
  viewCamera = nullptr;
}

const char* SceneManager::NameOf(std::uint32_t i) {
  return IsRegistered(i) ? records[i].name.get() : nullptr;
}

int SceneManager::IsLoaded(std::uint32_t i) {
  return IsRegistered(i) && (records[i].flags & kRecordLoaded) != 0 ? 1 : 0;
}

void SceneManager::EvictOldest() {
  Unload(loadedQueue[queueHead]);
  queueHead = (queueHead + 1) % queueCapacity;
  --queueLength;
}

void SceneManager::MoveToQueueEnd(std::uint32_t i) {
  std::uint32_t at = 0;
  while (at < queueLength && loadedQueue[(queueHead + at) % queueCapacity] != i)
    ++at;
  if (at == queueLength) return;
  for (; at + 1 < queueLength; ++at) {
    loadedQueue[(queueHead + at) % queueCapacity] =
        loadedQueue[(queueHead + at + 1) % queueCapacity];
  }
  loadedQueue[(queueHead + queueLength - 1) % queueCapacity] = i;
}

bool SceneManager::Load(std::uint32_t i) {
  while (queueLength >= queueCapacity)
    EvictOldest();
  int r = loadObject ? loadObject(records[i]) : kLoadFailed;
  while (r == kLoadOutOfMemory) {
    // Discard what the failed attempt made before trying again with more room.
    Unload(i);
    if (queueLength == 0) {
      r = kLoadFailed;
      break;
    }
    EvictOldest();
    r = loadObject(records[i]);
  }
  if (r == kLoadFailed) return false;
  // Set here too, so that the queue and the loaded bits agree whatever the callback did.
  records[i].flags |= kRecordLoaded;
  loadedQueue[(queueHead + queueLength) % queueCapacity] = i;
  ++queueLength;
  return true;
}

void SceneManager::FreeRecord(std::uint32_t i) {
  Unload(i);
  records[i].kind = kFreeRecord;
  records[i].name.reset();
}

std::uint32_t SceneManager::UpdateCurrent(render::Camera3D& camera, Transform3D& transform) {
  if (!valid) return 0;
  Vertex3D viewer;
  camera.GetPosition(viewer);
  std::uint32_t i = 0;
  if (current != 0 && ViewerIsIn(current, viewer, transform)) {
    if (IsLoaded(current)) return current;
    // Unloaded from outside while the viewer stayed in it: it keeps its priority.
    i = current;
  }
  current = 0;
  for (;;) {
    if (i == 0) i = FirstRecordHolding(viewer, transform);
    if (i == 0) return 0;
    current = i;
    if (IsLoaded(i)) {
      MoveToQueueEnd(i);
      return i;
    }
    if (Load(i)) return i;
    // The model cannot be loaded: drop the object for good and let another range take over.
    FreeRecord(i);
    current = 0;
    i = 0;
  }
}

int SceneManager::Unload(std::uint32_t i) {
  if (!records || i < 1 || i > capacity) return 0;
  SceneRecord& record = records[i];
  if (i == drawnRecord) drawnRecord = 0;
  record.flags &= ~kRecordLoaded;
  record.object.reset();
  // The pair table refers to the two others, so it goes first.
  record.pairs.reset();
  record.vertices.reset();
  record.normals.reset();
  record.textureStore.reset();
  return 1;
}

int SceneManager::IsRegistered(std::uint32_t i) {
  return records && i >= 1 && i <= capacity && records[i].kind != kFreeRecord ? 1 : 0;
}

const SceneRecord* SceneManager::RecordOf(std::uint32_t i) {
  return IsRegistered(i) ? &records[i] : nullptr;
}

}  // namespace gyrovue::scene
