// What the projector hands the rasterizer: one polygon in integer screen points with everything
// its fill reads. It refers only to per-frame storage and to texels held for the frame, so it can
// be kept and filled later, on another thread, as long as the frame has not ended.
#pragma once

#include <cstdint>

#include "render/raster_types.h"
#include "render/texture_view.h"

namespace gyrovue::render {

// How the polygon is filled, and so what its attributes hold.
enum class FillKind : std::uint8_t {
  Flat,             // one ColorRGB
  Gouraud,          // one ColorRGB per point
  IntensityShaded,  // one IntensityVertexRecord per point
  RgbShaded,        // one RgbVertexRecord per point
  Textured,         // one vertex record per point, `recordBytes` long; texels unshaded
  Outline,          // no attributes: white lines from corner to corner
};

struct ScreenPolygon {
  const ScreenPoint* points = nullptr;  // count + 1 points: the last repeats the first
  int count = 0;
  // Unaligned bytes, read with memcpy, laid out as `fill` says.
  const std::uint8_t* attributes = nullptr;
  int recordBytes = 0;  // per point, for the textured fills
  TextureView texture;
  FillKind fill = FillKind::Flat;
  bool transparent = false;  // texel value 0 is not drawn
};

}  // namespace gyrovue::render
