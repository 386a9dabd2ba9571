/*
 * Keeps one vector per image ID beside the base store's records and scores an image by the dot
 * product of its vector with the view direction. Both are scaled to length 1 when set, so only the
 * angle between them counts. A stored zero vector means that no direction has been set yet.
 */
#include "imaging/pixmap/directed_pixmap_store.h"

#include <cmath>

#include "foundation/allocation.h"

namespace gyrovue::imaging {
namespace {

// Scales v to length 1; the zero vector becomes (1, 0, 0).
void SetUnitLength(Vector3D* v) {
  const float length = std::sqrt(v->x * v->x + v->y * v->y + v->z * v->z);
  if (length != 0) {
    v->x = v->x * 1.0f / length;
    v->y = v->y * 1.0f / length;
    v->z = v->z * 1.0f / length;
  } else {
    *v = Vector3D{1, 0, 0};
  }
}

float DotProduct(const Vector3D& a, const Vector3D& b) {
  return a.x * b.x + a.y * b.y + a.z * b.z;
}

}  // namespace

DirectedPixmapStore::DirectedPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager)
    : PixmapStore(capacity, memoryManager) {
  MakeDirections();
}

DirectedPixmapStore::DirectedPixmapStore(std::uint32_t capacity, ListMemoryManager& memoryManager,
                                         FileSource& files)
    : PixmapStore(capacity, memoryManager, files) {
  MakeDirections();
}

void DirectedPixmapStore::MakeDirections() {
  if (!valid_) return;
  // IDs start at 1, so the extra entry lets an ID index the array directly.
  directions_.reset(TryNewArray<Vector3D>(std::size_t{capacity_} + 1));
  valid_ = directions_ != nullptr;
}

ImageId DirectedPixmapStore::LoadFile(const char* fileName, const char* objectName,
                                      const Vertex3D* corners, ImageKind kind, bool unshared) {
  return LoadFileReleasable(fileName, objectName, corners, kind, unshared, true);
}

void DirectedPixmapStore::ReleaseAll() {
  EndAccess();
  for (ImageId id = 1; id <= capacity_; ++id) {
    const ImageRecord& r = RecordOf(id);
    // Only records that own their pixels are swapped out; a sharer's block goes with its owner.
    if (r.pixelOwner == 0 && r.flags.Has(ImageFlag::kReleasable) &&
        !r.flags.Has(ImageFlag::kReleased) && r.handle != 0) {
      Note(SwapOut(id));
    }
  }
}

bool DirectedPixmapStore::SetDirection(ImageId id, Vector3D direction, bool replace) {
  if (!IsValidID(id)) return false;
  Vector3D& stored = directions_[id];
  if (replace || (stored.x == 0 && stored.y == 0 && stored.z == 0)) {
    stored = direction;
  } else {
    // Scaled first, so that the length passed in carries no weight: (1, 0, 0) stored and (0, 2, 0)
    // given average to (0.5, 0.5, 0), stored as about (0.71, 0.71, 0). Exact opposites average to
    // zero and end as (1, 0, 0).
    SetUnitLength(&direction);
    stored = Vector3D{(stored.x + direction.x) / 2, (stored.y + direction.y) / 2,
                      (stored.z + direction.z) / 2};
  }
  SetUnitLength(&stored);
  return true;
}

void DirectedPixmapStore::SetViewDirection(Vector3D direction) {
  SetUnitLength(&direction);
  viewDirection_ = direction;
}

Vector3D DirectedPixmapStore::Direction(ImageId id) const {
  return id >= 1 && id <= capacity_ ? directions_[id] : Vector3D{};
}

float DirectedPixmapStore::Facing(ImageId id) const {
  if (!IsValidID(id)) return 0;
  const ImageId owner = OwnerOf(id);
  // Starts from the owner's score rather than 0, so a block whose records all face away keeps its
  // negative score.
  float most = DotProduct(directions_[owner], viewDirection_);
  for (ImageId s = RecordOf(owner).nextSharer; s != 0; s = RecordOf(s).nextSharer) {
    const float facing = DotProduct(directions_[s], viewDirection_);
    if (facing > most) most = facing;
  }
  return most;
}

}  // namespace gyrovue::imaging
