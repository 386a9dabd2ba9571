// The rasterizer's entry: fills one screen polygon into the frame. It knows the frame, the points,
// the attributes and the texels, and nothing of stores, meshes or cameras.
#pragma once

#include "display/frame.h"
#include "render/screen_polygon.h"

namespace gyrovue::render {

// Only the rows of `band` are written, with the pixels the whole polygon gives them.
void RasterizePolygon(const display::FrameTarget& frame, const ScreenPolygon& polygon,
                      const RowBand& band = {});

}  // namespace gyrovue::render
