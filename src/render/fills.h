// Fills of the record types other than the unshaded textured ones, on the same integer scan
// conversion as FillTexturedPolygon (same coverage: boundary pixels on all four sides):
//   type 1  FillFlatPolygon                     one colour;
//   type 2  FillGouraudPolygon                  per-vertex colours interpolated (Gouraud);
//   type 4  FillIntensityShadedTexturedPolygon  texels x intensity / 256 plus the specular term;
//   type 5  FillRgbShadedTexturedPolygon        texels x (red, green, blue x 256) / 256 plus the
//                                               specular colour;
//   type 6  FillTexturedPolygon with kIntensityVertexRecordBytes (unshaded, as type 7);
//   type 8  DrawPolygonOutline                  the outline in white (wireframe).
// Shaded texels are sampled nearest, with wrap-around, on moving and still frames alike; channels
// saturate at 255, and transparent texels stay transparent. Each draws nothing when the frame is
// not drawable, and the textured ones when the texture is empty. Each writes only the rows of
// `band`, giving them the pixels the whole polygon gives them.
#pragma once

#include "display/frame.h"
#include "foundation/geometry_values.h"
#include "render/raster_types.h"
#include "render/texture_view.h"

namespace gyrovue::render {

void FillFlatPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                     ColorRGB colour, const RowBand& band = {});

// One ColorRGB per point (unaligned bytes): colour i belongs to points[i].
void FillGouraudPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const void* colours, const RowBand& band = {});

// 24-byte records: u, v, red x 256, green x 256, blue x 256, specular ColorRGB.
void FillRgbShadedTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points,
                                  int n, const TextureView& texture, const void* vertexRecords,
                                  bool transparent, const RowBand& band = {});

// 16-byte records: u, v, intensity 0..1023 (256: unchanged), specular term (32 x mean channel).
void FillIntensityShadedTexturedPolygon(const display::FrameTarget& frame,
                                        const ScreenPoint* points, int n,
                                        const TextureView& texture, const void* vertexRecords,
                                        bool transparent, const RowBand& band = {});

// Lines from each corner to the next, the last back to the first, clamped into the frame.
void DrawPolygonOutline(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const RowBand& band = {});

}  // namespace gyrovue::render
