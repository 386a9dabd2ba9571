/*
 * Picks the fill that matches a polygon's kind and hands it the frame, points and row band;
 * nothing is kept between calls, so each call stands on its own.
 */
#include "render/rasterizer.h"

#include <cstring>

#include "render/fills.h"
#include "render/scan_conversion.h"

namespace gyrovue::render {

void RasterizePolygon(const display::FrameTarget& frame, const ScreenPolygon& polygon,
                      const RowBand& band) {
  const ScreenPoint* points = polygon.points;
  const int n = polygon.count;
  // Only Outline draws without attributes; the Flat case below would copy from a null pointer.
  if (polygon.attributes == nullptr && polygon.fill != FillKind::Outline) return;
  switch (polygon.fill) {
    case FillKind::Flat: {
      ColorRGB colour;
      // One colour serves every corner, copied out because the bytes may be unaligned.
      std::memcpy(&colour, polygon.attributes, sizeof colour);
      FillFlatPolygon(frame, points, n, colour, band);
      break;
    }
    case FillKind::Gouraud:
      FillGouraudPolygon(frame, points, n, polygon.attributes, band);
      break;
    case FillKind::IntensityShaded:
      FillIntensityShadedTexturedPolygon(frame, points, n, polygon.texture, polygon.attributes,
                                         polygon.transparent, band);
      break;
    case FillKind::RgbShaded:
      FillRgbShadedTexturedPolygon(frame, points, n, polygon.texture, polygon.attributes,
                                   polygon.transparent, band);
      break;
    case FillKind::Textured:
      // The record size goes along because u and v lead both 16-byte and 24-byte records; a size
      // under 8 draws nothing.
      FillTexturedPolygon(frame, points, n, polygon.texture, polygon.attributes,
                          polygon.transparent, polygon.recordBytes, band);
      break;
    case FillKind::Outline:
      DrawPolygonOutline(frame, points, n, band);
      break;
  }
}

}  // namespace gyrovue::render
