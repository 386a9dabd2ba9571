/*
 * Draws polygons with a texture or plain colours per side and adds them to the projector's frame
 * as records. Draw puts the transformed vertices into the frame, works out which way the pairs
 * face, and adds at most one record per polygon, lit or unlit by the shading method; the scratch
 * arrays are refilled for each polygon. A textured record starts with a header naming this object
 * and the polygon. The methods that take such a header merge the record's shading with the
 * polygon's texture coordinates, or hold its texels until they are released.
 */
#include "geometry/texture_polygons3d.h"

#include <cstddef>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "foundation/vertex_tables.h"
#include "geometry/debug_out.h"
#include "geometry/pair_slots.h"
#include "imaging/pixmap/pixmap_store.h"
#include "render/projector.h"
#include "render/raster_types.h"

namespace gyrovue::geometry {
namespace {

using render::HeaderFlag;
using render::HeaderFlags;
using render::RecordType;

template <class T>
bool AllocateZeroed(std::unique_ptr<T[]>& array, std::uint64_t count) {
  // Dividing the limit, and not multiplying the count, keeps the test free of overflow.
  if (count > kMaxAllocationBytes / sizeof(T)) return false;
  array.reset(TryNewArray<T>(count));
  return array != nullptr;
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
  // Stays 0 for a format that is neither of the two, which the size test below refuses.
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
  // At this point built_ tells whether the base class was made. It goes back to false until all
  // arrays here exist, so that after an early return Draw, SetPolygonTexture and GetPolygonTexture
  // do nothing.
  if (!built_) return;
  built_ = false;
  if (size == 0) return;
  itemDataSize_ = static_cast<int>(size);
  std::uint64_t coordinates = 0;
  // Each polygon owns a fixed group of corners, used or not: 100 polygons of up to 4 corners take
  // 400 coordinates per side.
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
  built_ = true;
}

TexturePolygons3D::~TexturePolygons3D() = default;

ItemTotals TexturePolygons3D::GetTotals() {
  ItemTotals totals = ColorPolygons3D::GetTotals();
  // A textured record has one fixed size whatever its corner count, and the frame needs room for
  // the larger of that and what the base class asks for.
  if (totals.colorBytesPerItem < itemDataSize_) totals.colorBytesPerItem = itemDataSize_;
  return totals;
}

const char* TexturePolygons3D::ClassName() {
  return "TexturePolygons3D";
}

bool TexturePolygons3D::IsA(const char* name) {
  if (name != nullptr && std::strcmp(name, "TexturePolygons3D") == 0) return true;
  return ColorPolygons3D::IsA(name);
}

bool TexturePolygons3D::SetPolygonTexture(std::uint32_t index, std::uint32_t count,
                                          std::uint32_t frontId, std::uint32_t backId,
                                          const TexCoord* front, const TexCoord* back,
                                          TextureFlags frontFlags,
                                          std::optional<TextureFlags> backFlags) {
  // All tests come before the first write, so a refused call changes nothing. A count of 0 is
  // allowed with null arrays and sets only the ids and flags.
  if (!built_ || !IsPolygon(index) || count > verticesPerPolygon_) return false;
  if (count != 0 && (front == nullptr || back == nullptr)) return false;
  frontTexture_[index - 1] = frontId;
  backTexture_[index - 1] = backId;
  frontTextureFlags_[index - 1] = frontFlags;
  backTextureFlags_[index - 1] = backFlags.value_or(frontFlags);
  // Polygon 3 with 4 corners per polygon starts at entry 8. Corners from `count` on keep their
  // earlier coordinates.
  const std::size_t group = std::size_t{index - 1} * verticesPerPolygon_;
  for (std::uint32_t j = 0; j < count; ++j) {
    frontTexCoords_[group + j] = front[j];
    backTexCoords_[group + j] = back[j];
  }
  return true;
}

// Drawing a side with the Flash flag exchanges the two ids, so the answer may be the reverse of
// what was set. On false the outputs are left alone.
bool TexturePolygons3D::GetPolygonTexture(std::uint32_t index, std::uint32_t& frontId,
                                          std::uint32_t& backId, TextureFlags* frontFlags,
                                          TextureFlags* backFlags) {
  if (!built_ || !IsPolygon(index)) return false;
  frontId = frontTexture_[index - 1];
  backId = backTexture_[index - 1];
  if (frontFlags != nullptr) *frontFlags = frontTextureFlags_[index - 1];
  if (backFlags != nullptr) *backFlags = backTextureFlags_[index - 1];
  return true;
}

void TexturePolygons3D::SetRequestTextures(bool request) {
  requestTextures_ = request;
}

// The index must have been checked: 0 would wrap around to a group far outside the array.
const TexCoord* TexturePolygons3D::TexCoords(std::uint32_t index, bool backSide) const {
  const std::size_t group = std::size_t{index - 1} * verticesPerPolygon_;
  return (backSide ? backTexCoords_ : frontTexCoords_).get() + group;
}

template <class Record, class Shading>
bool TexturePolygons3D::Merge(int count, const render::TexturedItemHeader& header,
                              const std::uint8_t* perVertex, Record* merged) {
  // The polygon number is signed, so it is tested above 0 before the cast. The count is held to
  // the size of the merge arrays and of one coordinate group.
  if (merged == nullptr || header.polygon <= 0 ||
      !IsPolygon(static_cast<std::uint32_t>(header.polygon)) || count < 0 ||
      static_cast<std::uint32_t>(count) > verticesPerPolygon_ || header.texture == 0)
    return false;
  const bool shaded = !header.flags.Has(HeaderFlag::Unshaded);
  // Unshaded records need no shading bytes, and only u and v are written for them; the other
  // fields of the merged records keep what they held.
  if (shaded && count > 0 && perVertex == nullptr) return false;
  const TexCoord* group =
      TexCoords(static_cast<std::uint32_t>(header.polygon), header.flags.Has(HeaderFlag::BackSide));
  for (int j = 0; j < count; ++j) {
    merged[j].u = group[j].u;
    merged[j].v = group[j].v;
    if (!shaded) continue;
    Shading s;
    // Copied by bytes because the shading need not be aligned for its type.
    std::memcpy(&s, perVertex + std::size_t(j) * sizeof(Shading), sizeof s);
    MergeShading(s, merged[j]);
  }
  return true;
}

bool TexturePolygons3D::GetTexturedVerticesRGB(int count, const render::TexturedItemHeader& header,
                                               const std::uint8_t* perVertex,
                                               const std::uint8_t** merged) {
  if (!Merge<render::RgbVertexRecord, render::RgbShading>(count, header, perVertex,
                                                          rgbMerge_.get()))
    return false;
  // The caller gets the shared array itself, which the next merge in this format overwrites.
  if (merged != nullptr) *merged = reinterpret_cast<const std::uint8_t*>(rgbMerge_.get());
  return true;
}

bool TexturePolygons3D::GetTexturedVerticesIntensity(int count,
                                                     const render::TexturedItemHeader& header,
                                                     const std::uint8_t* perVertex,
                                                     const std::uint8_t** merged) {
  if (!Merge<render::IntensityVertexRecord, render::IntensityShading>(count, header, perVertex,
                                                                      intensityMerge_.get()))
    return false;
  if (merged != nullptr) *merged = reinterpret_cast<const std::uint8_t*>(intensityMerge_.get());
  return true;
}

render::HeldTexture TexturePolygons3D::HoldTexture(const render::TexturedItemHeader& header) {
  if (textureStore_ == nullptr) return {};
  const imaging::PixelHold hold = textureStore_->HoldPixels(header.texture);
  if (!hold.Held()) {
    render::HeldTexture refused;
    // Lets the caller tell a refusal for kRoomHeld from the others.
    refused.holdsInWay = hold.refusal == imaging::HoldRefusal::kRoomHeld;
    return refused;
  }
  // The fills read every row of the texture as `width` 16-bit texels: any other layout cannot be
  // drawn. (A compressed image only has its layout once it is held.)
  if (hold.bytesPerPixel != 2 || hold.rowBytes != 2 * hold.width ||
      reinterpret_cast<std::uintptr_t>(hold.pixels) % alignof(std::uint16_t) != 0) {
    // The hold was already granted and an empty answer carries no token, so it has to be given
    // back here.
    textureStore_->ReleaseHold(hold.id);
    return {};
  }
  const render::TextureView view{reinterpret_cast<const std::uint16_t*>(hold.pixels), hold.width,
                                 hold.height};
  // The hold's id travels as the token that MarkTextureDrawn and ReleaseTexture take; the caller
  // ends the hold by passing it to the latter.
  return render::HeldTexture{view, hold.id};
}

void TexturePolygons3D::MarkTextureDrawn(std::uint32_t token) {
  if (textureStore_ != nullptr) textureStore_->MarkDrawn(token);
}

void TexturePolygons3D::ReleaseTexture(std::uint32_t token) {
  if (textureStore_ != nullptr) textureStore_->ReleaseHold(token);
}

// A null transform drops each table's transformed copy. Draw has to come here after the last use
// of those copies, which the lighting passes also read.
void TexturePolygons3D::DiscardCopies() {
  vertices_->MakeTransformedCopy(nullptr);
  normals_->MakeTransformedCopy(nullptr);
}

// Flags each pair whose normal points toward the camera. `worldVertices` must hold the transformed
// points before projection, and the normals' transformed copy must still exist.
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
    const VertexNormalPair pair = PairOf(pairSlots, p);
    if (!InRange(pair.vertexIndex, vertexCapacity) || !InRange(pair.normalIndex, normalCapacity))
      continue;
    Vector3D toCamera;
    Difference(camera, worldVertices[pair.vertexIndex - 1], toCamera);
    // Only the sign matters, so the direction is not normalised; a pair seen edge-on, with 0,
    // counts as visible.
    if (Dot(toCamera, normalCopy_[pair.normalIndex - 1]) >= 0) pairVisible_[p - 1] = 1;
  }
  return true;
}

Vertex3D* TexturePolygons3D::CopyToFrame(render::Projector& projector, Transform3D& transform,
                                         const std::uint8_t*& use) {
  // Points and normals go through different matrices. The selection is set back to points before
  // the result is tested, so that a failure leaves it in the same state.
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  int copied = vertices_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kNormals);
  if (copied) copied = normals_->MakeTransformedCopy(&transform);
  transform.SelectMatrix(Transform3D::Matrix::kPoints);
  if (!copied) return nullptr;
  // Reserving the whole capacity keeps slot numbers valid in the block: slot v is at block[v - 1].
  // FinishRecord later needs firstVertex_ to turn pairs into the frame's vertex indices.
  Vertex3D* block = projector.Polygons().ReserveVertices(vertices_->Capacity(), firstVertex_);
  if (block == nullptr) return nullptr;
  std::uint32_t count = 0;
  vertices_->CopyVertices(count, use, block);
  return block;
}

void TexturePolygons3D::Draw(render::Projector& projector, Transform3D& transform) {
  if (!built_) return;
  // Rows shorter than our pair lists would be overrun; the frame was sized for another item.
  if (projector.Polygons().RowLength() < verticesPerPolygon_) return;
  requested_ = 0;
  const std::uint8_t* use = nullptr;
  Vertex3D* block = CopyToFrame(projector, transform, use);
  if (block == nullptr) {
    DiscardCopies();
    return;
  }
  const bool lit = shadingMethod_ == kShadingLit || shadingMethod_ == kShadingLitRgb;
  const bool unlit = shadingMethod_ == kShadingNone || shadingMethod_ == kShadingOutline;
  // The facing test needs the world positions, which projecting replaces in the block.
  const bool marked = unlit && MarkVisiblePairs(projector, block);
  projector.ProjectReserved(firstVertex_, use, nullptr);

  if (lit) {
    DrawAllLit(projector);
  } else {
    lights_->SetParameters(shading_);
    // A shading method that is neither lit nor unlit leaves `marked` false and draws no polygon,
    // as does a facing test that ran out of memory.
    if (marked) {
      for (std::uint32_t i = 1; i <= Capacity(); ++i)
        if (IsPolygon(i)) DrawUnlit(projector, i);
    }
  }
  DiscardCopies();
  ReleaseShading();
}

bool TexturePolygons3D::DrawAllLit(render::Projector& projector) {
  // Diffuse has to come first: it may replace diffuseBuffer_, and the || takes the pointer for the
  // specular pass only afterwards. If either fails, no polygon is added.
  if (!lights_->PrepareDiffuse(*pairs_, *vertices_, *normals_, shading_, diffuseBuffer_) ||
      !lights_->PrepareSpecular(*pairs_, *vertices_, *normals_, projector, diffuseBuffer_.get(),
                                specularBuffer_))
    return false;
  for (std::uint32_t i = 1; i <= Capacity(); ++i)
    if (IsPolygon(i)) DrawLit(projector, i);
  return true;
}

std::uint32_t TexturePolygons3D::TakeTexture(std::uint32_t i, Side side, TextureFlags& flags) {
  const bool back = side == Side::Back;
  const std::uint32_t texture = back ? backTexture_[i - 1] : frontTexture_[i - 1];
  flags = back ? backTextureFlags_[i - 1] : frontTextureFlags_[i - 1];
  // Exchanging the ids after the read makes the texture alternate from draw to draw: with 5 in
  // front and 9 behind, the front shows 5, then 9, then 5. The flags stay with their sides.
  if (flags.Has(TextureFlag::Flash)) std::swap(frontTexture_[i - 1], backTexture_[i - 1]);
  return texture;
}

void TexturePolygons3D::BeginTexturedRecord(std::uint32_t i, std::uint32_t texture,
                                            HeaderFlags flags) {
  render::WriteTexturedItemHeader(this, static_cast<std::int32_t>(i), texture, flags,
                                  itemScratch_.get());
}

RecordType TexturePolygons3D::TexturedRecordType(bool shaded) const {
  const bool intensity = shadingFormat_ == kShadingFormatIntensity;
  if (shaded) return intensity ? RecordType::IntensityShaded : RecordType::RgbShaded;
  return intensity ? RecordType::IntensityUnshaded : RecordType::RgbUnshaded;
}

namespace {

render::IntensityShading IntensityShadingOf(const DiffuseFactors& d, const ColorRGB& s) {
  render::IntensityShading shading;
  const double sum = static_cast<double>(d.green + d.blue + d.red);
  // The mean of the three factors, with 256 for a factor of 1: three factors of 0.5 sum to 1.5 and
  // give 128.
  shading.intensity = SaturatingTruncate<std::int32_t>(sum * 256.0 / 3.0, 0, render::kMaxIntensity);
  // The mean highlight in steps of 1/32: channels of 51 each give 153 * 32 / 3 = 1632, which is 51
  // * 32. The division drops any remainder.
  shading.specular = static_cast<std::int32_t>(
      (std::uint32_t{s.blue} + std::uint32_t{s.red} + std::uint32_t{s.green}) * 32u / 3u);
  return shading;
}

render::RgbShading RgbShadingOf(const DiffuseFactors& d, const ColorRGB& s) {
  render::RgbShading shading;
  // A factor of 0.5 becomes 128. Each channel is limited by itself, so reaching the limit can
  // shift the hue.
  shading.red = SaturatingTruncate<std::int32_t>(d.red * 256.0f, 0, render::kMaxChannelFactor);
  shading.green = SaturatingTruncate<std::int32_t>(d.green * 256.0f, 0, render::kMaxChannelFactor);
  shading.blue = SaturatingTruncate<std::int32_t>(d.blue * 256.0f, 0, render::kMaxChannelFactor);
  shading.specular = s;
  return shading;
}

// `unshaded` is given apart from the texture's own flags because DrawUnlit sets it whatever they
// say.
HeaderFlags HeaderFlagsOf(bool backSide, bool unshaded, TextureFlags texture) {
  HeaderFlags flags;
  if (backSide) flags |= HeaderFlag::BackSide;
  if (unshaded) flags |= HeaderFlag::Unshaded;
  if (texture.Has(TextureFlag::ZeroTransparent)) flags |= HeaderFlag::Transparent;
  return flags;
}

}  // namespace

void TexturePolygons3D::WriteShading(const std::uint32_t* pairList, bool intensity) {
  std::uint8_t* out = itemScratch_.get() + render::kTexturedItemHeaderBytes;
  const std::uint32_t pairCapacity = pairs_->Capacity();
  // Reads pair indices, so it must run before FinishRecord turns the list into vertex indices.
  // Entries stand in list order, one after another behind the header.
  for (std::uint32_t j = 0; j < verticesPerPolygon_ && InRange(pairList[j], pairCapacity); ++j) {
    const DiffuseFactors& d = diffuseBuffer_->diffuse[pairList[j] - 1];
    const ColorRGB& s = specularBuffer_->highlight[pairList[j] - 1];
    if (intensity) {
      const render::IntensityShading shading = IntensityShadingOf(d, s);
      std::memcpy(out + std::size_t{j} * sizeof shading, &shading, sizeof shading);
    } else {
      const render::RgbShading shading = RgbShadingOf(d, s);
      std::memcpy(out + std::size_t{j} * sizeof shading, &shading, sizeof shading);
    }
  }
}

int* TexturePolygons3D::AddLitTextured(render::Projector& projector, std::uint32_t i, Side side,
                                       std::uint32_t texture, TextureFlags flags) {
  const bool unshaded = flags.Has(TextureFlag::Unshaded);
  BeginTexturedRecord(i, texture, HeaderFlagsOf(side == Side::Back, unshaded, flags));
  if (!unshaded) WriteShading(scratchIndices_.get(), shadingFormat_ == kShadingFormatIntensity);
  // The record is given at its full fixed size, even when it is unshaded or the polygon has fewer
  // corners.
  return projector.Polygons().AddPolygon(itemScratch_.get(), TexturedRecordType(!unshaded),
                                         static_cast<unsigned>(itemDataSize_));
}

int* TexturePolygons3D::AddLitColoured(render::Projector& projector, std::uint32_t i, Side side) {
  if (!twoSided_ && side == Side::Back) return nullptr;
  const std::uint32_t n =
      lights_->ColourVertices(scratchIndices_.get(), verticesPerPolygon_, frontColours_[i - 1],
                              backColours_[i - 1], scratchColours_.get());
  if (n == 0) return nullptr;
  return projector.Polygons().AddPolygon(
      reinterpret_cast<const std::uint8_t*>(scratchColours_.get()), RecordType::ColourPerVertex,
      3 * n);
}

void TexturePolygons3D::DrawLit(render::Projector& projector, std::uint32_t i) {
  std::uint32_t* pairList = scratchIndices_.get();
  ReadPairList(i, pairList);
  // A polygon with at least one corner facing the eye is drawn as its front, and so is one with an
  // empty list.
  const Side side = lights_->ClassifyFacing(pairList, verticesPerPolygon_) == Facing::kAway
                        ? Side::Back
                        : Side::Front;
  TextureFlags flags;
  const std::uint32_t texture = TakeTexture(i, side, flags);
  int* row = texture != 0 ? AddLitTextured(projector, i, side, texture, flags)
                          : AddLitColoured(projector, i, side);
  if (row != nullptr) FinishRecord(projector, row, texture);
}

bool TexturePolygons3D::AnyPairVisible(const std::uint32_t* pairList) const {
  for (std::uint32_t j = 0; j < verticesPerPolygon_ && pairList[j] != 0; ++j) {
    if (pairList[j] <= pairVisibleCapacity_ && pairVisible_[pairList[j] - 1]) return true;
  }
  return false;
}

void TexturePolygons3D::DrawUnlit(render::Projector& projector, std::uint32_t i) {
  std::uint32_t* pairList = scratchIndices_.get();
  ReadPairList(i, pairList);
  // One visible pair makes the front the drawn side. An empty list has none and counts as the
  // back, unlike in DrawLit.
  const bool backFacing = !AnyPairVisible(pairList);
  if (!twoSided_ && backFacing) return;
  render::FramePolygonList& polygons = projector.Polygons();
  std::uint32_t texture = 0;
  int* row = nullptr;
  if (shadingMethod_ == kShadingOutline) {
    // An outline carries no data, so the length is 0. No texture is taken either, so a flashing
    // polygon does not change over here.
    row = polygons.AddPolygon(itemScratch_.get(), RecordType::Outline, 0);
  } else {
    if (debugOut_ != nullptr) debugOut_->NoShading();
    TextureFlags flags;
    texture = TakeTexture(i, backFacing ? Side::Back : Side::Front, flags);
    if (texture != 0) {
      // Always unshaded, since no lighting pass has run and there is no shading to write.
      BeginTexturedRecord(i, texture, HeaderFlagsOf(backFacing, true, flags));
      row = polygons.AddPolygon(itemScratch_.get(), TexturedRecordType(false),
                                static_cast<unsigned>(itemDataSize_));
    } else {
      const ColorRGB colour = backFacing ? backColours_[i - 1] : frontColours_[i - 1];
      row = polygons.AddPolygon(reinterpret_cast<const std::uint8_t*>(&colour), RecordType::Flat,
                                sizeof colour);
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
  // Converts the list in place, so the pair indices are gone afterwards and this step has to be
  // the last to use them.
  pairs_->VertexIndices(P, static_cast<int>(n), firstVertex_);
  for (std::uint32_t j = 0; j < n; ++j)
    row[j] = static_cast<int>(P[j]);
  // A 0 ends a short row. A full row has no entry left for one; Draw has made sure that rows hold
  // at least verticesPerPolygon_ entries.
  if (n < verticesPerPolygon_) row[n] = 0;
  // A texture is asked for once per run of polygons that use it, and never for an empty row.
  if (!requestTextures_ || texture == 0 || textureStore_ == nullptr || n == 0 ||
      texture == requested_)
    return;
  if (projector.Polygons().ClassifyPolygon(row, n) == render::Coverage::Outside) return;
  int rows = 1;
  const bool answered = textureStore_->AccessRows(texture, &rows, 0, 0, nullptr) != nullptr;
  // Ends the access even when no rows were answered; only the request counts here, not the rows.
  textureStore_->EndAccess();
  // After a failure the 0 lets the next polygon with this texture try again. Draw resets it too,
  // so each draw starts asking afresh.
  requested_ = answered ? texture : 0;
}

}  // namespace gyrovue::geometry
