/*
 * Keeps a bounded set of strokes whose points and directions live in tables owned by the creator,
 * and finds and relates the strokes by name. AddStroke fills entries from 1 upward, so index 0 can
 * mean "none" in lookups, lists and hash slots. NameStroke files a stroke in a hash of names, and
 * Relate puts an ordered pair into the lists of both strokes, with a second hash of pairs to
 * recognise repeats. When one of these three calls fails, the strokes stay as they were. Drawing
 * transforms the tables, reserves vertex room and drops the copies again.
 */
#include "geometry/strokes3d.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/projector.h"

namespace gyrovue::geometry {

namespace {

// Iterative, so that a stroke related a million times cannot exhaust the stack.
void FreeLinks(std::unique_ptr<StrokeLink>& list) {
  // Taking the list by move leaves the owner's pointer null. Each step releases `next` before the
  // old link is deleted, so a link dies with nothing behind it and no destructor nests.
  std::unique_ptr<StrokeLink> link = std::move(list);
  while (link != nullptr)
    link = std::move(link->next);
}

Vertex3D AsVertex(const Vector3D& v) {
  return Vertex3D{v.x, v.y, v.z};
}

// XOR and multiply per byte, wrapping modulo 2^32. The cast keeps the hash the same whether plain
// char is signed or not.
std::uint32_t HashName(const char* name) {
  std::uint32_t h = 2166136261u;
  for (; *name != 0; ++name)
    h = (h ^ static_cast<unsigned char>(*name)) * 16777619u;
  return h;
}

// The high half of a full 64-bit mix: the low bits of a product see only the low bits of the
// pair, which would put many pairs in one place.
std::uint32_t MixRelation(std::uint64_t key) {
  key = (key ^ (key >> 30)) * 0xBF58476D1CE4E5B9ull;
  key = (key ^ (key >> 27)) * 0x94D049BB133111EBull;
  return static_cast<std::uint32_t>((key ^ (key >> 31)) >> 32);
}

}  // namespace

// Both lists must be emptied here, because the implicit destruction of the members would recurse
// once per link.
Stroke::~Stroke() {
  FreeLinks(referenced);
  FreeLinks(dependents);
}

Strokes3D::Strokes3D(std::uint32_t capacity, VertexTable& vertices, VertexTable& normals,
                     imaging::PixmapStore* textureStore, int shadingFormat, int lastFlag,
                     std::unique_ptr<Transform3D> givenPlacement)
    : vertices_(&vertices),
      normals_(&normals),
      textureStore_(textureStore),
      shadingFormat_(shadingFormat),
      lastFlag_(lastFlag),
      placement_(std::move(givenPlacement)) {
  if (!valid_) return;
  // Lowered until everything is allocated: an early return then leaves an object that refuses
  // strokes, names and relations and draws nothing.
  valid_ = false;
  if (!placement_) {
    placement_.reset(TryNew<Transform3D>());
    if (!placement_) return;
  }
  if (capacity > kMaxStrokes) return;
  // One entry more than the capacity, since strokes are numbered from 1. The check against
  // kMaxStrokes comes first and bounds the size asked for.
  strokes_.reset(TryNewArray<Stroke>(std::size_t{capacity} + 1));
  if (!strokes_) return;
  this->capacity_ = capacity;
  valid_ = true;
}

Strokes3D::~Strokes3D() = default;

ItemTotals Strokes3D::GetTotals() {
  // count_ <= kMaxStrokes, so four times it fits an int.
  return ItemTotals{static_cast<int>(count_), static_cast<int>(4 * count_), 4, 12};
}

void Strokes3D::DropTransformedCopies() {
  vertices_->MakeTransformedCopy(nullptr);
  normals_->MakeTransformedCopy(nullptr);
}

void Strokes3D::Draw(render::Projector& projector, Transform3D& transform) {
  if (!valid_) return;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  const int verticesCopied = vertices_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  // The normals are copied only when the points were; if either copy fails, both are dropped and
  // no vertices are reserved.
  const int normalsCopied = verticesCopied ? normals_->MakeTransformedCopy(&transform) : 0;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  if (!verticesCopied || !normalsCopied) {
    DropTransformedCopies();
    return;
  }
  // The reserved vertices are left as they are: no record ever refers to them.
  std::uint32_t first = 0;
  projector.Polygons().ReserveVertices(4 * count_, first);
  DropTransformedCopies();
}

void Strokes3D::ResetPlacement() {
  Object3D::ResetPlacement();
  if (placement_) placement_->Reset();
}

// The tables belong to the creator, so whatever else uses them sees the moved points and normals
// too. Points and normals need different matrices, hence the switch between the two calls.
void Strokes3D::ApplyTransform(Transform3D& transform) {
  const Transform3D::Matrix selected = transform.SelectedMatrix();
  Object3D::ApplyTransform(transform);
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  vertices_->Transform(transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  normals_->Transform(transform);
  transform.SelectMatrix(selected);
}

const char* Strokes3D::ClassName() {
  return "Strokes3D";
}

bool Strokes3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "Strokes3D") == 0) return true;
  return Object3D::IsA(name);
}

std::uint32_t Strokes3D::AddStroke(const Vertex3D& start, const Vertex3D& end,
                                   const Vector3D& direction, bool exclusive) {
  if (!valid_ || count_ >= capacity_) return 0;
  const std::uint32_t startIndex = vertices_->AddVertex(start, exclusive);
  const std::uint32_t endIndex = startIndex ? vertices_->AddVertex(end, exclusive) : 0;
  const std::uint32_t directionIndex = endIndex ? normals_->AddVertex(AsVertex(direction), 1) : 0;
  // A failure at any of the three additions gives back the slots already taken, in reverse order,
  // and count_ has not moved, so the set is unchanged.
  if (directionIndex == 0) {
    if (endIndex) vertices_->ReleaseVertex(endIndex);
    if (startIndex) vertices_->ReleaseVertex(startIndex);
    return 0;
  }
  Stroke& stroke = strokes_[count_ + 1];
  stroke.start = startIndex;
  stroke.end = endIndex;
  stroke.direction = directionIndex;
  return ++count_;
}

bool Strokes3D::NameStroke(std::uint32_t index, const char* name) {
  if (!valid_ || index == 0 || index > count_ || name == nullptr) return false;
  const std::size_t length = std::strlen(name);
  std::unique_ptr<char[]> copy(TryNewArray<char>(length + 1));
  // Both allocations come before the old name is touched, so a failure keeps it. Copying first
  // also allows `name` to point into the stroke's present name.
  if (!copy || !MakeNameIndex()) return false;
  std::memcpy(copy.get(), name, length + 1);
  // Unlinking hashes the old name to find its bucket, so it must happen before that name is
  // replaced.
  if (strokes_[index].name) UnlinkName(index);
  strokes_[index].name = std::move(copy);
  LinkName(index);
  return true;
}

bool Strokes3D::MakeNameIndex() {
  if (nameBlock_) return true;
  // One block holds all four arrays. The bucket count is the power of two at or above the
  // capacity, so a mask can replace a division: capacity 5 gives 8 buckets and three arrays of 6,
  // 26 entries in all.
  std::uint32_t buckets = 1;
  while (buckets < capacity_)
    buckets <<= 1;
  const std::size_t slots = std::size_t{capacity_} + 1;
  nameBlock_ = TryMakeUniqueArray<std::uint32_t>(buckets + 3 * slots);
  if (!nameBlock_) return false;
  nameBuckets_ = nameBlock_.get();
  nameNext_ = nameBuckets_ + buckets;
  namePrev_ = nameNext_ + slots;
  bucketNext_ = namePrev_ + slots;
  nameBucketMask_ = buckets - 1;
  return true;
}

std::uint32_t& Strokes3D::BucketOf(const char* name) {
  return nameBuckets_[HashName(name) & nameBucketMask_];
}

// A bucket chains only the heads, one for each different name, so strokes that share a name cost
// one comparison together.
std::uint32_t Strokes3D::HeadOf(const char* name) {
  if (!nameBlock_) return 0;
  std::uint32_t head = BucketOf(name);
  while (head != 0 && std::strcmp(strokes_[head].name.get(), name) != 0)
    head = bucketNext_[head];
  return head;
}

// The stroke must already hold its name and be in no list. The head's namePrev_ points to the last
// stroke, which makes appending immediate.
void Strokes3D::LinkName(std::uint32_t index) {
  const char* name = strokes_[index].name.get();
  const std::uint32_t head = HeadOf(name);
  nameNext_[index] = 0;
  if (head == 0) {
    std::uint32_t& bucket = BucketOf(name);
    bucketNext_[index] = bucket;
    bucket = index;
    namePrev_[index] = index;
    return;
  }
  const std::uint32_t last = namePrev_[head];
  if (index > last) {
    // The reader names the stroke it has just added, the highest so far.
    nameNext_[last] = index;
    namePrev_[index] = last;
    namePrev_[head] = index;
    return;
  }
  // The new lowest index becomes the head, so it must take the old head's place in the bucket
  // chain as well as in the list.
  if (index < head) {
    std::uint32_t* link = &BucketOf(name);
    while (*link != head)
      link = &bucketNext_[*link];
    *link = index;
    bucketNext_[index] = bucketNext_[head];
    nameNext_[index] = head;
    namePrev_[index] = last;
    namePrev_[head] = index;
    return;
  }
  // Here head < index < last, so the walk stops before the end of the list. With 3 and 7 linked,
  // adding 5 stops at 3 and gives 3, 5, 7.
  std::uint32_t before = head;
  while (nameNext_[before] < index)
    before = nameNext_[before];
  nameNext_[index] = nameNext_[before];
  namePrev_[index] = before;
  namePrev_[nameNext_[index]] = index;
  nameNext_[before] = index;
}

void Strokes3D::UnlinkName(std::uint32_t index) {
  const char* name = strokes_[index].name.get();
  const std::uint32_t head = HeadOf(name);
  const std::uint32_t next = nameNext_[index];
  if (index != head) {
    const std::uint32_t before = namePrev_[index];
    nameNext_[before] = next;
    // Removing the last stroke has no successor to mend; the head's pointer to the last one moves
    // back instead.
    namePrev_[next != 0 ? next : head] = before;
    return;
  }
  std::uint32_t* link = &BucketOf(name);
  while (*link != index)
    link = &bucketNext_[*link];
  if (next == 0) {
    *link = bucketNext_[index];
    return;
  }
  *link = next;
  bucketNext_[next] = bucketNext_[index];
  // The new head inherits the pointer to the last stroke. From 3, 7 without 3, that leaves 7
  // pointing to itself, as a list of one should.
  namePrev_[next] = namePrev_[index];
}

std::uint32_t Strokes3D::FindStroke(const char* name) {
  if (!valid_ || name == nullptr) return 0;
  return HeadOf(name);
}

bool Strokes3D::RelateByName(const char* first, const char* second) {
  // An unknown or null name becomes index 0, which Relate refuses. A name shared by several
  // strokes stands for the lowest index.
  return Relate(FindStroke(first), FindStroke(second));
}

bool Strokes3D::RelationKnown(std::uint64_t key) const {
  if (relationSlotCount_ == 0) return false;
  const std::uint32_t mask = relationSlotCount_ - 1;
  // The probe ends because RoomForRelation keeps at least half the slots free. Key 0 can mark a
  // free slot since both halves of a real key are at least 1.
  for (auto e = MixRelation(key) & mask;; e = (e + 1) & mask) {
    if (relationSlots_[e] == key) return true;
    if (relationSlots_[e] == 0) return false;
  }
}

bool Strokes3D::RoomForRelation() {
  // At most half full after the next insertion: 16 slots take 8 relations, and the ninth doubles
  // them. kMaxRelations is reached with 2^21 slots, so doubling cannot overflow.
  if (2 * (std::uint64_t{relationCount_} + 1) <= relationSlotCount_) return true;
  const std::uint32_t slots = relationSlotCount_ == 0 ? 16 : 2 * relationSlotCount_;
  std::unique_ptr<std::uint64_t[]> grown = TryMakeUniqueArray<std::uint64_t>(slots);
  if (!grown) return false;
  std::swap(grown, relationSlots_);
  // The new size must be in place before the old keys are added again, since AddRelation takes its
  // mask from it. The count restarts at 0 because AddRelation counts each key anew.
  const std::uint32_t old = std::exchange(relationSlotCount_, slots);
  relationCount_ = 0;
  for (std::uint32_t e = 0; e < old; ++e) {
    if (grown[e] != 0) AddRelation(grown[e]);
  }
  return true;
}

void Strokes3D::AddRelation(std::uint64_t key) {
  const std::uint32_t mask = relationSlotCount_ - 1;
  auto e = MixRelation(key) & mask;
  while (relationSlots_[e] != 0)
    e = (e + 1) & mask;
  relationSlots_[e] = key;
  ++relationCount_;
}

bool Strokes3D::Relate(std::uint32_t first, std::uint32_t second) {
  if (!valid_ || first == 0 || first > count_ || second == 0 || second > count_) return false;
  // Nothing reads the lists but the relations they hold, so a pair related again is kept once.
  const std::uint64_t key = std::uint64_t{first} << 32 | second;
  // Asked before the limit is checked, so a known pair still succeeds when the table is full.
  // Order matters: (2, 3) and (3, 2) are different relations.
  if (RelationKnown(key)) return true;
  if (relationCount_ >= kMaxRelations || !RoomForRelation()) return false;
  std::unique_ptr<StrokeLink> dependent(TryNew<StrokeLink>());
  std::unique_ptr<StrokeLink> reference(TryNew<StrokeLink>());
  // Both links exist before either list changes, so a pair is never registered on one side only.
  if (!dependent || !reference) return false;
  dependent->stroke = second;
  dependent->next = std::move(strokes_[first].dependents);
  strokes_[first].dependents = std::move(dependent);
  reference->stroke = first;
  reference->next = std::move(strokes_[second].referenced);
  strokes_[second].referenced = std::move(reference);
  AddRelation(key);
  return true;
}

const Stroke* Strokes3D::StrokeAt(std::uint32_t index) const {
  if (!strokes_ || index == 0 || index > count_) return nullptr;
  return &strokes_[index];
}

}  // namespace gyrovue::geometry
