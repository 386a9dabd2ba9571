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

  void MarkAllUsed() override;
  void Clear() override;

  std::uint32_t AddVertex(const Vertex3D& vertex, bool exclusive);
  SlotRelease ReleaseVertex(std::uint32_t index);
  bool GetVertex(std::uint32_t index, Vertex3D& out) const;
  bool PutVertex(std::uint32_t index, const Vertex3D& vertex);
  // As CopyElements, but from the transformed copy when there is one.
  void* CopyVertices(std::uint32_t& count, const std::uint8_t*& useMap, void* buffer) const;
  // Moves the stored vertices of used slots with the transform's selected matrix.
  void Transform(const Transform3D& transform);
  // Replaces the transformed copy by the stored vertices moved by `transform`; null only drops
  // it. True when a copy was made.
  bool MakeTransformedCopy(const Transform3D* transform);
  // Mean of the used vertices ((0, 0, 0) when none); returns their number.
  std::uint32_t Centroid(Vertex3D& out);

 private:
  bool centroidStale_ = false;
  Vertex3D centroid_;
  AllocatedBlock<Vertex3D[]> transformedCopy_;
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
  std::uint32_t AddPair(const Vertex3D& position, const Vector3D& normal, bool exclusive);
  // Drops one reference on the pair and on each of its two slots.
  SlotRelease ReleasePair(std::uint32_t pairIndex);
  void* CopyPairs(std::uint32_t& count, const std::uint8_t*& useMap, void* buffer) const;
  // Replaces pair indices by offset + vertex index, in place, up to the first entry that is 0 or
  // above capacity; returns how many were replaced.
  int VertexIndices(std::uint32_t* indices, int entries, std::uint32_t offset) const;
  int NormalIndices(std::uint32_t* indices, int entries) const;
  bool GetPair(std::uint32_t pairIndex, Vertex3D& position, Vector3D& normal) const;
  // Points through the point matrix, normals through the normal matrix; the selection is kept.
  void Transform(Transform3D& transform);

 private:
  VertexNormalPair PairAt(std::uint32_t pairIndex) const;

  VertexTable* vertices_;
  VertexTable* normals_;
};

}  // namespace gyrovue
