/*
 * Lights vertex/normal pairs in two passes and turns the result into corner colours and a facing
 * answer. PrepareDiffuse fills the ambient plus diffuse factors of the pairs and one row of
 * reflected directions per light; PrepareSpecular then matches row k with the k-th light it
 * visits, so the light table has to stay unchanged between the two. Both passes work on table
 * copies held in members, and one directions array serves each light in turn and then the eye. A
 * successful specular pass sets the two current buffers, which ColourVertices and ClassifyFacing
 * read.
 */
#include "geometry/lights3d.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "foundation/transform3d.h"
#include "foundation/vertex_tables.h"
#include "geometry/pair_slots.h"
#include "render/camera3d.h"

namespace gyrovue::geometry {
namespace {

// Normalised direction from each used vertex toward `target`.
void DirectionsToward(const Vertex3D& target, const Vertex3D* vertices, const std::uint8_t* use,
                      std::uint32_t count, Vector3D* out) {
  for (std::uint32_t v = 0; v < count; ++v) {
    if (use[v] == SlotTable::kFree) continue;
    Difference(target, vertices[v], out[v]);
    // At unit length, the dot product with a unit normal is the cosine of the angle between them.
    SetVectorLength(out[v], 1.0f);
  }
}

Vector3D AsVector(const Vertex3D& v) {
  return Vector3D{v.x, v.y, v.z};
}

}  // namespace

int SpecularExponentOf(float specularExponent) {
  // NaN would pass through trunc and fabs unchanged, so it is answered first.
  if (std::isnan(specularExponent)) return 0;
  // For example, -10.7 truncates to -10 and becomes 10. The range is applied in double, which
  // holds the largest int exactly where float does not.
  return SaturatingTruncate<int>(std::fabs(std::trunc(static_cast<double>(specularExponent))), 0,
                                 std::numeric_limits<int>::max());
}

float SpecularPower(float m, int n) {
  if (n == 10) {
    // m^2 * m^4 * m^4 is m^10 in four multiplications.
    const float m2 = m * m;
    const float m4 = m2 * m2;
    return m2 * m4 * m4;
  }
  float result = 1.0f;
  // Squares m once per bit of n and multiplies in the powers whose bit is set: n = 5, binary 101,
  // takes m and m^4. With n = 0 the answer is 1. A negative n would become a huge exponent, but
  // SpecularExponentOf never gives one.
  for (unsigned bits = static_cast<unsigned>(n); bits != 0; bits >>= 1) {
    if (bits & 1u) result *= m;
    m *= m;
  }
  return result;
}

Lights3D::Lights3D(std::uint32_t lightCapacity) : lights_(lightCapacity, sizeof(Light)) {
  valid_ = lights_.IsValid() != 0;
}

Lights3D::~Lights3D() = default;

bool Lights3D::IsValid() {
  return valid_;
}

std::uint32_t Lights3D::AddLight(const Vertex3D& position, const ColorRGB& colour) {
  Light light;
  // Clears any padding as well, so the raw bytes handed to the table are all defined.
  std::memset(static_cast<void*>(&light), 0, sizeof light);
  light.position = position;
  light.colour = colour;
  light.scaleRed = static_cast<float>(colour.red) / 255.0f;
  light.scaleGreen = static_cast<float>(colour.green) / 255.0f;
  light.scaleBlue = static_cast<float>(colour.blue) / 255.0f;
  return lights_.Add(&light, 1);
}

void Lights3D::SetParameters(const ShadingParameters& given) {
  parameters_ = given;
}

// Room is made for the whole capacity, because the copy is indexed by slot. The answer points into
// `copy` and lasts until that array is replaced.
Vertex3D* Lights3D::CopyOf(VertexTable& table, std::unique_ptr<Vertex3D[]>& copy,
                           std::uint32_t& copyCapacity, const std::uint8_t*& useMap) {
  if (!ReserveArray(copy, copyCapacity, table.Capacity())) return nullptr;
  std::uint32_t copied = 0;
  if (table.CopyVertices(copied, useMap, copy.get()) == nullptr) return nullptr;
  return copy.get();
}

// Borrows the arrays of the members, so it is good for one pass only. `directions` can be written
// even through a const DrawTables, which is how AddDiffuse refills it for each light.
struct Lights3D::DrawTables {
  const Vertex3D* vertex = nullptr;
  const std::uint8_t* vertexUse = nullptr;
  const Vertex3D* normal = nullptr;
  std::uint32_t vertexCapacity = 0;
  std::uint32_t normalCapacity = 0;
  Vector3D* directions = nullptr;

  // The pair's indices, when both name slots of the tables.
  bool Usable(const VertexNormalPair& pair) const {
    return InRange(pair.vertexIndex, vertexCapacity) && InRange(pair.normalIndex, normalCapacity);
  }
};

bool Lights3D::PrepareTables(VertexTable& vertices, VertexTable& normals, DrawTables& out) {
  const std::uint8_t* normalUse = nullptr;
  out.vertex = CopyOf(vertices, vertexCopy_, vertexCopyCapacity_, out.vertexUse);
  out.normal = CopyOf(normals, normalCopy_, normalCopyCapacity_, normalUse);
  out.vertexCapacity = vertices.Capacity();
  out.normalCapacity = normals.Capacity();
  if (out.vertex == nullptr || out.normal == nullptr ||
      !ReserveArray(directions_, directionsCapacity_, out.vertexCapacity))
    return false;
  out.directions = directions_.get();
  return true;
}

namespace {

std::unique_ptr<DiffuseBuffer> NewDiffuseBuffer(std::uint32_t pairs, std::uint32_t lights) {
  std::uint64_t reflectionCount = 0;
  if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(Vector3D), &reflectionCount, lights, pairs))
    return nullptr;
  std::unique_ptr<DiffuseBuffer> buffer(TryNew<DiffuseBuffer>());
  if (buffer == nullptr) return nullptr;
  buffer->reflections.reset(TryNewArray<Vector3D>(reflectionCount));
  buffer->diffuse.reset(TryNewArray<DiffuseFactors>(pairs));
  if (buffer->reflections == nullptr || buffer->diffuse == nullptr) return nullptr;
  buffer->pairCapacity = pairs;
  buffer->lightCount = lights;
  return buffer;
}

std::unique_ptr<SpecularBuffer> NewSpecularBuffer(std::uint32_t pairs) {
  std::unique_ptr<SpecularBuffer> buffer(TryNew<SpecularBuffer>());
  if (buffer == nullptr) return nullptr;
  buffer->facing.reset(TryNewArray<std::uint8_t>(pairs));
  buffer->highlight.reset(TryNewArray<ColorRGB>(pairs));
  if (buffer->facing == nullptr || buffer->highlight == nullptr) return nullptr;
  buffer->pairCapacity = pairs;
  return buffer;
}

// The light in `slot`, copied out of the table's unaligned storage.
Light LightIn(const void* slot) {
  Light light;
  std::memcpy(static_cast<void*>(&light), slot, sizeof light);
  return light;
}

}  // namespace

// The loops below keep what they read in locals: the byte and float stores into the buffers could
// otherwise alias the tables and the light, which would then be read again for every pair.
void Lights3D::AddDiffuse(const Light light, std::uint32_t k, VertexNormalTable& pairs,
                          const DrawTables& tables, const ShadingParameters& shading,
                          DiffuseBuffer& buffer) {
  const std::uint32_t P = pairs.Capacity();
  const void* pairElements = pairs.Elements();
  const std::uint8_t* pairUse = pairs.UseMap();
  const DrawTables t = tables;
  const float diffuseCoefficient = shading.diffuse;
  DirectionsToward(light.position, t.vertex, t.vertexUse, t.vertexCapacity, t.directions);
  // The row stride is the buffer's own capacity, which may exceed P in a reused buffer: with
  // capacity 1000, light 2 starts at entry 2000. AddSpecular uses the same stride.
  Vector3D* reflection = buffer.reflections.get() + std::uint64_t{k} * buffer.pairCapacity;
  DiffuseFactors* factors = buffer.diffuse.get();
  for (std::uint32_t p = 1; p <= P; ++p) {
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    const VertexNormalPair pair = PairOf(pairElements, p);
    if (!t.Usable(pair)) continue;
    const Vector3D& L = t.directions[pair.vertexIndex - 1];
    const Vector3D N = AsVector(t.normal[pair.normalIndex - 1]);
    const float c = Dot(N, L);
    const float E = c * diffuseCoefficient;
    DiffuseFactors& d = factors[p - 1];
    // A light behind the normal adds nothing, and neither does a NaN. The reflection below is
    // stored in either case, since the specular pass reads it for each usable pair.
    if (E >= 0) {
      d.red += E * light.scaleRed;
      d.green += E * light.scaleGreen;
      d.blue += E * light.scaleBlue;
    }
    const float twoC = 2.0f * c;
    // Mirrors L about N as 2(N.L)N - L: N = (0, 0, 1) and L = (0.6, 0, 0.8) give c = 0.8 and the
    // reflection (-0.6, 0, 0.8).
    SetXYZ(reflection[p - 1], twoC * N.x - L.x, twoC * N.y - L.y, twoC * N.z - L.z);
  }
}

bool Lights3D::PrepareDiffuse(VertexNormalTable& pairs, VertexTable& vertices, VertexTable& normals,
                              const ShadingParameters& shading,
                              std::unique_ptr<DiffuseBuffer>& buffer) {
  const std::uint32_t P = pairs.Capacity();
  const std::uint32_t K = lights_.Count();
  // A larger buffer from an earlier draw is kept. Releasing the old one first also stops it being
  // current and frees its memory before the new one is asked for.
  if (buffer == nullptr || buffer->pairCapacity < P || buffer->lightCount < K) {
    ReleaseDiffuse(buffer);
    buffer = NewDiffuseBuffer(P, K);
    if (buffer == nullptr) return false;
  }
  // The specular pass takes its coefficient and exponent from this copy.
  buffer->parameters = shading;

  DrawTables tables;
  if (!PrepareTables(vertices, normals, tables)) {
    ReleaseDiffuse(buffer);
    return false;
  }
  const std::uint8_t* pairUse = pairs.UseMap();
  const float A = shading.ambientIntensity * shading.ambient;
  for (std::uint32_t p = 1; p <= P; ++p) {
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    // AddDiffuse only adds, so a reused buffer needs this fresh start. With ambient 0.2, diffuse
    // 0.6 and one white light at c = 0.5, the factor ends at 0.2 + 0.3 = 0.5.
    buffer->diffuse[p - 1] = DiffuseFactors{A, A, A};
  }

  std::uint32_t lightIndex = 0;
  std::uint32_t k = 0;
  for (const void* slot = lights_.First(lightIndex); slot != nullptr && k < K;
       slot = lights_.Next(lightIndex), ++k)
    AddDiffuse(LightIn(slot), k, pairs, tables, shading, *buffer);
  buffer->lightsUsed = k;
  return true;
}

void Lights3D::AddSpecular(const Light light, std::uint32_t k, VertexNormalTable& pairs,
                           const DrawTables& tables, const DiffuseBuffer& diffuse,
                           SpecularBuffer& buffer) const {
  const std::uint32_t P = pairs.Capacity();
  const void* pairElements = pairs.Elements();
  const std::uint8_t* pairUse = pairs.UseMap();
  const DrawTables t = tables;
  const float s = diffuse.parameters.specular;
  const int n = SpecularExponentOf(diffuse.parameters.specularExponent);
  // Highlights are kept on the channel scale and not as factors: red 255 with a coefficient of 0.2
  // gives 51 at full strength, which ColourVertices adds after scaling the polygon's colour.
  const float cr = static_cast<float>(light.colour.red) * s;
  const float cg = static_cast<float>(light.colour.green) * s;
  const float cb = static_cast<float>(light.colour.blue) * s;
  const Vector3D* reflection = diffuse.reflections.get() + std::uint64_t{k} * diffuse.pairCapacity;
  const Vector3D* toEye = t.directions;
  ColorRGB* highlight = buffer.highlight.get();
  for (std::uint32_t p = 1; p <= P; ++p) {
    // Pairs whose indices are unusable are treated as free.
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    const VertexNormalPair pair = PairOf(pairElements, p);
    if (!t.Usable(pair)) continue;
    const float m = Dot(reflection[p - 1], toEye[pair.vertexIndex - 1]);
    // Negative values have to go before the power is taken, since an even exponent such as 10
    // would turn them into a highlight. NaN is dropped too.
    if (!(m >= 0)) continue;
    const float f = SpecularPower(m, n);
    ColorRGB& h = highlight[p - 1];
    ColorRGBFromFloats(cr * f + static_cast<float>(h.red), cg * f + static_cast<float>(h.green),
                       cb * f + static_cast<float>(h.blue), h);
  }
}

bool Lights3D::PrepareSpecular(VertexNormalTable& pairs, VertexTable& vertices,
                               VertexTable& normals, render::Camera3D& camera,
                               const DiffuseBuffer* diffuse,
                               std::unique_ptr<SpecularBuffer>& buffer) {
  const std::uint32_t P = pairs.Capacity();
  if (buffer == nullptr || buffer->pairCapacity < P) {
    ReleaseSpecular(buffer);
    buffer = NewSpecularBuffer(P);
    if (buffer == nullptr) return false;
  }
  DrawTables tables;
  // The diffuse buffer must cover each pair slot, because AddSpecular finds its reflections by
  // pair number.
  if (!PrepareTables(vertices, normals, tables) || diffuse == nullptr ||
      diffuse->pairCapacity < P) {
    ReleaseSpecular(buffer);
    return false;
  }

  Vertex3D eye;
  camera.GetEyePosition(eye);
  DirectionsToward(eye, tables.vertex, tables.vertexUse, tables.vertexCapacity, tables.directions);
  const void* pairElements = pairs.Elements();
  const std::uint8_t* pairUse = pairs.UseMap();
  const DrawTables t = tables;
  ColorRGB* highlight = buffer->highlight.get();
  std::uint8_t* facing = buffer->facing.get();
  for (std::uint32_t p = 1; p <= P; ++p) {
    // Cleared for free slots too: AddSpecular accumulates, and the buffer may hold the highlights
    // of an earlier draw.
    highlight[p - 1] = ColorRGB{};
    facing[p - 1] = 0;
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    const VertexNormalPair pair = PairOf(pairElements, p);
    if (!t.Usable(pair)) continue;
    const Vector3D N = AsVector(t.normal[pair.normalIndex - 1]);
    // A pair seen exactly edge-on, with a dot product of 0, counts as facing the eye.
    if (Dot(t.directions[pair.vertexIndex - 1], N) >= 0) facing[p - 1] = 1;
  }

  std::uint32_t lightIndex = 0;
  std::uint32_t k = 0;
  for (const void* slot = lights_.First(lightIndex); slot != nullptr && k < diffuse->lightsUsed;
       slot = lights_.Next(lightIndex), ++k)
    AddSpecular(LightIn(slot), k, pairs, tables, *diffuse, *buffer);
  SetCurrentBuffers(diffuse, buffer.get());
  return true;
}

// Only borrows the buffers. Each must be given up through ReleaseDiffuse or ReleaseSpecular, which
// clear these pointers before the memory goes.
void Lights3D::SetCurrentBuffers(const DiffuseBuffer* diffuse, const SpecularBuffer* specular) {
  currentDiffuse_ = diffuse;
  currentSpecular_ = specular;
}

std::uint32_t Lights3D::PairAt(const std::uint32_t* list, std::uint32_t j) const {
  const std::uint32_t p = list[j];
  // An index past either buffer ends the walk just as 0 does. Both callers check first that the
  // two buffers are set.
  if (p == 0 || p > currentDiffuse_->pairCapacity || p > currentSpecular_->pairCapacity) return 0;
  return p;
}

std::uint32_t Lights3D::ColourVertices(const std::uint32_t* list, std::uint32_t maximum,
                                       const ColorRGB& front, const ColorRGB& back, ColorRGB* out) {
  if (currentDiffuse_ == nullptr || currentSpecular_ == nullptr) return 0;
  std::uint32_t j = 0;
  for (; j < maximum; ++j) {
    const std::uint32_t p = PairAt(list, j);
    if (p == 0) break;
    // The side is chosen per corner, so one polygon can mix front and back colours.
    const ColorRGB& colour = (currentSpecular_->facing[p - 1] & 1) ? front : back;
    const DiffuseFactors& d = currentDiffuse_->diffuse[p - 1];
    const ColorRGB& h = currentSpecular_->highlight[p - 1];
    ColorRGBFromFloats(d.red * static_cast<float>(colour.red) + static_cast<float>(h.red),
                       d.green * static_cast<float>(colour.green) + static_cast<float>(h.green),
                       d.blue * static_cast<float>(colour.blue) + static_cast<float>(h.blue),
                       out[j]);
  }
  return j;
}

Facing Lights3D::ClassifyFacing(const std::uint32_t* list, std::uint32_t maximum) {
  std::uint32_t facing = 0, away = 0;
  if (currentDiffuse_ != nullptr && currentSpecular_ != nullptr) {
    for (std::uint32_t j = 0; j < maximum; ++j) {
      const std::uint32_t p = PairAt(list, j);
      if (p == 0) break;
      if (currentSpecular_->facing[p - 1] & 1)
        ++facing;
      else
        ++away;
    }
  }
  // An empty list, or no current buffers, leaves both counts at 0 and must give kEye, so this test
  // comes first.
  if (away == 0) return Facing::kEye;
  if (facing == 0) return Facing::kAway;
  return Facing::kBoth;
}

void Lights3D::ReleaseDiffuse(std::unique_ptr<DiffuseBuffer>& buffer) {
  if (buffer == nullptr) return;
  if (buffer.get() == currentDiffuse_) currentDiffuse_ = nullptr;
  buffer.reset();
}

void Lights3D::ReleaseSpecular(std::unique_ptr<SpecularBuffer>& buffer) {
  if (buffer == nullptr) return;
  if (buffer.get() == currentSpecular_) currentSpecular_ = nullptr;
  buffer.reset();
}

}  // namespace gyrovue::geometry
