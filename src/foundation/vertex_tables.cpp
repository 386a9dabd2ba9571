/*
 * Keeps mesh vertices and normals in slot tables and ties them together through a table of index
 * pairs. VertexTable wraps the slot operations so that a change of the stored geometry marks the
 * cached centroid as stale, and Centroid recomputes it on demand. VertexNormalTable owns neither
 * of its two tables, which must outlive it. A reference on a pair goes with one on its vertex and
 * one on its normal, so AddPair and ReleasePair must be matched.
 */
#include "foundation/vertex_tables.h"

#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "foundation/transform3d.h"

namespace gyrovue {

VertexTable::VertexTable(std::uint64_t n) : SlotTable(n, sizeof(Vertex3D)) {}

void VertexTable::MarkAllUsed() {
  SlotTable::MarkAllUsed();
  centroidStale_ = true;
}

void VertexTable::Clear() {
  SlotTable::Clear();
  centroidStale_ = true;
}

std::uint32_t VertexTable::AddVertex(const Vertex3D& vertex, bool exclusive) {
  const std::uint32_t before = Count();
  const std::uint32_t i = Add(&vertex, exclusive);
  // Sharing an equal vertex leaves Count() and the mean unchanged, since Centroid counts a used
  // slot once however many references it has.
  if (i != 0 && Count() != before) centroidStale_ = true;
  return i;
}

SlotRelease VertexTable::ReleaseVertex(std::uint32_t index) {
  const SlotRelease result = Release(index);
  if (result == SlotRelease::kFreed) centroidStale_ = true;
  return result;
}

bool VertexTable::GetVertex(std::uint32_t index, Vertex3D& out) const {
  return Get(index, &out);
}

bool VertexTable::PutVertex(std::uint32_t index, const Vertex3D& vertex) {
  const bool result = Put(index, &vertex);
  if (result) centroidStale_ = true;
  return result;
}

void* VertexTable::CopyVertices(std::uint32_t& outCount, const std::uint8_t*& outUseMap,
                                void* buffer) const {
  if (transformedCopy_ == nullptr) return CopyElements(outCount, outUseMap, buffer);
  // The use map is the live one, while the transformed copy keeps the positions it had when
  // MakeTransformedCopy ran.
  outUseMap = UseMap();
  // Set before the allocation, so that a failure reports no elements.
  outCount = 0;
  const std::uint64_t bytes = std::uint64_t{Capacity()} * sizeof(Vertex3D);
  if (buffer == nullptr) {
    buffer = TryAllocate(bytes);
    if (buffer == nullptr) return nullptr;
  }
  if (bytes != 0) std::memcpy(buffer, transformedCopy_.get(), bytes);
  outCount = Capacity();
  return buffer;
}

void VertexTable::Transform(const Transform3D& transform) {
  // The writable Elements() makes the slot index rebuild before its next search, which moved
  // vertices require. The use map as mask keeps free slots untouched: their first bytes hold the
  // free-list link, not a coordinate.
  transform.Apply(static_cast<Vertex3D*>(Elements()), static_cast<int>(Capacity()), UseMap());
  centroidStale_ = true;
}

bool VertexTable::MakeTransformedCopy(const Transform3D* transform) {
  // Dropped first because CopyVertices prefers an existing copy: the new transform would otherwise
  // be applied on top of the old one.
  transformedCopy_.reset();
  if (transform == nullptr) return false;
  std::uint32_t copied = 0;
  const std::uint8_t* use = nullptr;
  AllocatedBlock<Vertex3D[]> copy(static_cast<Vertex3D*>(CopyVertices(copied, use, nullptr)));
  if (copy == nullptr) return false;
  transform->Apply(copy.get(), static_cast<int>(copied), use);
  transformedCopy_ = std::move(copy);
  return true;
}

std::uint32_t VertexTable::Centroid(Vertex3D& out) {
  // The inherited Add, Put and Release do not mark the centroid stale, so changes have to go
  // through the vertex methods of this class.
  if (!centroidStale_) {
    out = centroid_;
    return Count();
  }
  centroidStale_ = false;
  float sx = 0, sy = 0, sz = 0;
  std::uint32_t n = 0;
  const std::uint8_t* use = UseMap();
  for (std::uint32_t i = 1; i <= Capacity(); ++i) {
    // UseMap() starts at the entry of slot 1, hence i - 1, while Slot takes i itself.
    if (use[i - 1] == kFree) continue;
    Vertex3D v;
    std::memcpy(&v, Slot(i), sizeof v);
    sx += v.x;
    sy += v.y;
    sz += v.z;
    ++n;
  }
  if (n == 0)
    SetXYZ(centroid_, 0, 0, 0);
  else
    SetXYZ(centroid_, sx / static_cast<float>(n), sy / static_cast<float>(n),
           sz / static_cast<float>(n));
  out = centroid_;
  return n;
}

VertexNormalTable::VertexNormalTable(std::uint64_t n, VertexTable& vertexTable,
                                     VertexTable& normalTable)
    : SlotTable(n, sizeof(VertexNormalPair)), vertices_(&vertexTable), normals_(&normalTable) {}

// Does no checking: the caller must have ruled out 0 and indices above the capacity.
VertexNormalPair VertexNormalTable::PairAt(std::uint32_t pairIndex) const {
  VertexNormalPair pair;
  std::memcpy(&pair, Slot(pairIndex), sizeof pair);
  return pair;
}

std::uint32_t VertexNormalTable::AddPair(const Vertex3D& position, const Vector3D& normal,
                                         bool exclusive) {
  // Without `exclusive`, an equal corner gets the same vertex and normal indices, hence equal pair
  // bytes, and the pair is shared too. Adding one corner twice to empty tables leaves two
  // references on each of the three slots.
  const std::uint32_t vi = vertices_->AddVertex(position, exclusive);
  if (vi == 0) return 0;
  Vertex3D normalSlot;
  const std::uint32_t ni =
      normals_->AddVertex(MakeVertex3D(normal.x, normal.y, normal.z, normalSlot), exclusive);
  if (ni == 0) {
    vertices_->ReleaseVertex(vi);
    return 0;
  }
  VertexNormalPair pair;
  pair.vertexIndex = vi;
  pair.normalIndex = ni;
  const std::uint32_t k = Add(&pair, exclusive);
  // A full pair table must give back both references taken above, or the two slots would never
  // become free.
  if (k == 0) {
    vertices_->ReleaseVertex(vi);
    normals_->ReleaseVertex(ni);
    return 0;
  }
  return k;
}

SlotRelease VertexNormalTable::ReleasePair(std::uint32_t pairIndex) {
  if (!IsUsed(pairIndex)) return SlotRelease::kNotUsed;
  // Read before Release, because freeing the slot puts the free-list link over its first bytes,
  // where vertexIndex is.
  const VertexNormalPair pair = PairAt(pairIndex);
  vertices_->ReleaseVertex(pair.vertexIndex);
  normals_->ReleaseVertex(pair.normalIndex);
  return Release(pairIndex);
}

void* VertexNormalTable::CopyPairs(std::uint32_t& outCount, const std::uint8_t*& outUseMap,
                                   void* buffer) const {
  return CopyElements(outCount, outUseMap, buffer);
}

// With offset 100, an entry 3 whose pair holds vertex 7 becomes 107. Entries must name pairs in
// use, as only 0 and the capacity are tested.
int VertexNormalTable::VertexIndices(std::uint32_t* indices, int entries,
                                     std::uint32_t offset) const {
  int converted = 0;
  for (int i = 0; i < entries; ++i) {
    const std::uint32_t k = indices[i];
    if (k == 0 || k > Capacity()) break;
    indices[i] = offset + PairAt(k).vertexIndex;
    ++converted;
  }
  return converted;
}

int VertexNormalTable::NormalIndices(std::uint32_t* indices, int entries) const {
  int converted = 0;
  for (int i = 0; i < entries; ++i) {
    const std::uint32_t k = indices[i];
    if (k == 0 || k > Capacity()) break;
    indices[i] = PairAt(k).normalIndex;
    ++converted;
  }
  return converted;
}

bool VertexNormalTable::GetPair(std::uint32_t pairIndex, Vertex3D& position,
                                Vector3D& normal) const {
  if (!IsUsed(pairIndex)) return false;
  const VertexNormalPair pair = PairAt(pairIndex);
  vertices_->GetVertex(pair.vertexIndex, position);
  Vertex3D n;
  // Normals are stored as Vertex3D, so the fields are copied over; `normal` stays as it was if its
  // slot is not in use.
  if (normals_->GetVertex(pair.normalIndex, n)) SetXYZ(normal, n.x, n.y, n.z);
  return true;
}

// Moves the used slots of both tables, whether or not a pair here names them. Points go first
// because selecting the normal matrix makes the transform's kind general, which rules out the
// short point formulas.
void VertexNormalTable::Transform(Transform3D& transform) {
  const Transform3D::Matrix selected = transform.SelectedMatrix();
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  vertices_->Transform(transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  normals_->Transform(transform);
  transform.SelectMatrix(selected);
}

}  // namespace gyrovue
