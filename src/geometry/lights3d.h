// The scene's point lights and the Phong lighting of polygon meshes. A mesh lights itself in two
// passes per draw: a diffuse pass that depends only on the geometry and the lights, and a specular
// pass toward the eye. The two buffers they answer belong to the mesh until it releases them; the
// pair produced by the latest specular pass is what ColourVertices and ClassifyFacing read.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/slot_table.h"
#include "geometry/shading_parameters.h"

namespace gyrovue {
class VertexTable;
class VertexNormalTable;
}  // namespace gyrovue

namespace gyrovue::render {
class Camera3D;
}  // namespace gyrovue::render

namespace gyrovue::geometry {

struct Light {
  Vertex3D position;
  ColorRGB colour;
  float scaleRed = 0, scaleGreen = 0, scaleBlue = 0;  // channel / 255
};

struct DiffuseFactors {
  float red = 0, green = 0, blue = 0;
};

// Ambient plus diffuse factors per pair, and the reflection of every light direction about every
// pair's normal, which the specular pass needs.
struct DiffuseBuffer {
  std::uint32_t pairCapacity = 0;
  std::uint32_t lightCount = 0;
  std::uint32_t lightsUsed = 0;  // rows filled by the latest diffuse pass
  ShadingParameters parameters;
  // lightCount rows of pairCapacity entries; entry [k * pairCapacity + p - 1].
  std::unique_ptr<Vector3D[]> reflections;
  std::unique_ptr<DiffuseFactors[]> diffuse;
};

struct SpecularBuffer {
  std::uint32_t pairCapacity = 0;
  std::unique_ptr<std::uint8_t[]> facing;  // bit 0: the pair's normal faces the eye
  std::unique_ptr<ColorRGB[]> highlight;
};

// Which way the pairs of a polygon face, as ClassifyFacing answers: all toward the eye (also when
// no specular pass is current), all away from it, or some of each.
enum class Facing { kEye, kAway, kBoth };

// The exponent actually used for a shininess value: truncated toward zero, its magnitude taken
// (a sign typo then still gives a highlight), NaN as 0, capped at the int range.
int SpecularExponentOf(float specularExponent);
// m to the power n; n = 10, the default, has a fixed multiplication sequence.
float SpecularPower(float m, int n);

class Lights3D {
 public:
  explicit Lights3D(std::uint32_t lightCapacity);
  ~Lights3D();
  Lights3D(const Lights3D&) = delete;
  Lights3D& operator=(const Lights3D&) = delete;

  bool IsValid();
  // Index of the new light, 0 when the table is full.
  std::uint32_t AddLight(const Vertex3D& position, const ColorRGB& colour);
  void SetParameters(const ShadingParameters& parameters);
  // `vertices` and `normals` are the tables `pairs` was built over, holding the transformed
  // copies of the current draw. `buffer` is reused when it is large enough, otherwise replaced;
  // false, with `buffer` released, when an allocation fails.
  bool PrepareDiffuse(VertexNormalTable& pairs, VertexTable& vertices, VertexTable& normals,
                      const ShadingParameters& shading, std::unique_ptr<DiffuseBuffer>& buffer);
  // Makes (diffuse, the answer) the current buffers. `buffer` is reused or replaced as above.
  bool PrepareSpecular(VertexNormalTable& pairs, VertexTable& vertices, VertexTable& normals,
                       render::Camera3D& camera, const DiffuseBuffer* diffuse,
                       std::unique_ptr<SpecularBuffer>& buffer);
  void SetCurrentBuffers(const DiffuseBuffer* diffuse, const SpecularBuffer* specular);
  // Final colours of one polygon's corners, walking `list` up to `maximum` entries or its first
  // 0; answers the number coloured.
  std::uint32_t ColourVertices(const std::uint32_t* list, std::uint32_t maximum,
                               const ColorRGB& front, const ColorRGB& back, ColorRGB* out);
  Facing ClassifyFacing(const std::uint32_t* list, std::uint32_t maximum);
  // Frees the buffer; it is no longer current.
  void ReleaseDiffuse(std::unique_ptr<DiffuseBuffer>& buffer);
  void ReleaseSpecular(std::unique_ptr<SpecularBuffer>& buffer);

  const ShadingParameters& Parameters() const { return parameters_; }
  std::uint32_t LightCount() { return lights_.Count(); }

 private:
  // Grows the reusable copy of a table's (transformed) vertices; null when that fails.
  Vertex3D* CopyOf(VertexTable& table, std::unique_ptr<Vertex3D[]>& copy,
                   std::uint32_t& copyCapacity, const std::uint8_t*& useMap);
  // Partial walk shared by ColourVertices and ClassifyFacing: the pair at list[j], or 0 at the end.
  std::uint32_t PairAt(const std::uint32_t* list, std::uint32_t j) const;
  // The transformed vertices and normals of the draw, and room for one direction per vertex.
  struct DrawTables;
  bool PrepareTables(VertexTable& vertices, VertexTable& normals, DrawTables& out);
  // Adds light `k`'s diffuse term to every pair and stores the light's reflections.
  void AddDiffuse(Light light, std::uint32_t k, VertexNormalTable& pairs, const DrawTables& tables,
                  const ShadingParameters& shading, DiffuseBuffer& buffer);
  // Adds light `k`'s highlight to every pair, toward the directions to the eye in the tables.
  void AddSpecular(Light light, std::uint32_t k, VertexNormalTable& pairs, const DrawTables& tables,
                   const DiffuseBuffer& diffuse, SpecularBuffer& buffer) const;

  bool valid_ = false;
  SlotTable lights_;
  const DiffuseBuffer* currentDiffuse_ = nullptr;
  const SpecularBuffer* currentSpecular_ = nullptr;
  ShadingParameters parameters_;
  // Working copies kept between draws, so a lit frame allocates only when a mesh grows.
  std::unique_ptr<Vertex3D[]> vertexCopy_;
  std::uint32_t vertexCopyCapacity_ = 0;
  std::unique_ptr<Vertex3D[]> normalCopy_;
  std::uint32_t normalCopyCapacity_ = 0;
  std::unique_ptr<Vector3D[]> directions_;
  std::uint32_t directionsCapacity_ = 0;
};

}  // namespace gyrovue::geometry
