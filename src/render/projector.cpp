/*
 * Turns the frame's depth-sorted polygon records into integer screen polygons and has them filled,
 * on this thread or by worker bands. For a sorted entry, BuildScreenPolygon reads the record's
 * type byte, ClipRow clips the vertices and copies points and attributes into the arena, and a
 * textured record then gets its texture through HoldFor. The shared reuse_ decides who releases
 * that texture: FillBuilt after one polygon, ReleaseRun when the texture changes, or ReleaseHeld
 * once the bands finish. Bands may read a screen polygon while later ones are built, so its
 * storage must stay put until EndFrame.
 */
#include "render/projector.h"

#include <cstring>

#include "foundation/numeric.h"
#include "render/band_workers.h"
#include "render/rasterizer.h"
#include "render/scan_conversion.h"
#include "render/textured_item.h"

namespace gyrovue::render {

// The clipper steps through textured vertices by record size but interpolates by kind, so the two
// sizes must agree. Intensity has the same 16 bytes as Texture16 and RgbShaded the same 24 as
// Texture24, so these two checks cover the four textured kinds.
static_assert(AttributeKindBytes(AttributeKind::Texture16) == kIntensityVertexRecordBytes);
static_assert(AttributeKindBytes(AttributeKind::Texture24) == kRgbVertexRecordBytes);

namespace {

// The helper is used because a plain cast of a float outside the range of int is undefined
// behaviour in C++.
ScreenPoint Truncated(const Vertex3D& v) {
  return ScreenPoint{SaturatingToInt(v.x), SaturatingToInt(v.y)};
}

// How a textured record is drawn: what the item answers per vertex, how the clipper treats it and
// which fill takes it.
struct TexturedLayout {
  // LayoutOf fills these fields by position, so their order must match its braces. `rgb` picks the
  // item's fetch call and the shading size; `shaded` makes a record without its per-vertex area
  // undrawable.
  bool rgb = false;
  bool shaded = false;
  AttributeKind kind = AttributeKind::None;
  FillKind fill = FillKind::Textured;
  int recordBytes = 0;
};

TexturedLayout LayoutOf(RecordType type) {
  switch (type) {
    case RecordType::IntensityShaded:
      return {false, true, AttributeKind::Intensity, FillKind::IntensityShaded,
              kIntensityVertexRecordBytes};
    case RecordType::RgbShaded:
      return {true, true, AttributeKind::RgbShaded, FillKind::RgbShaded, kRgbVertexRecordBytes};
    case RecordType::IntensityUnshaded:
      return {false, false, AttributeKind::Texture16, FillKind::Textured,
              kIntensityVertexRecordBytes};
    // BuildScreenPolygon passes on four record types, so the one that lands here is RgbUnshaded. A
    // new textured type needs its own case, or it would be read with this layout.
    default:
      return {true, false, AttributeKind::Texture24, FillKind::Textured, kRgbVertexRecordBytes};
  }
}

}  // namespace

// The base class gets the window size in world units, the members keep the pixel mapping. With
// scaleX 320 the window is 320 / 2.5 = 128 wide, the same as SetViewScale would set for kx = 2.5.
Projector::Projector(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
                     const Vertex3D& position, float near, int scaleX, int scaleY, int centreX,
                     int centreY)
    : Camera3D(right, up, forward, position, near, static_cast<float>(scaleX) / 2.5f,
               static_cast<float>(scaleY) / 1.8f),
      centreX_(centreX),
      centreY_(centreY),
      scaleX_(scaleX),
      scaleY_(scaleY) {}

// Needs a non-zero z. The y term is subtracted because pixel rows grow downwards. With scaleX 320,
// centreX 400, x 1 and z 2, the pixel is 320 * 1 / 2 + 400 = 560.
void Projector::Project(Vertex3D& p) const {
  p.x = static_cast<float>(scaleX_) * p.x / p.z + static_cast<float>(centreX_);
  p.y = static_cast<float>(centreY_) - static_cast<float>(scaleY_) * p.y / p.z;
}

// Relies on p.z still being the depth Project divided by. Pixel 560 at z 2, with scaleX 320 and
// centreX 400, gives back (560 - 400) * 2 / 320 = 1.
void Projector::Unproject(Vertex3D& p) const {
  p.x = (p.x - static_cast<float>(centreX_)) * p.z / static_cast<float>(scaleX_);
  p.y = p.z * (static_cast<float>(centreY_) - p.y) / static_cast<float>(scaleY_);
}

// Only the window changes; scaleX_ and scaleY_ keep mapping to the same pixels, so a larger kx
// narrows the view and enlarges what is seen. Both factors must be non-zero.
void Projector::SetViewScale(float kx, float ky) {
  SetViewWindow(Near(), static_cast<float>(scaleX_) / kx, static_cast<float>(scaleY_) / ky);
}

bool Projector::BeginFrame(unsigned maxPolygons, unsigned maxVertices, unsigned rowLength,
                           int attributeBytes) {
  return polygons_.Begin(maxPolygons, maxVertices, rowLength, attributeBytes);
}

void Projector::ProjectReserved(unsigned first, const std::uint8_t* mask,
                                const Transform3D* placement) {
  polygons_.ProjectReserved(*this, first, mask, placement);
}

void Projector::RenderPolygons(SortMode mode, BandWorkers* bands, bool clear) {
  const std::span<const SortEntry> sorted = sorter_.SortFrame(polygons_, mode, Near());
  lastFrameInBands_ = false;
  // Index of the first entry this thread still has to draw. It stays 0 unless the bands stop
  // partway: if entry 40 is refused its texture, entries 0 to 39 are already dealt with and the
  // loop below starts at 40.
  std::size_t resume = 0;
  if (bands != nullptr && bands->Threads() > 1 && FrameDrawable(frame_)) {
    reuse_ = HoldReuse::kFrame;
    lastFrameInBands_ = DrawInBands(sorted, *bands, clear, &resume);
    reuse_ = HoldReuse::kNone;
    // On false, DrawInBands has already cleared the frame if asked to. Clearing again here would
    // wipe the polygons the bands have drawn, which is why the other clear sits in the else
    // branch.
    if (lastFrameInBands_) return;
  } else if (clear && FrameDrawable(frame_)) {
    ClearRows(frame_, RowBand{0, frame_.height});
  }
  reuse_ = HoldReuse::kRun;
  for (const SortEntry& entry : sorted.subspan(resume))
    DrawSorted(entry);
  // The loop leaves the last texture of the run held, as no later polygon comes to replace it.
  ReleaseRun();
  reuse_ = HoldReuse::kNone;
}

Projector::Row Projector::SortedRow(const SortEntry& entry) const {
  const int* indices = polygons_.RowOf(static_cast<unsigned>(entry.polygon));
  // A zero count means the sort supplied none, so it is taken from the row itself and the indices
  // are left marked unchecked for ClipRow to validate.
  if (entry.vertices == 0) return Row{indices, polygons_.RowVertexCount(indices), false};
  return Row{indices, entry.vertices, true};
}

void Projector::DrawSorted(const SortEntry& entry) {
  ScreenPolygon polygon;
  PendingTexture texture;
  const std::uint8_t* record = polygons_.RecordOf(static_cast<unsigned>(entry.polygon));
  if (BuildScreenPolygon(SortedRow(entry), record, entry.inside, polygon, texture) ==
      Built::kPolygon)
    FillBuilt(polygon, texture);
}

// Building runs ahead of filling, so textures are held under HoldReuse::kFrame and let go only
// after Finish.
bool Projector::DrawInBands(std::span<const SortEntry> sorted, BandWorkers& bands, bool clear,
                            std::size_t* resume) {
  held_.clear();
  bool begun = false;
  try {
    // Each entry adds at most one hold, so this reservation covers every push_back in HoldFor. No
    // allocation of held_ can then throw while the bands are at work.
    held_.reserve(sorted.size());
    begun = bands.Begin(frame_, sorted.size(), clear);
  } catch (const std::bad_alloc&) {
    begun = false;
  }
  if (!begun) {
    // *resume is still 0 here, so the caller draws the whole frame itself on the cleared target.
    if (clear) ClearRows(frame_, RowBand{0, frame_.height});
    return false;
  }
  for (std::size_t i = 0; i < sorted.size(); ++i) {
    const std::uint8_t* record = polygons_.RecordOf(static_cast<unsigned>(sorted[i].polygon));
    // Built where the bands read it: copied there, the polygon's fields just stored one by one
    // would be loaded back in wider words, each such load stalling.
    ScreenPolygon* slot = bands.Next();
    if (slot == nullptr) break;
    ScreenPolygon& out = *slot;
    // The builder sets only the fields its record type needs; a flat polygon, for example, leaves
    // `texture` alone. Resetting the slot keeps values of an earlier polygon from showing through.
    out = ScreenPolygon{};
    PendingTexture texture;
    const Built built =
        BuildScreenPolygon(SortedRow(sorted[i]), record, sorted[i].inside, out, texture);
    if (built == Built::kHoldsInWay) {
      // Holding every texture of the frame at once needs more texture memory than there is: the
      // polygons handed over are drawn and their textures released, and the frame goes on as
      // one thread draws it, asking for this polygon's texture again.
      bands.Finish();
      ReleaseHeld();
      *resume = i;
      // Entry i was never passed to AddNext, so the caller draws it first and no polygon is drawn
      // twice or out of order.
      return false;
    }
    if (built == Built::kNothing) continue;
    bands.AddNext();
  }
  bands.Finish();
  // Must follow Finish, because the bands read the held textures while they fill.
  ReleaseHeld();
  return true;
}

void Projector::ReleaseHeld() {
  for (const PendingTexture& texture : held_)
    texture.item->ReleaseTexture(texture.token);
  held_.clear();
  // Forgets the lookup together with the holds; a stale entry would hand a released texture to a
  // polygon of the next frame.
  kept_.fill(KeptHold{});
}

void Projector::ReleaseRun() {
  if (run_.item != nullptr) run_.item->ReleaseTexture(run_.held.token);
  run_ = KeptHold{};
}

namespace {

// The multiplication spreads the low bits of pointer and id into the upper word, which is the part
// used. The remainder by 64 slots gives 0 to 63. Two textures sharing a slot cost only an extra
// hold, since HoldFor compares item and id before reuse.
std::size_t KeptSlotOf(const TexturedItem* item, std::uint32_t texture, std::size_t slots) {
  const std::uint64_t mixed =
      (static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(item)) ^ texture) *
      0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(mixed >> 32) % slots;
}

}  // namespace

// Under kNone, `pending` passes the release to FillBuilt. Under kRun and kFrame it stays empty, so
// FillBuilt neither marks nor releases, and this method does the marking.
HeldTexture Projector::HoldFor(TexturedItem* item, const TexturedItemHeader& header,
                               PendingTexture& pending) {
  if (reuse_ == HoldReuse::kNone) {
    const HeldTexture held = item->HoldTexture(header);
    if (held.Held()) pending = PendingTexture{item, held.token};
    return held;
  }
  // What an item holds depends on the header's texture id alone (see TexturedItem), so a texture
  // kept from an earlier polygon is the one this polygon would be given.
  KeptHold& kept =
      reuse_ == HoldReuse::kRun ? run_ : kept_[KeptSlotOf(item, header.texture, kKeptSlots)];
  // An empty slot has a null item and cannot match, as BuildTextured turns away null items
  // beforehand.
  if (kept.item == item && kept.texture == header.texture) return kept.held;
  // Also empties `kept`, which refers to run_ here, so a failed hold below leaves nothing that
  // would be released a second time.
  if (reuse_ == HoldReuse::kRun) ReleaseRun();
  const HeldTexture held = item->HoldTexture(header);
  if (!held.Held()) return held;
  // Marked now, before the next polygon's texture is asked for, as when each polygon is filled
  // before the next is built; the drawn mark, once set, stays.
  item->MarkTextureDrawn(held.token);
  if (reuse_ == HoldReuse::kFrame) held_.push_back(PendingTexture{item, held.token});
  // In kFrame this may overwrite another texture's slot. That texture stays listed in held_, so it
  // is still released and remains valid for polygons already built with it.
  kept = KeptHold{item, header.texture, held};
  return held;
}

// Call this after RenderPolygons. Flat polygons point straight into the list's records and the
// others into the arena, so no screen polygon may be used afterwards.
void Projector::EndFrame() {
  polygons_.End();
  sorter_.Release();
  arena_.Reset();
}

// The source belongs to the textured item or to the clipper, whose buffers last only until its
// next Clip, hence the copy. Four vertices of 24 bytes take 96. Null means the arena had no room.
const std::uint8_t* Projector::CopyAttributes(const std::uint8_t* bytes, unsigned n, int size) {
  const std::size_t length = std::size_t{n} * static_cast<std::size_t>(size);
  void* copy = arena_.Allocate(length);
  if (copy == nullptr) return nullptr;
  std::memcpy(copy, bytes, length);
  return static_cast<const std::uint8_t*>(copy);
}

bool Projector::StoreInside(const int* indices, unsigned n, const VertexAttributes& attributes,
                            ScreenPolygon& out) {
  // All vertices are tested before anything is allocated, so one NaN or infinite coordinate drops
  // the whole polygon.
  for (unsigned i = 0; i < n; ++i) {
    if (!IsFinite(polygons_.Vertex(indices[i]))) return false;
  }
  // One point more than the polygon has, for the closing copy of point 0: four vertices store five
  // points while `count` stays 4.
  auto* points =
      static_cast<ScreenPoint*>(arena_.Allocate((std::size_t{n} + 1) * sizeof(ScreenPoint)));
  if (points == nullptr) return false;
  for (unsigned i = 0; i < n; ++i)
    points[i] = Truncated(polygons_.Vertex(indices[i]));
  points[n] = points[0];
  const std::uint8_t* copied = nullptr;
  if (attributes.bytes != nullptr) {
    copied = CopyAttributes(attributes.bytes, n, attributes.size);
    if (copied == nullptr) return false;
  }
  out.points = points;
  out.count = static_cast<int>(n);
  out.attributes = copied;
  return true;
}

// `clipped` points into the clipper's reused buffers, so points and attributes are both copied
// before another polygon is clipped. `out` is written last and stays untouched on failure.
bool Projector::StoreClipped(const ClippedPolygon& clipped, int attributeSize, ScreenPolygon& out) {
  const unsigned m = clipped.count;
  auto* points =
      static_cast<ScreenPoint*>(arena_.Allocate((std::size_t{m} + 1) * sizeof(ScreenPoint)));
  if (points == nullptr) return false;
  for (unsigned i = 0; i < m; ++i)
    points[i] = Truncated(clipped.vertices[i]);
  points[m] = points[0];
  const std::uint8_t* copied = nullptr;
  if (clipped.attributes != nullptr) {
    copied = CopyAttributes(clipped.attributes, m, attributeSize);
    if (copied == nullptr) return false;
  }
  out.points = points;
  out.count = static_cast<int>(m);
  out.attributes = copied;
  return true;
}

unsigned Projector::ClipToScreen(const int* indices, unsigned n, bool inside,
                                 const VertexAttributes& attributes, ScreenPolygon& out,
                                 const Vertex3D** clipped) {
  return ClipRow(Row{indices, n, false}, inside, attributes, out, clipped);
}

unsigned Projector::ClipRow(const Row& row, bool inside, const VertexAttributes& attributes,
                            ScreenPolygon& out, const Vertex3D** clipped) {
  // Cleared first, so a caller gets a pointer only when clipping really took place, not for a
  // polygon that was inside, outside or refused.
  if (clipped != nullptr) *clipped = nullptr;
  const int* indices = row.indices;
  const unsigned n = row.n;
  // Must precede the classification and StoreInside, which look up vertices by these indices. Rows
  // from the depth sort with a count skip the check, having passed it there.
  if (n == 0 || (!row.checked && !polygons_.IndicesValid(indices, n))) return 0;
  const Coverage coverage = inside ? Coverage::Inside : polygons_.ClassifyValidRow(indices, n);
  if (coverage == Coverage::Outside) return 0;
  if (coverage == Coverage::Inside) return StoreInside(indices, n, attributes, out) ? n : 0;

  ClippedPolygon result;
  if (!clipper_.Clip(polygons_, *this, indices, n, attributes, kOutAll, result) ||
      result.count == 0 || !StoreClipped(result, attributes.size, out))
    return 0;
  if (clipped != nullptr) *clipped = result.vertices;
  return result.count;
}

// For use outside RenderPolygons, where reuse_ is kNone: the texture is held for this polygon
// alone and FillBuilt releases it.
void Projector::DrawPolygon(const int* indices, const std::uint8_t* record, bool inside) {
  ScreenPolygon polygon;
  PendingTexture texture;
  if (indices == nullptr) return;
  const Row row{indices, polygons_.RowVertexCount(indices), false};
  if (BuildScreenPolygon(row, record, inside, polygon, texture) == Built::kPolygon)
    FillBuilt(polygon, texture);
}

void Projector::FillBuilt(const ScreenPolygon& polygon, const PendingTexture& texture) {
  RasterizePolygon(frame_, polygon);
  if (texture.item != nullptr) {
    texture.item->MarkTextureDrawn(texture.token);
    texture.item->ReleaseTexture(texture.token);
  }
}

Projector::Built Projector::BuildScreenPolygon(const Row& row, const std::uint8_t* record,
                                               bool inside, ScreenPolygon& out,
                                               PendingTexture& texture) {
  constexpr Built kNothing = Built::kNothing;
  auto drawn = [](bool built) { return built ? Built::kPolygon : Built::kNothing; };
  if (row.indices == nullptr || record == nullptr || !FrameDrawable(frame_)) return kNothing;
  const unsigned n = row.n;
  if (n == 0) return kNothing;
  const int recordSize = polygons_.RecordSize();
  // The first record byte is the type, the rest is payload. An empty record size gives 0 instead
  // of wrapping round to a huge unsigned number.
  const unsigned room = recordSize > 0 ? static_cast<unsigned>(recordSize) - 1 : 0;
  const std::uint8_t* attributes = record + 1;

  switch (static_cast<RecordType>(record[0])) {
    case RecordType::Flat:
      // The colour pointer has to be set after ClipRow, which stores a null attribute pointer when
      // it is given no attributes.
      if (room < sizeof(ColorRGB) || ClipRow(row, inside, {}, out) == 0) return kNothing;
      // The record itself holds the colour until the frame ends.
      out.attributes = attributes;
      out.fill = FillKind::Flat;
      return Built::kPolygon;
    case RecordType::ColourPerVertex: {
      // Checked against the unclipped count, since the record holds one colour per original
      // vertex; colours for new vertices come from the clipper.
      if (room < std::size_t{n} * sizeof(ColorRGB)) return kNothing;
      const VertexAttributes colours{attributes, static_cast<int>(sizeof(ColorRGB)),
                                     AttributeKind::Colour};
      out.fill = FillKind::Gouraud;
      return drawn(ClipRow(row, inside, colours, out) > 0);
    }
    case RecordType::IntensityShaded:
    case RecordType::RgbShaded:
    case RecordType::IntensityUnshaded:
    case RecordType::RgbUnshaded:
      return BuildTextured(row, record, inside, out, texture);
    case RecordType::Outline:
      out.fill = FillKind::Outline;
      return drawn(ClipRow(row, inside, {}, out) > 0);
    default:
      return kNothing;
  }
}

// The steps go from header to merged vertex records, then clipping, then the texture. Any failure
// before the hold returns with nothing to release.
Projector::Built Projector::BuildTextured(const Row& row, const std::uint8_t* record, bool inside,
                                          ScreenPolygon& out, PendingTexture& texture) {
  const unsigned n = row.n;
  constexpr Built kNothing = Built::kNothing;
  const TexturedLayout layout = LayoutOf(static_cast<RecordType>(record[0]));
  const unsigned room = static_cast<unsigned>(polygons_.RecordSize()) - 1;
  if (room < kTexturedItemHeaderBytes) return kNothing;
  const std::uint8_t* attributes = record + 1;
  const TexturedItemHeader header = ReadTexturedItemHeader(attributes);
  TexturedItem* item = header.object;
  if (item == nullptr) return kNothing;

  // The per-vertex area is handed over only when the record really holds it.
  const std::uint64_t shadingBytes =
      std::uint64_t{n} * (layout.rgb ? sizeof(RgbShading) : sizeof(IntensityShading));
  const std::uint8_t* perVertex = attributes + kTexturedItemHeaderBytes;
  // The subtraction cannot wrap, because the header size was checked above. An unshaded record may
  // lack this area and passes null to the item; a shaded one is dropped.
  if (room - kTexturedItemHeaderBytes < shadingBytes) {
    if (layout.shaded) return kNothing;
    perVertex = nullptr;
  }

  const std::uint8_t* merged = nullptr;
  const int count = static_cast<int>(n);
  const bool fetched = layout.rgb
                           ? item->GetTexturedVerticesRGB(count, header, perVertex, &merged)
                           : item->GetTexturedVerticesIntensity(count, header, perVertex, &merged);
  if (!fetched || merged == nullptr) return kNothing;
  const VertexAttributes records{merged, layout.recordBytes, layout.kind};
  if (ClipRow(row, inside, records, out) == 0) return kNothing;

  // Only a polygon that reaches the screen brings its texture into memory.
  const HeldTexture held = HoldFor(item, header, texture);
  // Separates a texture refused because of the ones held now, which DrawInBands answers by
  // releasing them and going on alone, from one that cannot be had, which just skips the polygon.
  if (!held.Held()) return held.holdsInWay ? Built::kHoldsInWay : kNothing;
  out.texture = held.view;
  out.fill = layout.fill;
  out.recordBytes = layout.recordBytes;
  out.transparent = header.flags.Has(HeaderFlag::Transparent);
  return Built::kPolygon;
}

}  // namespace gyrovue::render
