// The viewer: where it stands and looks, the spaces between the world and the screen, frustum
// outcodes, and the turns and moves that navigation drives. The screen mapping itself belongs to
// the projector, which replaces Project and Unproject.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/transform3d.h"

namespace gyrovue::render {

// Outcode bits, computed in clip space with strict comparisons.
inline constexpr std::uint8_t kOutLeft = 0x01;   // x < -z
inline constexpr std::uint8_t kOutRight = 0x02;  // x > z
inline constexpr std::uint8_t kOutAbove = 0x04;  // y > z
inline constexpr std::uint8_t kOutBelow = 0x08;  // y < -z
inline constexpr std::uint8_t kOutNear = 0x10;   // z < near, in front of the window plane
inline constexpr std::uint8_t kOutAll = 0x1F;

// Depth-sort key modes of RenderPolygons.
inline constexpr int kSortFarthestVertex = 1;  // largest z first
inline constexpr int kSortNearestVertex = 2;   // smallest z, smallest first
inline constexpr int kSortMeanDepth = 3;       // mean z, largest first
inline constexpr int kSortVisibleMean = 4;     // mean z of the part beyond the window plane

// Per-vertex attribute layouts the clipper interpolates (AttributeKind).
inline constexpr int kAttributeNone = 0;       // 0 bytes
inline constexpr int kAttributeColour = 1;     // 3 bytes: red, green, blue
inline constexpr int kAttributeFloats = 2;     // 24 bytes: six floats
inline constexpr int kAttributeIntensity = 3;  // 16 bytes: u, v int32; two uint32 shading
inline constexpr int kAttributeRgbShaded = 4;  // 24 bytes: five int32; red, green, blue; spare
inline constexpr int kAttributeTexture16 = 5;  // 16 bytes: u, v int32 interpolated, 8 kept
inline constexpr int kAttributeTexture24 = 6;  // 24 bytes: u, v int32 interpolated, 16 kept
inline constexpr int kAttributeKinds = 7;

// Bytes per vertex that each attribute kind interpolates over.
inline constexpr int kAttributeKindBytes[kAttributeKinds] = {0, 3, 24, 16, 24, 16, 24};

// Clipping a polygon of n vertices against one plane gives at most the inside vertices plus one
// intersection per crossing edge; over the five planes that stays below 10 n for any input, convex
// or not (1, 13, 19, 28 for n = 1..4, at most 7.6 n + 3 beyond). Each ping-pong half holds this
// many vertices per input vertex, and the clipper checks every write against it.
inline constexpr unsigned kClipVerticesPerInput = 10;

// Sort lists of at least this many entries are radix sorted (a second buffer of that size);
// shorter ones by insertion.
inline constexpr unsigned kRadixSortFrom = 64;

// One polygon in the depth sort. 12 bytes, sorted in place.
struct SortEntry {
  std::int32_t polygon = 0;  // 0-based polygon number
  float key = 0;
  std::uint8_t inside = 0;  // 1: wholly inside the view, needs no clipping
  std::uint8_t spare[3] = {0, 0, 0};
};
static_assert(sizeof(SortEntry) == 12);

class Camera3D {
 public:
  // The axes and the position are taken as given, not normalised.
  Camera3D(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
           const Vertex3D& position, float near, float halfWidth, float halfHeight);
  virtual ~Camera3D() = default;
  Camera3D(const Camera3D&) = delete;
  Camera3D& operator=(const Camera3D&) = delete;

  // World to clip space in place; projects to the screen when z > 0.
  virtual void ProjectPoint(Vertex3D& p, std::uint8_t* code);
  // A non-finite point is outside every plane.
  virtual std::uint8_t ComputeOutcode(const Vertex3D& p, std::uint8_t& code);
  virtual void WorldToView(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void ViewToWorld(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void VectorsWorldToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void VectorsViewToWorld(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void ViewToClip(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void ClipToView(Vertex3D* points, int count, const std::uint8_t* mask);
  virtual void VectorsClipToView(Vector3D* vectors, int count, const std::uint8_t* mask);
  virtual void Project(Vertex3D& p);
  virtual void Unproject(Vertex3D& p);
  virtual void SetPosition(const Vertex3D& p);
  // Moves amounts[i] units along axis i, whatever the stored axis lengths.
  virtual void MoveAlongAxes(const float amounts[3]);
  virtual void Pitch(float degrees);
  virtual void Yaw(float degrees);
  virtual void Roll(float degrees);
  virtual void SetViewWindow(float near, float halfWidth, float halfHeight);
  virtual void GetAxes(Vector3D& right, Vector3D& up, Vector3D& forward);
  virtual void GetPosition(Vertex3D& out);
  virtual void GetEyePosition(Vertex3D& out);

  // --- Frame polygon list ---
  // Calling order in a frame: BeginFrame; per item ReserveVertices, fill the block,
  // ProjectReserved, and per polygon AddPolygon and fill its row; RenderPolygons; EndFrame.

  // Sizes the frame buffers for `maxPolygons` records of `attributeBytes` attribute bytes and
  // rows of `rowLength` indices, and `maxVertices` vertices. 1, or 0 when memory is short or the
  // sizes do not fit (nothing may be drawn this frame then).
  virtual int BeginFrame(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength,
                         int attributeBytes);
  // Room for `count` vertices; vertex k of the block has index first + 1 + k in index rows.
  // Null when the frame's vertex space cannot hold them.
  virtual Vertex3D* ReserveVertices(unsigned count, unsigned& first);
  // Maps the vertices reserved from `first` on into clip space (through `placement` first, when
  // given), computes their outcodes and projects those wholly inside. Vertices whose mask byte is
  // 0 are left alone and count as outside every plane. A null mask means every vertex.
  virtual void ProjectReserved(unsigned first, const std::uint8_t* mask,
                               const Transform3D* placement);
  // Outcode of vertex `first` of the reserved vertices (index first + 1); null past the frame.
  virtual std::uint8_t* OutcodesAt(unsigned first);
  // 1 wholly inside the view, 0 outside (or naming a vertex this frame does not have), -1 partly.
  virtual int ClassifyPolygon(const int* indices, unsigned count);
  // Submits one record; answers its index row (RowLength entries, all 0) or null when the frame
  // is full or `length` exceeds the record's attribute space.
  virtual int* AddPolygon(const std::uint8_t* attributes, std::uint8_t type, unsigned length);
  // Culls, sorts by depth and hands every remaining polygon, farthest first, to DrawPolygon.
  virtual void RenderPolygons(int sortMode);
  // Frees the per-frame buffers (the clip buffers stay).
  virtual void EndFrame();
  virtual int BeginSort(unsigned capacity, int mode, int cull);
  // 1, or 0 when the sort list is full. A culled polygon, or one naming a vertex this frame does
  // not have, is left out and answers 1.
  virtual int AddSortEntry(int polygon, const int* indices, unsigned count);
  // Sorted entries and their number; null without a sort list. Equal keys keep the order in which
  // they were added (polygon order in RenderPolygons).
  virtual SortEntry* SortEntries(unsigned& count);
  // Draws one sorted polygon; the camera draws nothing.
  virtual void DrawPolygon(const int* indices, const std::uint8_t* record, int inside);
  // Clips the polygon against the planes in `planes` (outcode bits). The result, projected, is in
  // the clip buffers until the next ClipPolygon: outVertices, outCount and, when asked for, the
  // interpolated attributes (attributeSize bytes per vertex, AttributeKind layout). 1, or 0 when
  // the polygon cannot be clipped (memory, bad index, non-finite vertex, attributes too short).
  virtual int ClipPolygon(const int* indices, unsigned count, const std::uint8_t* attributes,
                          int attributeSize, Vertex3D*& outVertices, unsigned& outCount,
                          std::uint8_t** outAttributes, std::uint8_t planes);
  // Where the edge from `outside` to `inside` meets the plane; d1 and d2 are the signed distances
  // from `outside` to the intersection and from it to `inside` along the coordinate used.
  virtual void IntersectEdge(const Vertex3D& outside, const Vertex3D& inside, std::uint8_t plane,
                             Vertex3D& out, float& d1, float& d2);
  // Attributes of the intersection, AttributeKind layout; bytes not interpolated are left as
  // they are in `out`.
  virtual void InterpolateAttributes(float d1, float d2, const std::uint8_t* outside,
                                     const std::uint8_t* inside, std::uint8_t* out);

  // Frame state, for the items and the frame cycle.
  unsigned FrameVerticesUsed() const { return VerticesUsed; }
  unsigned FrameVertexCapacity() const { return VertexCapacity; }
  unsigned FramePolygonCount() const { return PolygonCount; }
  unsigned FramePolygonCapacity() const { return PolygonCapacity; }
  unsigned FrameRowLength() const { return RowLength; }
  int FrameRecordSize() const { return RecordSize; }
  // Vertex storage element `index` (1 to FrameVerticesUsed), or null.
  const Vertex3D* VertexAt(int index) const;
  int GetAttributeKind() const { return AttributeKind; }
  void SetAttributeKind(int kind) {
    AttributeKind = kind >= 0 && kind < kAttributeKinds ? kind : 0;
  }

 protected:
  // Turns the two other axes about `axis` (the lower-numbered one first).
  void Turn(const Vector3D& axis, float degrees, Vector3D& first, Vector3D& second);

  Vector3D Right;
  Vector3D Up;
  Vector3D Forward;
  Vertex3D Position;
  float Near;
  float HalfWidth;
  float HalfHeight;
  // Scratch: every operation that uses it resets it first.
  Transform3D View;

  // True when every index of the row is a vertex handed out this frame.
  bool IndicesValid(const int* indices, unsigned count) const;
  // ClassifyPolygon of n checked indices.
  int ClassifyValidRow(const int* indices, unsigned n) const;
  // Vertices of a row: those before its first 0 index, at most RowLength.
  unsigned RowVertexCount(const int* row) const;
  int* RowOf(unsigned polygon) { return IndexRows.get() + std::size_t{polygon} * RowLength; }
  // Sorts by key, stable: equal keys keep their order of insertion.
  void SortByKey(SortEntry* entries, unsigned count, bool largestFirst);
  std::uint8_t* RecordOf(unsigned polygon) {
    return Records.get() + std::size_t{polygon} * static_cast<unsigned>(RecordSize);
  }

  // Frame buffers. Element 0 of the vertex storage is never handed out: index 0 ends a row.
  Vertex3D* Vertices = nullptr;      // element 1 of VertexStorage
  std::uint8_t* Outcodes = nullptr;  // element 1 of OutcodeStorage
  unsigned VertexCapacity = 0;
  std::unique_ptr<Vertex3D[]> VertexStorage;
  std::unique_ptr<std::uint8_t[]> OutcodeStorage;
  std::unique_ptr<int[]> IndexRows;
  std::unique_ptr<std::uint8_t[]> Records;
  unsigned RowLength = 0;
  unsigned PolygonCapacity = 0;
  int RecordSize = 0;  // type byte + attribute bytes
  unsigned VerticesUsed = 0;
  unsigned PolygonCount = 0;

  // Clip buffers: two halves each, kClipVerticesPerInput * ClipCapacity vertices per half. They
  // carry over from frame to frame.
  std::unique_ptr<Vertex3D[]> ClipVertices;
  std::unique_ptr<std::uint8_t[]> ClipAttributes;
  std::unique_ptr<std::uint8_t[]> ClipOutcodes;
  int ClipAttributeSize = 1;
  unsigned ClipCapacity = 0;
  int AttributeKind = kAttributeNone;

  int SortMode = 0;
  int Cull = 0;
  std::unique_ptr<SortEntry[]> SortList;
  std::unique_ptr<SortEntry[]> SortScratch;  // radix sort buffer, SortCapacity entries
  unsigned SortCount = 0;
  unsigned SortCapacity = 0;
};

}  // namespace gyrovue::render
