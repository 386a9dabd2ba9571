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
      verticesPerPolygon(perPolygon),
      vertices(&vertexTable),
      normals(&normalTable),
      pairs(&pairTable),
      lights(&sceneLights) {
  if (!Object3D::IsValid() || !SlotTable::IsValid() || perPolygon == 0) return;
  placement = std::move(ownPlacement);
  if (placement == nullptr) placement.reset(TryNew<Transform3D>());
  if (placement == nullptr) return;
  scratchIndices.reset(TryNewArray<std::uint32_t>(perPolygon));
  if (scratchIndices == nullptr) return;
  scratchColours.reset(TryNewArray<ColorRGB>(perPolygon));
  if (scratchColours == nullptr) return;
  frontColours.reset(TryNewArray<ColorRGB>(polygonCapacity));
  if (frontColours == nullptr) return;
  backColours.reset(TryNewArray<ColorRGB>(polygonCapacity));
  if (backColours == nullptr) {
    frontColours.reset();
    return;
  }
  SetShadingParameters(ShadingParameters{});
  built = 1;
}

ColorPolygons3D::~ColorPolygons3D() {
  ReleaseShading();
}

int ColorPolygons3D::IsValid() {
  return built;
}

void ColorPolygons3D::GetTotals(int& AItemsTotal, int& AVerticesTotal, int& AVerticesPerItem,
                                int& AColorBytesPerItem) {
  AItemsTotal = static_cast<int>(Count());
  if (debugOut != nullptr) debugOut->ItemsTotal(AItemsTotal);
  AVerticesTotal = static_cast<int>(vertices->Capacity());
  if (debugOut != nullptr) debugOut->VerticesTotal(AVerticesTotal);
  // A valid polygon table bounds verticesPerPolygon far below these products' overflow.
  AVerticesPerItem = static_cast<int>(verticesPerPolygon);
  if (shadingMethod == kShadingLitRgb)
    AColorBytesPerItem = static_cast<int>(3 * verticesPerPolygon);
  else if (shadingMethod == kShadingOutline)
    AColorBytesPerItem = 0;
  else
    AColorBytesPerItem = 3;
}

void ColorPolygons3D::ResetPlacement() {
  Object3D::ResetPlacement();
  if (placement != nullptr) placement->Reset();
}

void ColorPolygons3D::ApplyTransform(Transform3D& transform) {
  Object3D::ApplyTransform(transform);
  pairs->Transform(transform);
}

const char* ColorPolygons3D::ClassName() {
  return "ColorPolygons3D";
}

int ColorPolygons3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "ColorPolygons3D") == 0) return 1;
  return Object3D::IsA(name);
}

std::uint32_t ColorPolygons3D::AddPolygonVertices(const Vertex3D* corners,
                                                  const Vector3D* cornerNormals,
                                                  std::uint32_t count, const ColorRGB& front,
                                                  const ColorRGB& back, int exclusivePairs,
                                                  int exclusivePolygon) {
  if (!built || count == 0) return 0;
  const std::uint32_t n = count < verticesPerPolygon ? count : verticesPerPolygon;
  std::uint32_t added = 0;
  for (; added < n; ++added) {
    const std::uint32_t pair = pairs->AddPair(corners[added], cornerNormals[added], exclusivePairs);
    if (pair == 0) break;
    scratchIndices[added] = pair;
  }
  if (added == n) {
    for (std::uint32_t i = n; i < verticesPerPolygon; ++i)
      scratchIndices[i] = 0;
    const std::uint32_t index = Add(scratchIndices.get(), exclusivePolygon);
    if (index != 0) {
      frontColours[index - 1] = front;
      backColours[index - 1] = back;
      return index;
    }
  }
  while (added > 0)
    pairs->ReleasePair(scratchIndices[--added]);
  return 0;
}

void ColorPolygons3D::SetShadingParameters(const ShadingParameters& parameters) {
  shading = parameters;
}

void ColorPolygons3D::SetShadingMethod(int method) {
  shadingMethod = method;
}

void ColorPolygons3D::SetTwoSided(int sides) {
  twoSided = sides;
}

void ColorPolygons3D::ReadPairList(std::uint32_t index, std::uint32_t* out) const {
  std::memcpy(out, Slot(index), std::size_t{verticesPerPolygon} * sizeof(std::uint32_t));
}

int ColorPolygons3D::GetPolygonCentre(std::uint32_t index, Vertex3D& out) {
  if (!built || !IsPolygon(index)) return 0;
  ReadPairList(index, scratchIndices.get());
  float sx = 0, sy = 0, sz = 0;
  std::uint32_t summed = 0;
  for (std::uint32_t j = 0; j < verticesPerPolygon && scratchIndices[j] != 0; ++j) {
    // A pair slot that is free, or names a vertex slot the table does not have, is skipped.
    VertexNormalPair pair;
    if (!pairs->Get(scratchIndices[j], &pair)) continue;
    Vertex3D v;
    if (!vertices->GetVertex(pair.vertexIndex, v)) continue;
    sx += v.x;
    sy += v.y;
    sz += v.z;
    ++summed;
  }
  if (summed == 0) return 0;
  const float n = static_cast<float>(summed);
  SetXYZ(out, sx / n, sy / n, sz / n);
  return 1;
}

void ColorPolygons3D::ReleaseShading() {
  lights->ReleaseDiffuse(diffuseBuffer);
  lights->ReleaseSpecular(specularBuffer);
  diffuseBuffer = nullptr;
  specularBuffer = nullptr;
}

}  // namespace gyrovue::geometry
