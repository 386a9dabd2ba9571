#include "geometry/texture_polygons3d.h"

#include <cstring>
#include <limits>
#include <utility>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "foundation/vertex_tables.h"
#include "geometry/debug_out.h"
#include "imaging/pixmap/pixmap_store.h"
#include "render/projector.h"

namespace gyrovue::geometry {
namespace {

// Any factor at or above this saturates every channel it lights, so the bound changes nothing.
constexpr std::int32_t kMaxChannelFactor = 255 * 256 * 4;
constexpr std::int32_t kMaxIntensity = 1023;

template <class T>
bool AllocateZeroed(std::unique_ptr<T[]>& array, std::uint64_t count) {
  if (count > kMaxAllocationBytes / sizeof(T)) return false;
  array.reset(TryNewArray<T>(count));
  return array != nullptr;
}

bool InRange(std::uint32_t index, std::uint32_t capacity) {
  return index != 0 && index <= capacity;
}

// Shading data carried per vertex by records of the two shaded formats, merged behind the
// polygon's texture coordinates.
void MergeShading(const render::IntensityShading& s, render::IntensityVertexRecord& out) {
  out.intensity = s.intensity;
  out.specular = s.specular;
}

void MergeShading(const render::RgbShading& s, render::RgbVertexRecord& out) {
  out.red = s.red;
  out.green = s.green;
  out.blue = s.blue;
  out.specular = s.specular;
}

}  // namespace

TexturePolygons3D::TexturePolygons3D(std::uint32_t polygonCapacity, std::uint32_t perPolygon,
                                     VertexTable& vertexTable, VertexTable& normalTable,
                                     VertexNormalTable& pairTable, Lights3D& sceneLights,
                                     imaging::PixmapStore* store, int format,
                                     std::unique_ptr<Transform3D> ownPlacement)
    : ColorPolygons3D(polygonCapacity, perPolygon, vertexTable, normalTable, pairTable, sceneLights,
                      std::move(ownPlacement)),
      textureStore_(store),
      shadingFormat_(format) {
  std::uint64_t recordBytes = 0;
  if (format == kShadingFormatIntensity)
    recordBytes = sizeof(render::IntensityShading);
  else if (format == kShadingFormatRgb)
    recordBytes = sizeof(render::RgbShading);
  std::uint64_t perVertexBytes = 0, size = 0;
  // Records without a header would make the projector call back through garbage, so other
  // formats are refused.
  if (recordBytes == 0 || !CheckedMultiply(recordBytes, perPolygon, &perVertexBytes) ||
      !CheckedAdd(perVertexBytes, render::kTexturedItemHeaderBytes, &size) ||
      size > static_cast<std::uint64_t>(std::numeric_limits<int>::max()))
    size = 0;
  if (!built_) return;
  built_ = 0;
  if (size == 0) return;
  itemDataSize_ = static_cast<int>(size);
  std::uint64_t coordinates = 0;
  if (!CheckedMultiply(polygonCapacity, perPolygon, &coordinates)) return;
  if (!AllocateZeroed(frontTexture_, polygonCapacity) ||
      !AllocateZeroed(backTexture_, polygonCapacity) ||
      !AllocateZeroed(frontTextureFlags_, polygonCapacity) ||
      !AllocateZeroed(backTextureFlags_, polygonCapacity) ||
      !AllocateZeroed(frontTexCoords_, coordinates) ||
      !AllocateZeroed(backTexCoords_, coordinates) ||
      !AllocateZeroed(intensityMerge_, perPolygon) || !AllocateZeroed(rgbMerge_, perPolygon) ||
      !AllocateZeroed(itemScratch_, size))
    return;
  built_ = 1;
}

TexturePolygons3D::~TexturePolygons3D() = default;

void TexturePolygons3D::GetTotals(int& itemsTotal, int& verticesTotal, int& verticesPerItem,
                                  int& colorBytesPerItem) {
  ColorPolygons3D::GetTotals(itemsTotal, verticesTotal, verticesPerItem, colorBytesPerItem);
  if (colorBytesPerItem < itemDataSize_) colorBytesPerItem = itemDataSize_;
}

const char* TexturePolygons3D::ClassName() {
  return "TexturePolygons3D";
}

int TexturePolygons3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "TexturePolygons3D") == 0) return 1;
  return ColorPolygons3D::IsA(name);
}

int TexturePolygons3D::SetPolygonTexture(std::uint32_t index, std::uint32_t count,
                                         std::uint32_t frontId, std::uint32_t backId,
                                         const TexCoord* front, const TexCoord* back,
                                         std::uint8_t frontFlags, int backFlags) {
  if (!built_ || !IsPolygon(index) || count > verticesPerPolygon_) return 0;
  if (count != 0 && (front == nullptr || back == nullptr)) return 0;
  frontTexture_[index - 1] = frontId;
  backTexture_[index - 1] = backId;
  frontTextureFlags_[index - 1] = frontFlags;
  backTextureFlags_[index - 1] =
      backFlags == -1 ? frontFlags : static_cast<std::uint8_t>(backFlags);
  const std::size_t group = std::size_t{index - 1} * verticesPerPolygon_;
  for (std::uint32_t j = 0; j < count; ++j) {
    frontTexCoords_[group + j] = front[j];
    backTexCoords_[group + j] = back[j];
  }
  return 1;
}

int TexturePolygons3D::GetPolygonTexture(std::uint32_t index, std::uint32_t& frontId,
                                         std::uint32_t& backId, std::uint8_t* frontFlags,
                                         std::uint8_t* backFlags) {
  if (!built_ || !IsPolygon(index)) return 0;
  frontId = frontTexture_[index - 1];
  backId = backTexture_[index - 1];
  if (frontFlags != nullptr) *frontFlags = frontTextureFlags_[index - 1];
  if (backFlags != nullptr) *backFlags = backTextureFlags_[index - 1];
  return 1;
}

void TexturePolygons3D::SetRequestTextures(int request) {
  requestTextures_ = request;
}

const TexCoord* TexturePolygons3D::TexCoords(std::uint32_t index, bool backSide) const {
  const std::size_t group = std::size_t{index - 1} * verticesPerPolygon_;
  return (backSide ? backTexCoords_ : frontTexCoords_).get() + group;
}

namespace {

template <class Record, class Shading>
int MergeVertices(int count, const render::TexturedItemHeader& header,
                  const std::uint8_t* perVertex, const TexCoord* group, Record* merged) {
  const bool shaded = (header.flags & render::kHeaderUnshaded) == 0;
  if (shaded && count > 0 && perVertex == nullptr) return 0;
  for (int j = 0; j < count; ++j) {
    merged[j].u = group[j].u;
    merged[j].v = group[j].v;
    if (!shaded) continue;
    Shading s;
    std::memcpy(&s, perVertex + std::size_t(j) * sizeof(Shading), sizeof s);
    MergeShading(s, merged[j]);
  }
  return 1;
}

}  // namespace

int TexturePolygons3D::GetTexturedVerticesRGB(int count, const render::TexturedItemHeader& header,
                                              const std::uint8_t* perVertex,
                                              render::TextureChoice& choice,
                                              const std::uint8_t** merged) {
  if (rgbMerge_ == nullptr || header.polygon <= 0 ||
      !IsPolygon(static_cast<std::uint32_t>(header.polygon)) || count < 0 ||
      static_cast<std::uint32_t>(count) > verticesPerPolygon_ || header.texture == 0)
    return 0;
  const auto index = static_cast<std::uint32_t>(header.polygon);
  if (!MergeVertices<render::RgbVertexRecord, render::RgbShading>(
          count, header, perVertex, TexCoords(index, header.flags & render::kHeaderBackSide),
          rgbMerge_.get()))
    return 0;
  choice.store = textureStore_;
  choice.texture = header.texture;
  if (merged != nullptr) *merged = reinterpret_cast<const std::uint8_t*>(rgbMerge_.get());
  return 1;
}

int TexturePolygons3D::GetTexturedVerticesIntensity(int count,
                                                    const render::TexturedItemHeader& header,
                                                    const std::uint8_t* perVertex,
                                                    render::TextureChoice& choice,
                                                    const std::uint8_t** merged) {
  if (intensityMerge_ == nullptr || header.polygon <= 0 ||
      !IsPolygon(static_cast<std::uint32_t>(header.polygon)) || count < 0 ||
      static_cast<std::uint32_t>(count) > verticesPerPolygon_ || header.texture == 0)
    return 0;
  const auto index = static_cast<std::uint32_t>(header.polygon);
  if (!MergeVertices<render::IntensityVertexRecord, render::IntensityShading>(
          count, header, perVertex, TexCoords(index, header.flags & render::kHeaderBackSide),
          intensityMerge_.get()))
    return 0;
  choice.store = textureStore_;
  choice.texture = header.texture;
  if (merged != nullptr) *merged = reinterpret_cast<const std::uint8_t*>(intensityMerge_.get());
  return 1;
}

void TexturePolygons3D::DiscardCopies() {
  vertices_->MakeTransformedCopy(nullptr);
  normals_->MakeTransformedCopy(nullptr);
}

bool TexturePolygons3D::MarkVisiblePairs(render::Projector& projector,
                                         const Vertex3D* worldVertices) {
  const std::uint32_t pairCapacity = pairs_->Capacity();
  const std::uint32_t vertexCapacity = vertices_->Capacity();
  const std::uint32_t normalCapacity = normals_->Capacity();
  if (!ReserveArray(pairVisible_, pairVisibleCapacity_, pairCapacity) ||
      !ReserveArray(normalCopy_, normalCopyCapacity_, normalCapacity))
    return false;
  std::uint32_t copied = 0;
  const std::uint8_t* normalUse = nullptr;
  if (normals_->CopyVertices(copied, normalUse, normalCopy_.get()) == nullptr) return false;
  Vertex3D camera;
  projector.GetPosition(camera);
  const auto* pairSlots = static_cast<const std::uint8_t*>(pairs_->Elements());
  const std::uint8_t* pairUse = pairs_->UseMap();
  for (std::uint32_t p = 1; p <= pairCapacity; ++p) {
    pairVisible_[p - 1] = 0;
    if (pairUse[p - 1] == SlotTable::kFree) continue;
    VertexNormalPair pair;
    std::memcpy(&pair, pairSlots + std::size_t{p - 1} * sizeof pair, sizeof pair);
    if (!InRange(pair.vertexIndex, vertexCapacity) || !InRange(pair.normalIndex, normalCapacity))
      continue;
    Vector3D toCamera;
    Difference(camera, worldVertices[pair.vertexIndex - 1], toCamera);
    if (Dot(toCamera, normalCopy_[pair.normalIndex - 1]) >= 0) pairVisible_[p - 1] = 1;
  }
  return true;
}

void TexturePolygons3D::Draw(render::Projector& projector, Transform3D& transform) {
  if (!built_) return;
  // Rows shorter than our pair lists would be overrun; the frame was sized for another item.
  if (projector.FrameRowLength() < verticesPerPolygon_) return;
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  int copied = vertices_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  if (copied) copied = normals_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  if (!copied) {
    DiscardCopies();
    return;
  }
  Vertex3D* block = projector.ReserveVertices(vertices_->Capacity(), firstVertex_);
  if (block == nullptr) {
    DiscardCopies();
    return;
  }
  std::uint32_t count = 0;
  const std::uint8_t* use = nullptr;
  vertices_->CopyVertices(count, use, block);
  const bool lit = shadingMethod_ == kShadingLit || shadingMethod_ == kShadingLitRgb;
  const bool unlit = shadingMethod_ == kShadingNone || shadingMethod_ == kShadingOutline;
  // The facing test needs the world positions, which projecting replaces in the block.
  const bool marked = unlit && MarkVisiblePairs(projector, block);
  projector.ProjectReserved(firstVertex_, use, nullptr);

  if (lit) {
    diffuseBuffer_ =
        lights_->PrepareDiffuse(*pairs_, *vertices_, *normals_, shading_, diffuseBuffer_);
    if (diffuseBuffer_ != nullptr)
      specularBuffer_ = lights_->PrepareSpecular(*pairs_, *vertices_, *normals_, projector,
                                                 diffuseBuffer_, specularBuffer_);
    if (diffuseBuffer_ != nullptr && specularBuffer_ != nullptr) {
      for (std::uint32_t i = 1; i <= Capacity(); ++i)
        if (IsPolygon(i)) DrawLit(projector, i);
    }
  } else {
    lights_->SetParameters(shading_);
    if (marked) {
      for (std::uint32_t i = 1; i <= Capacity(); ++i)
        if (IsPolygon(i)) DrawUnlit(projector, i);
    }
  }
  DiscardCopies();
  ReleaseShading();
}

std::uint32_t TexturePolygons3D::TakeTexture(std::uint32_t i, Side side, std::uint8_t& flags) {
  const bool back = side == Side::Back;
  const std::uint32_t texture = back ? backTexture_[i - 1] : frontTexture_[i - 1];
  flags = back ? backTextureFlags_[i - 1] : frontTextureFlags_[i - 1];
  if (flags & kTextureFlash) std::swap(frontTexture_[i - 1], backTexture_[i - 1]);
  return texture;
}

void TexturePolygons3D::BeginTexturedRecord(std::uint32_t i, std::uint32_t texture,
                                            std::uint8_t headerFlags) {
  render::TexturedItemHeader header;
  header.object = this;
  header.polygon = static_cast<std::int32_t>(i);
  header.texture = texture;
  header.flags = headerFlags;
  render::WriteTexturedItemHeader(header, itemScratch_.get());
}

void TexturePolygons3D::DrawLit(render::Projector& projector, std::uint32_t i) {
  std::uint32_t* P = scratchIndices_.get();
  ReadPairList(i, P);
  const Side side =
      lights_->ClassifyFacing(P, verticesPerPolygon_) == kFacesAway ? Side::Back : Side::Front;
  std::uint8_t flags = 0;
  const std::uint32_t texture = TakeTexture(i, side, flags);
  int* row = nullptr;
  if (texture != 0) {
    const bool unshaded = (flags & kTextureUnshaded) != 0;
    std::uint8_t headerFlags = side == Side::Back ? render::kHeaderBackSide : 0;
    if (unshaded) headerFlags |= render::kHeaderUnshaded;
    if (flags & kTextureZeroTransparent) headerFlags |= render::kHeaderTransparent;
    BeginTexturedRecord(i, texture, headerFlags);
    const bool intensity = shadingFormat_ == kShadingFormatIntensity;
    std::uint8_t type = intensity ? render::kRecordIntensityUnshaded : render::kRecordRgbUnshaded;
    if (!unshaded) {
      type = intensity ? render::kRecordIntensityShaded : render::kRecordRgbShaded;
      std::uint8_t* out = itemScratch_.get() + render::kTexturedItemHeaderBytes;
      const std::uint32_t pairCapacity = pairs_->Capacity();
      for (std::uint32_t j = 0; j < verticesPerPolygon_ && InRange(P[j], pairCapacity); ++j) {
        const DiffuseFactors& D = diffuseBuffer_->diffuse[P[j] - 1];
        const ColorRGB& S = specularBuffer_->highlight[P[j] - 1];
        if (intensity) {
          render::IntensityShading s;
          const double sum = static_cast<double>(D.green + D.blue + D.red);
          s.intensity = SaturatingTruncate<std::int32_t>(sum * 256.0 / 3.0, 0, kMaxIntensity);
          s.specular = static_cast<std::int32_t>(
              (std::uint32_t{S.blue} + std::uint32_t{S.red} + std::uint32_t{S.green}) * 32u / 3u);
          std::memcpy(out + std::size_t{j} * sizeof s, &s, sizeof s);
        } else {
          render::RgbShading s;
          s.red = SaturatingTruncate<std::int32_t>(D.red * 256.0f, 0, kMaxChannelFactor);
          s.green = SaturatingTruncate<std::int32_t>(D.green * 256.0f, 0, kMaxChannelFactor);
          s.blue = SaturatingTruncate<std::int32_t>(D.blue * 256.0f, 0, kMaxChannelFactor);
          s.specular = S;
          std::memcpy(out + std::size_t{j} * sizeof s, &s, sizeof s);
        }
      }
    }
    row = projector.AddPolygon(itemScratch_.get(), type, static_cast<unsigned>(itemDataSize_));
  } else {
    if (twoSided_ == 0 && side == Side::Back) return;
    const std::uint32_t n = lights_->ColourVertices(P, verticesPerPolygon_, frontColours_[i - 1],
                                                    backColours_[i - 1], scratchColours_.get());
    if (n == 0) return;
    row = projector.AddPolygon(reinterpret_cast<const std::uint8_t*>(scratchColours_.get()),
                               render::kRecordColourPerVertex, 3 * n);
  }
  if (row != nullptr) FinishRecord(projector, row, texture);
}

void TexturePolygons3D::DrawUnlit(render::Projector& projector, std::uint32_t i) {
  std::uint32_t* P = scratchIndices_.get();
  ReadPairList(i, P);
  bool anyVisible = false;
  for (std::uint32_t j = 0; j < verticesPerPolygon_ && P[j] != 0; ++j) {
    if (P[j] <= pairVisibleCapacity_ && pairVisible_[P[j] - 1]) {
      anyVisible = true;
      break;
    }
  }
  const bool backFacing = !anyVisible;
  if (twoSided_ == 0 && backFacing) return;
  std::uint32_t texture = 0;
  int* row = nullptr;
  if (shadingMethod_ == kShadingOutline) {
    row = projector.AddPolygon(itemScratch_.get(), render::kRecordOutline, 0);
  } else {
    if (debugOut_ != nullptr) debugOut_->NoShading();
    std::uint8_t flags = 0;
    texture = TakeTexture(i, backFacing ? Side::Back : Side::Front, flags);
    if (texture != 0) {
      std::uint8_t headerFlags =
          render::kHeaderUnshaded | (backFacing ? render::kHeaderBackSide : 0);
      if (flags & kTextureZeroTransparent) headerFlags |= render::kHeaderTransparent;
      BeginTexturedRecord(i, texture, headerFlags);
      const std::uint8_t type = shadingFormat_ == kShadingFormatIntensity
                                    ? render::kRecordIntensityUnshaded
                                    : render::kRecordRgbUnshaded;
      row = projector.AddPolygon(itemScratch_.get(), type, static_cast<unsigned>(itemDataSize_));
    } else {
      const ColorRGB colour = backFacing ? backColours_[i - 1] : frontColours_[i - 1];
      row = projector.AddPolygon(reinterpret_cast<const std::uint8_t*>(&colour),
                                 render::kRecordFlat, sizeof colour);
    }
  }
  if (row != nullptr) FinishRecord(projector, row, texture);
}

void TexturePolygons3D::FinishRecord(render::Projector& projector, int* row,
                                     std::uint32_t texture) {
  std::uint32_t* P = scratchIndices_.get();
  // Only pairs in use are converted, and the row ends right after them, so a damaged list can
  // never leave a pair index where the projector expects a vertex index.
  const std::uint32_t pairCapacity = pairs_->Capacity();
  const std::uint8_t* pairUse = pairs_->UseMap();
  std::uint32_t n = 0;
  while (n < verticesPerPolygon_ && InRange(P[n], pairCapacity) &&
         pairUse[P[n] - 1] != SlotTable::kFree)
    ++n;
  pairs_->VertexIndices(P, static_cast<int>(n), firstVertex_);
  for (std::uint32_t j = 0; j < n; ++j)
    row[j] = static_cast<int>(P[j]);
  if (n < verticesPerPolygon_) row[n] = 0;
  if (!requestTextures_ || texture == 0 || textureStore_ == nullptr || n == 0) return;
  if (projector.ClassifyPolygon(row, n) == 0) return;
  int rows = 1;
  textureStore_->AccessRows(texture, &rows, 0, 0, nullptr);
  textureStore_->EndAccess();
}

}  // namespace gyrovue::geometry
