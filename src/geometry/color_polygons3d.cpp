/*
 * Stores polygons as fixed-length lists of pair indices in a slot table, with a front and a back
 * colour per polygon in separate arrays. Corner positions and normals are in the vertex, normal
 * and pair tables, which are only pointed to and can be shared. Adding a polygon first takes a
 * reference on a pair for each corner and then stores the list, undoing the references if any step
 * fails. The constructor makes all working arrays, so built_ must be checked before they are used.
 */
#include "geometry/color_polygons3d.h"

#include <cstring>

#include "foundation/allocation.h"
#include "foundation/vertex_tables.h"
#include "geometry/debug_out.h"

namespace gyrovue::geometry {

ColorPolygons3D::ColorPolygons3D(std::uint32_t polygonCapacity, std::uint32_t perPolygon,
                                 VertexTable& vertexTable, VertexTable& normalTable,
                                 VertexNormalTable& pairTable, Lights3D& sceneLights,
                                 std::unique_ptr<Transform3D> ownPlacement)
    : SlotTable(polygonCapacity, std::uint64_t{perPolygon} * sizeof(std::uint32_t)),
      verticesPerPolygon_(perPolygon),
      vertices_(&vertexTable),
      normals_(&normalTable),
      pairs_(&pairTable),
      lights_(&sceneLights) {
  // Both base classes are asked by name, since this class's own IsValid answers from built_, which
  // is set only at the end. Every early return therefore leaves the object invalid.
  if (!Object3D::IsValid() || !SlotTable::IsValid() || perPolygon == 0) return;
  placement_ = std::move(ownPlacement);
  if (placement_ == nullptr) placement_.reset(TryNew<Transform3D>());
  if (placement_ == nullptr) return;
  // Room for one polygon's pair list, overwritten by both AddPolygonVertices and GetPolygonCentre;
  // its contents do not last from one call to the next.
  scratchIndices_.reset(TryNewArray<std::uint32_t>(perPolygon));
  if (scratchIndices_ == nullptr) return;
  scratchColours_.reset(TryNewArray<ColorRGB>(perPolygon));
  if (scratchColours_ == nullptr) return;
  frontColours_.reset(TryNewArray<ColorRGB>(polygonCapacity));
  if (frontColours_ == nullptr) return;
  backColours_.reset(TryNewArray<ColorRGB>(polygonCapacity));
  if (backColours_ == nullptr) {
    frontColours_.reset();
    return;
  }
  SetShadingParameters(ShadingParameters{});
  built_ = true;
}

ColorPolygons3D::~ColorPolygons3D() {
  // Uses lights_, so the lights must outlive this object.
  ReleaseShading();
}

bool ColorPolygons3D::IsValid() {
  return built_;
}

ItemTotals ColorPolygons3D::GetTotals() {
  ItemTotals totals;
  totals.items = static_cast<int>(Count());
  if (debugOut_ != nullptr) debugOut_->ItemsTotal(totals.items);
  // The capacity, not the number in use: vertex indices can lie anywhere up to it.
  totals.vertices = static_cast<int>(vertices_->Capacity());
  if (debugOut_ != nullptr) debugOut_->VerticesTotal(totals.vertices);
  // A valid polygon table bounds verticesPerPolygon_ far below these products' overflow.
  totals.verticesPerItem = static_cast<int>(verticesPerPolygon_);
  // Lit RGB needs three bytes per corner, so 12 for four corners; an outline needs none, and any
  // other method takes one colour of three bytes per polygon.
  if (shadingMethod_ == kShadingLitRgb)
    totals.colorBytesPerItem = static_cast<int>(3 * verticesPerPolygon_);
  else if (shadingMethod_ == kShadingOutline)
    totals.colorBytesPerItem = 0;
  else
    totals.colorBytesPerItem = 3;
  return totals;
}

void ColorPolygons3D::ResetPlacement() {
  Object3D::ResetPlacement();
  // placement_ is still null when the constructor stopped early.
  if (placement_ != nullptr) placement_->Reset();
}

void ColorPolygons3D::ApplyTransform(Transform3D& transform) {
  Object3D::ApplyTransform(transform);
  // Polygons hold only pair indices, so moving the tables behind the pairs moves them without
  // touching their own slots.
  pairs_->Transform(transform);
}

const char* ColorPolygons3D::ClassName() {
  return "ColorPolygons3D";
}

bool ColorPolygons3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "ColorPolygons3D") == 0) return true;
  return Object3D::IsA(name);
}

std::uint32_t ColorPolygons3D::AddPolygonVertices(const Vertex3D* corners,
                                                  const Vector3D* cornerNormals,
                                                  std::uint32_t count, const ColorRGB& front,
                                                  const ColorRGB& back, bool exclusivePairs,
                                                  bool exclusivePolygon) {
  if (!built_ || count == 0) return 0;
  // Corners beyond the polygon's fixed length are dropped.
  const std::uint32_t n = count < verticesPerPolygon_ ? count : verticesPerPolygon_;
  std::uint32_t added = 0;
  for (; added < n; ++added) {
    const std::uint32_t pair =
        pairs_->AddPair(corners[added], cornerNormals[added], exclusivePairs);
    if (pair == 0) break;
    scratchIndices_[added] = pair;
  }
  if (added == n) {
    // Zeros end a short list and clear what an earlier call left in the scratch array, so that
    // equal polygons have equal bytes when Add compares them. With room for four, a triangle of
    // pairs 5, 6, 7 is stored as 5, 6, 7, 0.
    for (std::uint32_t i = n; i < verticesPerPolygon_; ++i)
      scratchIndices_[i] = 0;
    const std::uint32_t index = Add(scratchIndices_.get(), exclusivePolygon);
    if (index != 0) {
      // Slots count from 1 and the colour arrays from 0. When Add shares an equal polygon, its
      // colours are replaced by the new ones.
      frontColours_[index - 1] = front;
      backColours_[index - 1] = back;
      return index;
    }
  }
  // `added` is the number of pairs taken so far, so this undoes both a corner that failed midway
  // and a full polygon table.
  while (added > 0)
    pairs_->ReleasePair(scratchIndices_[--added]);
  return 0;
}

void ColorPolygons3D::SetShadingParameters(const ShadingParameters& parameters) {
  shading_ = parameters;
}

void ColorPolygons3D::SetShadingMethod(int method) {
  shadingMethod_ = method;
}

void ColorPolygons3D::SetTwoSided(bool sides) {
  twoSided_ = sides;
}

void ColorPolygons3D::ReadPairList(std::uint32_t index, std::uint32_t* out) const {
  // No check of index here, and out needs room for verticesPerPolygon_ entries.
  std::memcpy(out, Slot(index), std::size_t{verticesPerPolygon_} * sizeof(std::uint32_t));
}

bool ColorPolygons3D::GetPolygonCentre(std::uint32_t index, Vertex3D& out) {
  if (!built_ || !IsPolygon(index)) return false;
  ReadPairList(index, scratchIndices_.get());
  float sx = 0, sy = 0, sz = 0;
  std::uint32_t summed = 0;
  for (std::uint32_t j = 0; j < verticesPerPolygon_ && scratchIndices_[j] != 0; ++j) {
    // A pair slot that is free, or names a vertex slot the table does not have, is skipped.
    VertexNormalPair pair;
    if (!pairs_->Get(scratchIndices_[j], &pair)) continue;
    Vertex3D v;
    if (!vertices_->GetVertex(pair.vertexIndex, v)) continue;
    sx += v.x;
    sy += v.y;
    sz += v.z;
    ++summed;
  }
  if (summed == 0) return false;
  // Divides by the corners actually summed, not by the fixed length. A vertex named by two corners
  // counts twice, unlike in VertexTable::Centroid.
  const float n = static_cast<float>(summed);
  SetXYZ(out, sx / n, sy / n, sz / n);
  return true;
}

void ColorPolygons3D::ReleaseShading() {
  lights_->ReleaseDiffuse(diffuseBuffer_);
  lights_->ReleaseSpecular(specularBuffer_);
}

}  // namespace gyrovue::geometry
