// The per-frame buffers the items fill: vertices with their outcodes, polygon records and their
// index rows. Items report their totals before the frame; everything here stays inside what Begin
// sized, whatever an item asks for afterwards.
//
// Calling order in a frame: Begin; per item ReserveVertices, fill the block, ProjectReserved, and
// per polygon AddPolygon and fill its row; the projector sorts and draws; End.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/transform3d.h"

namespace gyrovue::render {

class Camera3D;

// The type byte of a polygon record, and the attribute bytes that follow it.
enum class RecordType : std::uint8_t {
  Flat = 1,               // one ColorRGB
  ColourPerVertex = 2,    // one ColorRGB per vertex, row order
  IntensityShaded = 4,    // textured item header + IntensityShading per vertex
  RgbShaded = 5,          // textured item header + RgbShading per vertex
  IntensityUnshaded = 6,  // textured item header (room for IntensityShading)
  RgbUnshaded = 7,        // textured item header (room for RgbShading)
  Outline = 8,            // no attribute bytes
};

// Where a polygon lies against the view.
enum class Coverage {
  Outside,  // wholly outside, or naming a vertex this frame does not have
  Inside,   // wholly inside: no clipping needed
  Partial,  // crosses at least one plane
};

class FramePolygonList {
 public:
  FramePolygonList() = default;
  FramePolygonList(const FramePolygonList&) = delete;
  FramePolygonList& operator=(const FramePolygonList&) = delete;

  // Sizes the buffers for `maxPolygons` records of `attributeBytes` attribute bytes and rows of
  // `rowLength` indices, and `maxVertices` vertices. False when memory is short or the sizes do
  // not fit (nothing may be drawn this frame then).
  bool Begin(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength, int attributeBytes);
  // Room for `count` vertices; vertex k of the block has index first + 1 + k in index rows.
  // Null when the frame's vertex space cannot hold them.
  Vertex3D* ReserveVertices(unsigned count, unsigned& first);
  // Maps the vertices reserved from `first` on into clip space (through `placement` first, when
  // given), computes their outcodes and projects those wholly inside. Vertices whose mask byte is
  // 0 are left alone and count as outside every plane. A null mask means every vertex.
  void ProjectReserved(const Camera3D& camera, unsigned first, const std::uint8_t* mask,
                       const Transform3D* placement);
  // Outcode of vertex `first` of the reserved vertices (index first + 1) and those after it;
  // null past the frame.
  std::uint8_t* OutcodesAt(unsigned first);
  // An empty row, or one naming a vertex this frame does not have, is Outside.
  Coverage ClassifyPolygon(const int* indices, unsigned count) const;
  // Submits one record; answers its index row (RowLength entries, all 0) or null when the frame
  // is full or `length` exceeds the record's attribute space.
  int* AddPolygon(const std::uint8_t* attributes, RecordType type, unsigned length);
  // Frees the per-frame buffers.
  void End();

  unsigned VerticesUsed() const { return verticesUsed_; }
  unsigned VertexCapacity() const { return vertexCapacity_; }
  unsigned PolygonCount() const { return polygonCount_; }
  unsigned PolygonCapacity() const { return polygonCapacity_; }
  unsigned RowLength() const { return rowLength_; }
  // Type byte + attribute bytes.
  int RecordSize() const { return recordSize_; }
  // Vertex `index` (1 to VerticesUsed), or null.
  const Vertex3D* VertexAt(int index) const;
  // Outcode of vertex `index` (1 to VerticesUsed); kOutAll for any other index.
  std::uint8_t OutcodeOf(int index) const;
  // Index row and record of polygon `polygon` (0 to PolygonCount - 1).
  const int* RowOf(unsigned polygon) const {
    return indexRows_.get() + std::size_t{polygon} * rowLength_;
  }
  const std::uint8_t* RecordOf(unsigned polygon) const {
    return records_.get() + std::size_t{polygon} * static_cast<unsigned>(recordSize_);
  }
  // Vertices of a row: those before its first 0 index, at most RowLength.
  unsigned RowVertexCount(const int* row) const;
  // True when every index of the row is a vertex handed out this frame.
  bool IndicesValid(const int* indices, unsigned count) const;
  // ClassifyPolygon of n indices already checked.
  Coverage ClassifyValidRow(const int* indices, unsigned n) const;

  // Unchecked access for the sort and the clipper, whose indices passed IndicesValid.
  const Vertex3D& Vertex(int index) const { return vertexStorage_[index]; }
  std::uint8_t Outcode(int index) const { return outcodeStorage_[index]; }

 private:
  int* MutableRowOf(unsigned polygon) {
    return indexRows_.get() + std::size_t{polygon} * rowLength_;
  }
  std::uint8_t* MutableRecordOf(unsigned polygon) {
    return records_.get() + std::size_t{polygon} * static_cast<unsigned>(recordSize_);
  }
  bool SizeRecords(unsigned maxPolygons, unsigned rowLength, int recordSize);
  bool SizeVertices(unsigned maxVertices);

  // Element 0 of the vertex storage is never handed out: index 0 ends a row.
  Vertex3D* vertices_ = nullptr;      // element 1 of vertexStorage_
  std::uint8_t* outcodes_ = nullptr;  // element 1 of outcodeStorage_
  unsigned vertexCapacity_ = 0;
  std::unique_ptr<Vertex3D[]> vertexStorage_;
  std::unique_ptr<std::uint8_t[]> outcodeStorage_;
  std::unique_ptr<int[]> indexRows_;
  std::unique_ptr<std::uint8_t[]> records_;
  unsigned rowLength_ = 0;
  unsigned polygonCapacity_ = 0;
  int recordSize_ = 0;
  unsigned verticesUsed_ = 0;
  unsigned polygonCount_ = 0;
  // Scratch for ProjectReserved.
  Transform3D toClip_;
};

}  // namespace gyrovue::render
