/*
 * Holds one frame's polygons and vertices for culling, sorting and drawing. Begin sizes the
 * storage and clears the counts; then vertices are reserved in blocks and projected, and polygons
 * are added as a record plus a row of vertex indices. Indices are 1-based and 0 ends a row, so
 * vertex storage has an extra element in front. Each vertex has an outcode, from which a polygon
 * is classified as inside, outside or partial. Storage is kept between frames until a larger one
 * is needed or End frees it.
 */
#include "render/frame_polygon_list.h"

#include <cstring>
#include <limits>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "render/camera3d.h"

namespace gyrovue::render {

bool FramePolygonList::SizeRecords(unsigned maxPolygons, unsigned rowLength, int recordSize) {
  if (polygonCapacity_ >= maxPolygons && rowLength_ >= rowLength && recordSize_ >= recordSize)
    return true;
  // The old arrays go before the new ones are requested, so both never exist together. With the
  // sizes at zero, a failure below leaves a list that AddPolygon refuses to fill.
  indexRows_.reset();
  records_.reset();
  polygonCapacity_ = 0;
  rowLength_ = 0;
  recordSize_ = 0;
  std::uint64_t indexCount = 0, recordBytes = 0;
  if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(int), &indexCount, maxPolygons,
                           rowLength) ||
      !CheckedProductBelow(kMaxAllocationBytes, &recordBytes, maxPolygons,
                           static_cast<unsigned>(recordSize)))
    return false;
  // Both arrays are held locally until both exist, so the members never hold one without the
  // other.
  std::unique_ptr<int[]> rows(TryNewArray<int>(indexCount));
  if (!rows) return false;
  std::unique_ptr<std::uint8_t[]> records(TryNewArray<std::uint8_t>(recordBytes));
  if (!records) return false;
  indexRows_ = std::move(rows);
  records_ = std::move(records);
  polygonCapacity_ = maxPolygons;
  rowLength_ = rowLength;
  recordSize_ = recordSize;
  return true;
}

bool FramePolygonList::SizeVertices(unsigned maxVertices) {
  if (vertexCapacity_ >= maxVertices && vertexStorage_) return true;
  vertexStorage_.reset();
  outcodeStorage_.reset();
  vertices_ = nullptr;
  outcodes_ = nullptr;
  vertexCapacity_ = 0;
  // One more for element 0. The sum is made in 64 bits so that the largest unsigned count cannot
  // wrap to 0.
  const std::uint64_t storage = std::uint64_t{maxVertices} + 1;
  std::unique_ptr<Vertex3D[]> vertices(TryNewArray<Vertex3D>(storage));
  if (!vertices) return false;
  std::unique_ptr<std::uint8_t[]> outcodes(TryNewArray<std::uint8_t>(storage));
  if (!outcodes) return false;
  vertexStorage_ = std::move(vertices);
  outcodeStorage_ = std::move(outcodes);
  // These pointers skip element 0: vertices_[0] is vertexStorage_[1], the vertex that a row calls
  // 1.
  vertices_ = vertexStorage_.get() + 1;
  outcodes_ = outcodeStorage_.get() + 1;
  vertexCapacity_ = maxVertices;
  return true;
}

bool FramePolygonList::Begin(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength,
                             int attributeBytes) {
  // The record size is attributeBytes + 1, for the type byte, and must still fit an int.
  if (attributeBytes < 0 || attributeBytes >= std::numeric_limits<int>::max()) return false;
  if (!SizeRecords(maxPolygons, rowLength, attributeBytes + 1) || !SizeVertices(maxVertices))
    return false;
  // Element 0 stands for "no vertex"; should anything read it, it is outside every plane.
  outcodeStorage_[0] = kOutAll;

  // Uses rowLength_, not the requested length: storage kept from an earlier frame may have longer
  // rows, and rows are laid out by the stored length.
  std::memset(indexRows_.get(), 0, std::size_t{maxPolygons} * rowLength_ * sizeof(int));
  verticesUsed_ = 0;
  polygonCount_ = 0;
  return true;
}

Vertex3D* FramePolygonList::ReserveVertices(unsigned count, unsigned& first) {
  // Comparing with the room left, rather than adding to verticesUsed_, cannot overflow for a huge
  // count.
  if (vertices_ == nullptr || count > vertexCapacity_ - verticesUsed_) return nullptr;
  first = verticesUsed_;
  // Vertices the item masks out are never given an outcode; they must not read as inside.
  std::memset(outcodes_ + first, kOutAll, count);
  verticesUsed_ += count;
  return vertices_ + first;
}

// Works on everything from `first` to the last reserved vertex, so it has to be called for one
// block before the next is reserved. `mask` is indexed from the start of the block.
void FramePolygonList::ProjectReserved(const Camera3D& camera, unsigned first,
                                       const std::uint8_t* mask, const Transform3D* placement) {
  if (vertices_ == nullptr || first >= verticesUsed_) return;
  const unsigned count = verticesUsed_ - first;
  camera.WorldToClipTransform(toClip_, placement);
  Vertex3D* block = vertices_ + first;
  toClip_.Apply(block, static_cast<int>(count), mask);
  std::uint8_t* codes = outcodes_ + first;
  for (unsigned i = 0; i < count; ++i) {
    if (mask != nullptr && mask[i] == 0) continue;
    // Only a vertex with no outcode bit set is projected; the others keep the coordinates that
    // toClip_ gave them.
    if (camera.ComputeOutcode(block[i], codes[i]) == 0) camera.Project(block[i]);
  }
}

std::uint8_t* FramePolygonList::OutcodesAt(unsigned first) {
  if (outcodes_ == nullptr || first >= verticesUsed_) return nullptr;
  return outcodes_ + first;
}

bool FramePolygonList::IndicesValid(const int* indices, unsigned count) const {
  for (unsigned i = 0; i < count; ++i) {
    // The test for less than 1 comes first, since a negative index cast to unsigned would be huge.
    // A count of 0 passes, so callers check for empty rows themselves.
    if (indices[i] < 1 || static_cast<unsigned>(indices[i]) > verticesUsed_) return false;
  }
  return true;
}

unsigned FramePolygonList::RowVertexCount(const int* row) const {
  unsigned n = 0;
  // A full row has no closing 0, so the length has to bound the search.
  while (n < rowLength_ && row[n] != 0)
    ++n;
  return n;
}

const Vertex3D* FramePolygonList::VertexAt(int index) const {
  if (index < 1 || static_cast<unsigned>(index) > verticesUsed_) return nullptr;
  return &vertexStorage_[index];
}

std::uint8_t FramePolygonList::OutcodeOf(int index) const {
  if (index < 1 || static_cast<unsigned>(index) > verticesUsed_) return kOutAll;
  return outcodeStorage_[index];
}

Coverage FramePolygonList::ClassifyPolygon(const int* indices, unsigned count) const {
  unsigned n = 0;
  while (n < count && indices[n] != 0)
    ++n;
  // An empty row or one naming a vertex of no item this frame has nothing to draw.
  if (n == 0 || !IndicesValid(indices, n)) return Coverage::Outside;
  return ClassifyValidRow(indices, n);
}

// Needs n > 0 and indices that IndicesValid accepts, as it reads the outcodes unchecked. Outside
// means that all vertices share an outcode bit: codes 1, 3 and 1 leave 1. Codes 1, 2 and 0 leave
// nothing in common, so the polygon is Partial, even if it in fact misses the view.
Coverage FramePolygonList::ClassifyValidRow(const int* indices, unsigned n) const {
  std::uint8_t all = kOutAll;
  bool any = false;
  for (unsigned i = 0; i < n; ++i) {
    const std::uint8_t c = outcodeStorage_[indices[i]];
    all &= c;
    any |= c != 0;
  }
  if (!any) return Coverage::Inside;
  return all != 0 ? Coverage::Outside : Coverage::Partial;
}

// Returns the new polygon's row, all zeros, for the caller to fill with 1-based indices. The
// polygon already counts by then, so a row left untouched reads as empty.
int* FramePolygonList::AddPolygon(const std::uint8_t* attributes, RecordType type,
                                  unsigned length) {
  if (records_ == nullptr || polygonCount_ >= polygonCapacity_) return nullptr;
  const unsigned room = static_cast<unsigned>(recordSize_) - 1;
  if (length > room) return nullptr;
  std::uint8_t* record = MutableRecordOf(polygonCount_);
  record[0] = static_cast<std::uint8_t>(type);
  if (attributes != nullptr && length > 0)
    std::memcpy(record + 1, attributes, length);
  else
    length = 0;
  // Whatever the item leaves out reads as zero, never as last frame's bytes.
  std::memset(record + 1 + length, 0, room - length);
  int* row = MutableRowOf(polygonCount_);
  std::memset(row, 0, std::size_t{rowLength_} * sizeof(int));
  ++polygonCount_;
  return row;
}

// Capacities go to zero with the arrays, so the next Begin allocates afresh instead of taking the
// early return.
void FramePolygonList::End() {
  vertexStorage_.reset();
  outcodeStorage_.reset();
  vertices_ = nullptr;
  outcodes_ = nullptr;
  vertexCapacity_ = 0;
  indexRows_.reset();
  records_.reset();
  polygonCapacity_ = 0;
  rowLength_ = 0;
  recordSize_ = 0;
  verticesUsed_ = 0;
  polygonCount_ = 0;
}

}  // namespace gyrovue::render
