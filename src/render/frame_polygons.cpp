// The per-frame buffers of the camera: vertices with their outcodes, polygon records and their
// index rows. Items report their totals before the frame; everything here stays inside what
// BeginFrame sized, whatever an item asks for afterwards.
#include <cstring>
#include <limits>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "render/camera3d.h"

namespace gyrovue::render {

// Returns 1 when the frame may be filled, 0 when a size does not fit or memory is short. Buffers
// left by an earlier BeginFrame are reused when big enough, so PolygonCapacity, RowLength,
// RecordSize and VertexCapacity can exceed what was asked for.
int Camera3D::BeginFrame(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength,
                         int attributeBytes) {
  // The upper bound keeps the type byte added below from overflowing int.
  if (attributeBytes < 0 || attributeBytes >= std::numeric_limits<int>::max()) return 0;
  const int recordSize = attributeBytes + 1;

  // Growing any one of the three sizes replaces both buffers with this call's sizes. The fields
  // are zeroed first, so a failed allocation leaves no capacity without memory behind it.
  if (PolygonCapacity < maxPolygons || RowLength < rowLength || RecordSize < recordSize) {
    IndexRows.reset();
    Records.reset();
    PolygonCapacity = 0;
    RowLength = 0;
    RecordSize = 0;
    std::uint64_t indexCount = 0, recordBytes = 0;
    if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(int), &indexCount, maxPolygons,
                             rowLength) ||
        !CheckedProductBelow(kMaxAllocationBytes, &recordBytes, maxPolygons,
                             static_cast<unsigned>(recordSize)))
      return 0;
    std::unique_ptr<int[]> rows(TryNewArray<int>(indexCount));
    if (!rows) return 0;
    std::unique_ptr<std::uint8_t[]> records(TryNewArray<std::uint8_t>(recordBytes));
    if (!records) return 0;
    IndexRows = std::move(rows);
    Records = std::move(records);
    PolygonCapacity = maxPolygons;
    RowLength = rowLength;
    RecordSize = recordSize;
  }

  if (VertexCapacity < maxVertices || !VertexStorage) {
    VertexStorage.reset();
    OutcodeStorage.reset();
    Vertices = nullptr;
    Outcodes = nullptr;
    VertexCapacity = 0;
    // Summed in 64 bits: with 4294967295 vertices a 32-bit sum would wrap to 0.
    const std::uint64_t storage = std::uint64_t{maxVertices} + 1;
    std::unique_ptr<Vertex3D[]> vertices(TryNewArray<Vertex3D>(storage));
    if (!vertices) return 0;
    std::unique_ptr<std::uint8_t[]> outcodes(TryNewArray<std::uint8_t>(storage));
    if (!outcodes) return 0;
    VertexStorage = std::move(vertices);
    OutcodeStorage = std::move(outcodes);
    Vertices = VertexStorage.get() + 1;
    Outcodes = OutcodeStorage.get() + 1;
    VertexCapacity = maxVertices;
  }
  // Element 0 stands for "no vertex"; should anything read it, it is outside every plane.
  OutcodeStorage[0] = kOutAll;

  // Rows are spaced by the kept RowLength, not the requested one: 10 polygons of 4 indices over
  // rows of 6 clear 60 ints.
  std::memset(IndexRows.get(), 0, std::size_t{maxPolygons} * RowLength * sizeof(int));
  VerticesUsed = 0;
  PolygonCount = 0;
  return 1;
}

Vertex3D* Camera3D::ReserveVertices(unsigned count, unsigned& first) {
  // Compared with the space left, since VerticesUsed + count could wrap. With 90 of 100 used, 20
  // is refused; 10 gives first = 90, so the block starts at row index 91.
  if (Vertices == nullptr || count > VertexCapacity - VerticesUsed) return nullptr;
  first = VerticesUsed;
  // Vertices the item masks out are never given an outcode; they must not read as inside.
  std::memset(Outcodes + first, kOutAll, count);
  VerticesUsed += count;
  return Vertices + first;
}

// Works in place on everything from `first` to the last reserved vertex, so an item has to project
// its block once, before another item reserves.
void Camera3D::ProjectReserved(unsigned first, const std::uint8_t* mask,
                               const Transform3D* placement) {
  if (Vertices == nullptr || first >= VerticesUsed) return;
  const unsigned count = VerticesUsed - first;
  Vector3D offset;
  View.Reset();
  if (placement != nullptr) View.ComposeAfter(*placement);
  View.Translate(SetXYZ(offset, -Position.x, -Position.y, -Position.z));
  View.AlignToAxes(Right, Up, Forward);
  View.Translate(SetXYZ(offset, 0, 0, Near));
  // Puts the side planes at x = ±z and y = ±z, the form IntersectEdge solves for. With Near 2 and
  // HalfWidth 4, a window edge point at x = 4, z = 2 is scaled to x = 2.
  View.Scale(Near / HalfWidth, Near / HalfHeight, 1, nullptr);
  Vertex3D* block = Vertices + first;
  View.Apply(block, static_cast<int>(count), mask);
  std::uint8_t* codes = Outcodes + first;
  for (unsigned i = 0; i < count; ++i) {
    if (mask != nullptr && mask[i] == 0) continue;
    // Only code 0 goes on to the screen; other vertices stay in clip space. The outcode therefore
    // also tells which space a vertex is in.
    if (ComputeOutcode(block[i], codes[i]) == 0) Project(block[i]);
  }
}

std::uint8_t* Camera3D::OutcodesAt(unsigned first) {
  if (Outcodes == nullptr || first >= VerticesUsed) return nullptr;
  return Outcodes + first;
}

// Index 0 fails too, so the terminator must be cut off before the row is checked.
bool Camera3D::IndicesValid(const int* indices, unsigned count) const {
  for (unsigned i = 0; i < count; ++i) {
    if (indices[i] < 1 || static_cast<unsigned>(indices[i]) > VerticesUsed) return false;
  }
  return true;
}

unsigned Camera3D::RowVertexCount(const int* row) const {
  unsigned n = 0;
  while (n < RowLength && row[n] != 0)
    ++n;
  return n;
}

const Vertex3D* Camera3D::VertexAt(int index) const {
  if (index < 1 || static_cast<unsigned>(index) > VerticesUsed) return nullptr;
  return &VertexStorage[index];
}

int Camera3D::ClassifyPolygon(const int* indices, unsigned count) {
  unsigned n = 0;
  while (n < count && indices[n] != 0)
    ++n;
  // An empty row or one naming a vertex of no item this frame has nothing to draw.
  if (n == 0 || !IndicesValid(indices, n)) return 0;
  return ClassifyValidRow(indices, n);
}

// 1 is inside, 0 outside, -1 partial. Codes left, left, left|above share a bit and give 0; codes
// left, right, 0 share none and give -1, even if the polygon then misses the view. With n = 0 the
// answer would be 1, so callers must rule out empty rows.
int Camera3D::ClassifyValidRow(const int* indices, unsigned n) const {
  std::uint8_t all = kOutAll;
  bool any = false;
  for (unsigned i = 0; i < n; ++i) {
    const std::uint8_t c = OutcodeStorage[indices[i]];
    all &= c;
    any |= c != 0;
  }
  if (!any) return 1;
  return all != 0 ? 0 : -1;
}

int* Camera3D::AddPolygon(const std::uint8_t* attributes, std::uint8_t type, unsigned length) {
  if (Records == nullptr || PolygonCount >= PolygonCapacity) return nullptr;
  // With a RecordSize of 25 the room is 24; a 3-byte colour is then followed by 21 zero bytes.
  const unsigned room = static_cast<unsigned>(RecordSize) - 1;
  if (length > room) return nullptr;
  std::uint8_t* record = RecordOf(PolygonCount);
  record[0] = type;
  if (attributes != nullptr && length > 0)
    std::memcpy(record + 1, attributes, length);
  else
    length = 0;
  // Whatever the item leaves out reads as zero, never as last frame's bytes.
  std::memset(record + 1 + length, 0, room - length);
  int* row = RowOf(PolygonCount);
  std::memset(row, 0, std::size_t{RowLength} * sizeof(int));
  ++PolygonCount;
  return row;
}

// Capacities go to 0 together with the memory, so the next BeginFrame allocates afresh.
void Camera3D::EndFrame() {
  VertexStorage.reset();
  OutcodeStorage.reset();
  Vertices = nullptr;
  Outcodes = nullptr;
  VertexCapacity = 0;
  IndexRows.reset();
  Records.reset();
  PolygonCapacity = 0;
  RowLength = 0;
  RecordSize = 0;
  SortList.reset();
  SortScratch.reset();
  SortCapacity = 0;
  SortCount = 0;
  VerticesUsed = 0;
  PolygonCount = 0;
}

}  // namespace gyrovue::render
