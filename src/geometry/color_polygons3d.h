// A polygon mesh over shared vertex, normal and pair tables: the object is itself the table of its
// polygons (each a list of pair indices, 0-padded), with a front and a back colour per polygon and
// the shading settings its drawing applies. The drawing is the textured mesh's; this class holds
// what both share.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/object3d.h"
#include "foundation/slot_table.h"
#include "foundation/transform3d.h"
#include "geometry/lights3d.h"

namespace gyrovue {
class VertexTable;
class VertexNormalTable;
}  // namespace gyrovue

namespace gyrovue::geometry {

class DebugOutSink;

// Shading methods.
inline constexpr int kShadingNone = 0;     // unlit, textured records
inline constexpr int kShadingLit = 1;      // lit by the scene's lights
inline constexpr int kShadingLitRgb = 2;   // the same, colour bytes for every vertex reported
inline constexpr int kShadingOutline = 4;  // unlit, records without attributes

class ColorPolygons3D : public Object3D, public SlotTable {
 public:
  // The tables and the lights belong to the creator and must outlive the object; `placement`
  // (or a new identity transform) becomes the object's own. Invalid for verticesPerPolygon 0.
  ColorPolygons3D(std::uint32_t polygonCapacity, std::uint32_t verticesPerPolygon,
                  VertexTable& vertices, VertexTable& normals, VertexNormalTable& pairs,
                  Lights3D& lights, std::unique_ptr<Transform3D> placement = nullptr);
  ~ColorPolygons3D() override;

  bool IsValid() override;
  ItemTotals GetTotals() override;
  void ResetPlacement() override;
  void ApplyTransform(Transform3D& transform) override;
  const char* ClassName() override;
  bool IsA(const char* name) override;

  // Builds one polygon from the first min(count, verticesPerPolygon) corners; its index, or 0
  // (count 0, or a table full; the tables are then left as they were).
  std::uint32_t AddPolygonVertices(const Vertex3D* vertices, const Vector3D* normals,
                                   std::uint32_t count, const ColorRGB& front, const ColorRGB& back,
                                   bool exclusivePairs, bool exclusivePolygon);
  void SetShadingParameters(const ShadingParameters& parameters);
  // Any value is accepted; those without a drawing draw nothing.
  void SetShadingMethod(int method);
  void SetTwoSided(bool twoSided);
  // Mean stored position of the polygon's corners; false for a bad or free index.
  bool GetPolygonCentre(std::uint32_t index, Vertex3D& out);
  // Hands both lighting buffers back to the lights.
  void ReleaseShading();

  // Where the diagnostic lines go; none (the default) writes nothing.
  void SetDebugOut(DebugOutSink* sink) { debugOut_ = sink; }

  std::uint32_t VerticesPerPolygon() const { return verticesPerPolygon_; }
  int ShadingMethod() const { return shadingMethod_; }
  bool TwoSided() const { return twoSided_; }
  const ShadingParameters& Shading() const { return shading_; }
  ColorRGB FrontColour(std::uint32_t index) const { return frontColours_[index - 1]; }
  ColorRGB BackColour(std::uint32_t index) const { return backColours_[index - 1]; }

 protected:
  bool IsPolygon(std::uint32_t index) const { return IsUsed(index); }
  // Copies polygon `index`'s pair list (verticesPerPolygon entries) into `out`.
  void ReadPairList(std::uint32_t index, std::uint32_t* out) const;

  bool built_ = false;
  std::uint32_t verticesPerPolygon_ = 0;
  VertexTable* vertices_ = nullptr;
  VertexTable* normals_ = nullptr;
  VertexNormalTable* pairs_ = nullptr;
  std::unique_ptr<Transform3D> placement_;
  std::unique_ptr<std::uint32_t[]> scratchIndices_;
  std::unique_ptr<ColorRGB[]> scratchColours_;
  Lights3D* lights_ = nullptr;
  std::unique_ptr<ColorRGB[]> frontColours_;
  std::unique_ptr<ColorRGB[]> backColours_;
  std::unique_ptr<DiffuseBuffer> diffuseBuffer_;
  std::unique_ptr<SpecularBuffer> specularBuffer_;
  ShadingParameters shading_;
  int shadingMethod_ = kShadingLit;
  bool twoSided_ = true;
  DebugOutSink* debugOut_ = nullptr;
};

}  // namespace gyrovue::geometry
