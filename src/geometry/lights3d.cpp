#include "geometry/lights3d.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "foundation/transform3d.h"
#include "foundation/vertex_tables.h"
#include "render/camera3d.h"

namespace gyrovue::geometry {
namespace {

VertexNormalPair PairOf(const void* elements, std::uint32_t p) {
  VertexNormalPair pair;
  std::memcpy(
      &pair,
      static_cast<const std::uint8_t*>(elements) + std::uint64_t{p - 1} * sizeof(VertexNormalPair),
      sizeof pair);
  return pair;
}

bool InRange(std::uint32_t index, std::uint32_t capacity) {
  return index != 0 && index <= capacity;
}

// Normalised direction from each used vertex toward `target`.
void DirectionsToward(const Vertex3D& target, const Vertex3D* vertices, const std::uint8_t* use,
                      std::uint32_t count, Vector3D* out) {
  for (std::uint32_t v = 0; v < count; ++v) {
    if (use[v] == SlotTable::kFree) continue;
    Difference(target, vertices[v], out[v]);
    SetVectorLength(out[v], 1.0f);
  }
}

Vector3D AsVector(const Vertex3D& v) {
  return Vector3D{v.x, v.y, v.z};
}

}  // namespace

int SpecularExponentOf(float specularExponent) {
  if (std::isnan(specularExponent)) return 0;
  return SaturatingTruncate<int>(std::fabs(std::trunc(static_cast<double>(specularExponent))), 0,
                                 std::numeric_limits<int>::max());
}

float SpecularPower(float m, int n) {
  if (n == 10) {
    const float m2 = m * m;
    const float m4 = m2 * m2;
    return m2 * m4 * m4;
  }
  float result = 1.0f;
  for (unsigned bits = static_cast<unsigned>(n); bits != 0; bits >>= 1) {
    if (bits & 1u) result *= m;
    m *= m;
  }
  return result;
}

Lights3D::Lights3D(std::uint32_t lightCapacity) : lights_(lightCapacity, sizeof(Light)) {
  valid_ = lights_.IsValid();
}

Lights3D::~Lights3D() = default;

int Lights3D::IsValid() {
  return valid_;
}

std::uint32_t Lights3D::AddLight(const Vertex3D& position, const ColorRGB& colour) {
  Light light;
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

Vertex3D* Lights3D::CopyOf(VertexTable& table, std::unique_ptr<Vertex3D[]>& copy,
                           std::uint32_t& copyCapacity, const std::uint8_t*& useMap) {
  if (!ReserveArray(copy, copyCapacity, table.Capacity())) return nullptr;
  std::uint32_t copied = 0;
  if (table.CopyVertices(copied, useMap, copy.get()) == nullptr) return nullptr;
  return copy.get();
}

DiffuseBuffer* Lights3D::PrepareDiffuse(VertexNormalTable& pairs, VertexTable& vertices,
                                        VertexTable& normals, const ShadingParameters& shading,
                                        DiffuseBuffer* previous) {
  const std::uint32_t P = pairs.Capacity();
  const std::uint32_t K = lights_.Count();
  DiffuseBuffer* buffer = previous;
  if (buffer == nullptr || buffer->pairCapacity < P || buffer->lightCount < K) {
    ReleaseDiffuse(previous);
    std::uint64_t reflectionCount = 0;
    if (!CheckedProductBelow(kMaxAllocationBytes / sizeof(Vector3D), &reflectionCount, K, P))
      return nullptr;
    buffer = TryNew<DiffuseBuffer>();
    if (buffer == nullptr) return nullptr;
    buffer->reflections.reset(TryNewArray<Vector3D>(reflectionCount));
    buffer->diffuse.reset(TryNewArray<DiffuseFactors>(P));
    if (buffer->reflections == nullptr || buffer->diffuse == nullptr) {
      delete buffer;
      return nullptr;
    }
    buffer->pairCapacity = P;
    buffer->lightCount = K;
  }
  buffer->parameters = shading;

  const std::uint8_t* vertexUse = nullptr;
  const std::uint8_t* normalUse = nullptr;
  const Vertex3D* vertex = CopyOf(vertices, vertexCopy_, vertexCopyCapacity_, vertexUse);
  const Vertex3D* normal = CopyOf(normals, normalCopy_, normalCopyCapacity_, normalUse);
  const std::uint32_t vertexCapacity = vertices.Capacity();
  if (vertex == nullptr || normal == nullptr ||
      !ReserveArray(directions_, directionsCapacity_, vertexCapacity)) {
    ReleaseDiffuse(buffer);
    return nullptr;
  }
  const std::uint32_t normalCapacity = normals.Capacity();
  const void* pairElements = pairs.Elements();
  const std::uint8_t* pairUse = pairs.UseMap();

  const float A = shading.ambientIntensity * shading.ambient;
  for (std::uint32_t p = 1; p <= P; ++p) {
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    buffer->diffuse[p - 1] = DiffuseFactors{A, A, A};
  }

  std::uint32_t lightIndex = 0;
  std::uint32_t k = 0;
  for (auto* slot = static_cast<const Light*>(lights_.First(lightIndex)); slot != nullptr && k < K;
       slot = static_cast<const Light*>(lights_.Next(lightIndex)), ++k) {
    Light light;
    std::memcpy(static_cast<void*>(&light), slot, sizeof light);
    DirectionsToward(light.position, vertex, vertexUse, vertexCapacity, directions_.get());
    Vector3D* reflection = buffer->reflections.get() + std::uint64_t{k} * buffer->pairCapacity;
    for (std::uint32_t p = 1; p <= P; ++p) {
      if (pairUse[p - 1] == SlotTable::kFree) continue;
      const VertexNormalPair pair = PairOf(pairElements, p);
      if (!InRange(pair.vertexIndex, vertexCapacity) || !InRange(pair.normalIndex, normalCapacity))
        continue;
      const Vector3D& L = directions_[pair.vertexIndex - 1];
      const Vector3D N = AsVector(normal[pair.normalIndex - 1]);
      const float c = Dot(N, L);
      const float E = c * shading.diffuse;
      DiffuseFactors& d = buffer->diffuse[p - 1];
      if (E >= 0) {
        d.red += E * light.scaleRed;
        d.green += E * light.scaleGreen;
        d.blue += E * light.scaleBlue;
      }
      const float twoC = 2.0f * c;
      SetXYZ(reflection[p - 1], twoC * N.x - L.x, twoC * N.y - L.y, twoC * N.z - L.z);
    }
  }
  buffer->lightsUsed = k;
  return buffer;
}

SpecularBuffer* Lights3D::PrepareSpecular(VertexNormalTable& pairs, VertexTable& vertices,
                                          VertexTable& normals, render::Camera3D& camera,
                                          DiffuseBuffer* diffuse, SpecularBuffer* previous) {
  const std::uint32_t P = pairs.Capacity();
  SpecularBuffer* buffer = previous;
  if (buffer == nullptr || buffer->pairCapacity < P) {
    ReleaseSpecular(previous);
    buffer = TryNew<SpecularBuffer>();
    if (buffer == nullptr) return nullptr;
    buffer->facing.reset(TryNewArray<std::uint8_t>(P));
    buffer->highlight.reset(TryNewArray<ColorRGB>(P));
    if (buffer->facing == nullptr || buffer->highlight == nullptr) {
      delete buffer;
      return nullptr;
    }
    buffer->pairCapacity = P;
  }

  const std::uint8_t* vertexUse = nullptr;
  const std::uint8_t* normalUse = nullptr;
  const Vertex3D* vertex = CopyOf(vertices, vertexCopy_, vertexCopyCapacity_, vertexUse);
  const Vertex3D* normal = CopyOf(normals, normalCopy_, normalCopyCapacity_, normalUse);
  const std::uint32_t vertexCapacity = vertices.Capacity();
  if (diffuse == nullptr || diffuse->pairCapacity < P || vertex == nullptr || normal == nullptr ||
      !ReserveArray(directions_, directionsCapacity_, vertexCapacity)) {
    ReleaseSpecular(buffer);
    return nullptr;
  }
  const std::uint32_t normalCapacity = normals.Capacity();
  const void* pairElements = pairs.Elements();
  const std::uint8_t* pairUse = pairs.UseMap();

  Vertex3D eye;
  camera.GetEyePosition(eye);
  const Vector3D* toEye = directions_.get();
  DirectionsToward(eye, vertex, vertexUse, vertexCapacity, directions_.get());

  // Pairs whose indices are unusable are treated as free below.
  auto usable = [&](std::uint32_t p, VertexNormalPair& pair) {
    if (pairUse[p - 1] == SlotTable::kFree) return false;
    pair = PairOf(pairElements, p);
    return InRange(pair.vertexIndex, vertexCapacity) && InRange(pair.normalIndex, normalCapacity);
  };
  for (std::uint32_t p = 1; p <= P; ++p) {
    buffer->highlight[p - 1] = ColorRGB{};
    buffer->facing[p - 1] = 0;
    VertexNormalPair pair;
    if (!usable(p, pair)) continue;
    const Vector3D N = AsVector(normal[pair.normalIndex - 1]);
    if (Dot(toEye[pair.vertexIndex - 1], N) >= 0) buffer->facing[p - 1] = 1;
  }

  const float s = diffuse->parameters.specular;
  const int n = SpecularExponentOf(diffuse->parameters.specularExponent);
  std::uint32_t lightIndex = 0;
  std::uint32_t k = 0;
  for (auto* slot = static_cast<const Light*>(lights_.First(lightIndex));
       slot != nullptr && k < diffuse->lightsUsed;
       slot = static_cast<const Light*>(lights_.Next(lightIndex)), ++k) {
    Light light;
    std::memcpy(static_cast<void*>(&light), slot, sizeof light);
    const float cr = static_cast<float>(light.colour.red) * s;
    const float cg = static_cast<float>(light.colour.green) * s;
    const float cb = static_cast<float>(light.colour.blue) * s;
    const Vector3D* reflection =
        diffuse->reflections.get() + std::uint64_t{k} * diffuse->pairCapacity;
    for (std::uint32_t p = 1; p <= P; ++p) {
      VertexNormalPair pair;
      if (!usable(p, pair)) continue;
      const float m = Dot(reflection[p - 1], toEye[pair.vertexIndex - 1]);
      if (!(m >= 0)) continue;
      const float f = SpecularPower(m, n);
      ColorRGB& h = buffer->highlight[p - 1];
      ColorRGBFromFloats(cr * f + static_cast<float>(h.red), cg * f + static_cast<float>(h.green),
                         cb * f + static_cast<float>(h.blue), h);
    }
  }
  SetCurrentBuffers(diffuse, buffer);
  return buffer;
}

void Lights3D::SetCurrentBuffers(DiffuseBuffer* diffuse, SpecularBuffer* specular) {
  currentDiffuse_ = diffuse;
  currentSpecular_ = specular;
}

std::uint32_t Lights3D::PairAt(const std::uint32_t* list, std::uint32_t j) const {
  const std::uint32_t p = list[j];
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

int Lights3D::ClassifyFacing(const std::uint32_t* list, std::uint32_t maximum) {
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
  if (away == 0) return kFacesEye;
  if (facing == 0) return kFacesAway;
  return kFacesBoth;
}

void Lights3D::ReleaseDiffuse(DiffuseBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer == currentDiffuse_) currentDiffuse_ = nullptr;
  delete buffer;
}

void Lights3D::ReleaseSpecular(SpecularBuffer* buffer) {
  if (buffer == nullptr) return;
  if (buffer == currentSpecular_) currentSpecular_ = nullptr;
  delete buffer;
}

}  // namespace gyrovue::geometry
