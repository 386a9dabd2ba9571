// Mesh geometry in slot tables: vertices (and normals, same layout) with a cached centroid and an
// optional transformed copy, and (vertex, normal) index pairs so that one index names a polygon
// corner's position and normal.
#pragma once

#include <cstdint>

#include "foundation/geometry_values.h"
#include "foundation/slot_table.h"

namespace gyrovue {

class Transform3D;

class VertexTable : public SlotTable {
 public:
  explicit VertexTable(std::uint64_t capacity);
  ~VertexTable() override;

  void MarkAllUsed() override;
  void Clear() override;

  virtual std::uint32_t AddVertex(const Vertex3D& vertex, int exclusive);
  virtual int ReleaseVertex(std::uint32_t index);
  virtual int GetVertex(std::uint32_t index, Vertex3D& out);
  virtual int PutVertex(std::uint32_t index, const Vertex3D& vertex);
  // As CopyElements, but from the transformed copy when there is one.
  virtual void* CopyVertices(std::uint32_t& count, const std::uint8_t*& useMap, void* buffer);
  // Moves the stored vertices of used slots with the transform's selected matrix.
  virtual void Transform(Transform3D& transform);
  // Replaces the transformed copy by the stored vertices moved by `transform`; null only drops
  // it. 1 when a copy was made.
  virtual int MakeTransformedCopy(Transform3D* transform);
  // Mean of the used vertices ((0, 0, 0) when none); returns their number.
  virtual std::uint32_t Centroid(Vertex3D& out);

 protected:
  int centroidStale_ = 0;
  Vertex3D centroid_;
  Vertex3D* transformedCopy_ = nullptr;
};

struct VertexNormalPair {
  std::uint32_t vertexIndex = 0;
  std::uint32_t normalIndex = 0;
};
static_assert(sizeof(VertexNormalPair) == 8);

// Refers to two tables that belong to its creator.
class VertexNormalTable : public SlotTable {
 public:
  VertexNormalTable(std::uint64_t capacity, VertexTable& vertices, VertexTable& normals);

  // Adds the position, the normal and their pair with the same `exclusive`; on failure all three
  // tables are left as they were.
  virtual std::uint32_t AddPair(const Vertex3D& position, const Vector3D& normal, int exclusive);
  // Drops one reference on the pair and on each of its two slots.
  virtual int ReleasePair(std::uint32_t pairIndex);
  virtual void* CopyPairs(std::uint32_t& count, const std::uint8_t*& useMap, void* buffer);
  // Replaces pair indices by offset + vertex index, in place, up to the first entry that is 0 or
  // above capacity; returns how many were replaced.
  virtual int VertexIndices(std::uint32_t* indices, int entries, std::uint32_t offset);
  virtual int NormalIndices(std::uint32_t* indices, int entries);
  virtual int GetPair(std::uint32_t pairIndex, Vertex3D& position, Vector3D& normal);
  // Points through the point matrix, normals through the normal matrix; the selection is kept.
  virtual void Transform(Transform3D& transform);

 protected:
  VertexNormalPair PairAt(std::uint32_t pairIndex) const;

  VertexTable* vertices_;
  VertexTable* normals_;
};

}  // namespace gyrovue
