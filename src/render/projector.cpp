#include "render/projector.h"

#include <cmath>
#include <cstring>

#include "foundation/allocation.h"
#include "foundation/numeric.h"
#include "imaging/pixmap/pixmap_store.h"
#include "render/fills.h"
#include "render/scan_conversion.h"
#include "render/textured_item.h"

namespace gyrovue::render {

static_assert(sizeof(IntensityVertexRecord) == kIntensityVertexRecordBytes);
static_assert(sizeof(RgbVertexRecord) == kRgbVertexRecordBytes);
static_assert(kAttributeKindBytes[kAttributeTexture16] == kIntensityVertexRecordBytes);
static_assert(kAttributeKindBytes[kAttributeTexture24] == kRgbVertexRecordBytes);

namespace {

render::ScreenPoint Truncated(const Vertex3D& v) {
  return ScreenPoint{SaturatingToInt(v.x), SaturatingToInt(v.y)};
}

}  // namespace

Projector::Projector(const Vector3D& right, const Vector3D& up, const Vector3D& forward,
                     const Vertex3D& position, float near, int scaleX, int scaleY, int centreX,
                     int centreY)
    : Camera3D(right, up, forward, position, near, static_cast<float>(scaleX) / 2.5f,
               static_cast<float>(scaleY) / 1.8f),
      CentreX(centreX),
      CentreY(centreY),
      ScaleX(scaleX),
      ScaleY(scaleY) {}

void Projector::Project(Vertex3D& p) {
  p.x = static_cast<float>(ScaleX) * p.x / p.z + static_cast<float>(CentreX);
  p.y = static_cast<float>(CentreY) - static_cast<float>(ScaleY) * p.y / p.z;
}

void Projector::Unproject(Vertex3D& p) {
  p.x = (p.x - static_cast<float>(CentreX)) * p.z / static_cast<float>(ScaleX);
  p.y = p.z * (static_cast<float>(CentreY) - p.y) / static_cast<float>(ScaleY);
}

void Projector::SetViewScale(float kx, float ky) {
  SetViewWindow(Near, static_cast<float>(ScaleX) / kx, static_cast<float>(ScaleY) / ky);
}

bool Projector::MakeRoom(unsigned n) {
  if (ScreenPoints && ScreenCapacity >= n) return true;
  ScreenPoint* points = TryNewArray<ScreenPoint>(std::uint64_t{n} + 1);
  if (points == nullptr) return false;
  ScreenPoints.reset(points);
  ScreenCapacity = n;
  return true;
}

unsigned Projector::ClipToScreen(const int* indices, unsigned n, int inside,
                                 const std::uint8_t** attributes, int attributeSize,
                                 Vertex3D** clipped) {
  if (clipped != nullptr) *clipped = nullptr;
  if (n == 0 || !IndicesValid(indices, n)) return 0;
  int classification = 1;
  if (!inside) {
    classification = ClassifyPolygon(indices, n);
    if (classification == 0) return 0;
  }
  if (classification == 1) {
    for (unsigned i = 0; i < n; ++i) {
      if (!IsFinite(VertexStorage[indices[i]])) return 0;
    }
    if (!MakeRoom(n)) return 0;
    for (unsigned i = 0; i < n; ++i)
      ScreenPoints[i] = Truncated(VertexStorage[indices[i]]);
    ScreenPoints[n] = ScreenPoints[0];
    return n;
  }

  Vertex3D* vertices = nullptr;
  unsigned m = 0;
  std::uint8_t* interpolated = nullptr;
  const std::uint8_t* given = attributes != nullptr ? *attributes : nullptr;
  if (!ClipPolygon(indices, n, given, given != nullptr ? attributeSize : 0, vertices, m,
                   given != nullptr ? &interpolated : nullptr, kOutAll))
    return 0;
  if (m == 0 || !MakeRoom(m)) return 0;
  for (unsigned i = 0; i < m; ++i)
    ScreenPoints[i] = Truncated(vertices[i]);
  ScreenPoints[m] = ScreenPoints[0];
  if (given != nullptr) *attributes = interpolated;
  if (clipped != nullptr) *clipped = vertices;
  return m;
}

void Projector::DrawPolygon(const int* indices, const std::uint8_t* record, int inside) {
  if (indices == nullptr || record == nullptr || !FrameDrawable(Frame)) return;
  const unsigned n = RowVertexCount(indices);
  if (n == 0) return;
  const unsigned room = RecordSize > 0 ? static_cast<unsigned>(RecordSize) - 1 : 0;
  const std::uint8_t* attributes = record + 1;

  switch (record[0]) {
    case kRecordFlat: {
      if (room < sizeof(ColorRGB)) return;
      ColorRGB colour;
      std::memcpy(&colour, attributes, sizeof colour);
      SetAttributeKind(kAttributeNone);
      const unsigned m = ClipToScreen(indices, n, inside, nullptr, 0, nullptr);
      if (m > 0) FillFlatPolygon(Frame, ScreenPoints.get(), static_cast<int>(m), colour);
      break;
    }
    case kRecordColourPerVertex: {
      if (room < std::size_t{n} * sizeof(ColorRGB)) return;
      SetAttributeKind(kAttributeColour);
      const std::uint8_t* colours = attributes;
      const unsigned m =
          ClipToScreen(indices, n, inside, &colours, static_cast<int>(sizeof(ColorRGB)), nullptr);
      if (m == 0) return;
      if (ColourCapacity < m || !Colours) {
        ColorRGB* grown = TryNewArray<ColorRGB>(m);
        if (grown == nullptr) return;
        Colours.reset(grown);
        ColourCapacity = m;
      }
      std::memcpy(Colours.get(), colours, std::size_t{m} * sizeof(ColorRGB));
      FillGouraudPolygon(Frame, ScreenPoints.get(), static_cast<int>(m), Colours.get());
      break;
    }
    case kRecordIntensityShaded:
    case kRecordRgbShaded:
    case kRecordIntensityUnshaded:
    case kRecordRgbUnshaded:
      DrawTextured(indices, n, record, inside);
      break;
    case kRecordOutline: {
      SetAttributeKind(kAttributeNone);
      const unsigned m = ClipToScreen(indices, n, inside, nullptr, 0, nullptr);
      if (m > 0) DrawPolygonOutline(Frame, ScreenPoints.get(), static_cast<int>(m));
      break;
    }
    default:
      break;
  }
}

void Projector::DrawTextured(const int* indices, unsigned n, const std::uint8_t* record,
                             int inside) {
  const std::uint8_t type = record[0];
  const bool rgb = type == kRecordRgbShaded || type == kRecordRgbUnshaded;
  const bool shaded = type == kRecordIntensityShaded || type == kRecordRgbShaded;
  const unsigned room = static_cast<unsigned>(RecordSize) - 1;
  if (room < kTexturedItemHeaderBytes) return;
  const std::uint8_t* attributes = record + 1;
  const TexturedItemHeader header = ReadTexturedItemHeader(attributes);
  if (header.object == nullptr) return;

  // The per-vertex area is handed over only when the record really holds it.
  const std::uint64_t shadingBytes =
      std::uint64_t{n} * (rgb ? sizeof(RgbShading) : sizeof(IntensityShading));
  const std::uint8_t* perVertex = attributes + kTexturedItemHeaderBytes;
  if (room - kTexturedItemHeaderBytes < shadingBytes) {
    if (shaded) return;
    perVertex = nullptr;
  }

  TextureChoice choice;
  const std::uint8_t* merged = nullptr;
  const int fetched = rgb ? header.object->GetTexturedVerticesRGB(static_cast<int>(n), header,
                                                                  perVertex, choice, &merged)
                          : header.object->GetTexturedVerticesIntensity(static_cast<int>(n), header,
                                                                        perVertex, choice, &merged);
  if (!fetched || merged == nullptr || choice.store == nullptr) return;

  const int recordBytes = rgb ? kRgbVertexRecordBytes : kIntensityVertexRecordBytes;
  switch (type) {
    case kRecordIntensityShaded:
      SetAttributeKind(kAttributeIntensity);
      break;
    case kRecordRgbShaded:
      SetAttributeKind(kAttributeRgbShaded);
      break;
    case kRecordIntensityUnshaded:
      SetAttributeKind(kAttributeTexture16);
      break;
    default:
      SetAttributeKind(kAttributeTexture24);
      break;
  }
  const unsigned m = ClipToScreen(indices, n, inside, &merged, recordBytes, nullptr);
  if (m == 0) return;

  imaging::PixmapStore& store = *choice.store;
  const imaging::ImageId id = choice.texture;
  const int width = store.Width(id);
  const int height = store.Height(id);
  if (width <= 0 || height <= 0) return;
  int rows = height;
  std::uint8_t* texels = store.AccessRows(id, &rows, 0, 0, nullptr);
  if (texels == nullptr) return;
  // The fill reads every row of the texture as `width` 16-bit texels: a shorter grant or any
  // other layout cannot be drawn. (A compressed image only has its layout once it is accessed.)
  const imaging::ImageRecord* image = store.Record(id);
  if (rows != height || image == nullptr || image->bytesPerPixel != 2 ||
      image->rowBytes != 2 * width ||
      reinterpret_cast<std::uintptr_t>(texels) % alignof(std::uint16_t) != 0) {
    store.EndAccess();
    return;
  }
  const TextureView texture{reinterpret_cast<const std::uint16_t*>(texels), width, height};
  const bool transparent = (header.flags & kHeaderTransparent) != 0;
  const ScreenPoint* corners = ScreenPoints.get();
  switch (type) {
    case kRecordIntensityShaded:
      FillIntensityShadedTexturedPolygon(Frame, corners, static_cast<int>(m), texture, merged,
                                         transparent);
      break;
    case kRecordRgbShaded:
      FillRgbShadedTexturedPolygon(Frame, corners, static_cast<int>(m), texture, merged,
                                   transparent);
      break;
    default:
      FillTexturedPolygon(Frame, corners, static_cast<int>(m), texture, merged, transparent,
                          recordBytes);
      break;
  }
  store.MarkDrawn(id);
  store.EndAccess();
}

}  // namespace gyrovue::render
