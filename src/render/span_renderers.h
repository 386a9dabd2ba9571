// The textured span renderers: for each row of a run they draw the span from left x to right x
// inclusive, stepping u and v linearly (affine, unshaded), and Advance both edges once after the
// row. Three ways of addressing the texture, chosen once per run by the scan converter:
//   WrapTexturedSpans      nearest texel, u and v wrap around the texture (tiling);
//   DirectTexturedSpans    nearest texel, one texel index stepped exactly, no wrap;
//   FilteredTexturedSpans  bilinear, 8-bit fractions, coordinates clamped to the texture.
// Direct and Filtered are meant for runs that stay inside the texture (TextureRunInside); given
// any other run they draw it as WrapTexturedSpans would, so no renderer reads outside the texture.
// No renderer writes outside the frame: rows and pixels beyond it are left out.
#pragma once

#include <cstdint>

#include "display/frame.h"
#include "platform/pixel_packing.h"
#include "render/raster_types.h"
#include "render/texture_view.h"

namespace gyrovue::render {

using TexturedEdge = Edge<2>;  // value[0] is u, value[1] is v

// Writes a 5-6-5 value at (x, y), converted to 5-5-5 when the surface stores that (or neither
// layout). The renderers hoist this choice out of their loops; this is the single-pixel form.
void PutPixel(const display::FrameTarget& frame, int x, int y, std::uint16_t value);

using platform::To555;

// Both ends of u and of v lie inside the texture now and after rows - 1 more rows. Being linear
// along edges and spans, every texel of the run, and every bilinear neighbour after clamping, is
// then inside too.
bool TextureRunInside(int rows, int w, int h, const Stepper& leftU, const Stepper& rightU,
                      const Stepper& leftV, const Stepper& rightV);

// One run of textured spans: `rows` rows from `row` on, each from left.x to right.x, both edges
// advanced once after each row; texel value 0 is left undrawn when `transparent`.
struct TexturedSpanRun {
  const display::FrameTarget& frame;
  const TextureView& texture;
  int row;
  int rows;
  TexturedEdge& left;
  TexturedEdge& right;
  bool transparent;
};

void WrapTexturedSpans(const TexturedSpanRun& run);
void DirectTexturedSpans(const TexturedSpanRun& run);
void FilteredTexturedSpans(const TexturedSpanRun& run);

// Whether Direct and Filtered draw this run themselves rather than handing it to Wrap: it stays
// inside the texture (TextureRunInside), and an edge over no steps, which moves by its whole delta
// on each row, has no row after the first.
bool RunStaysInside(int rows, const TextureView& texture, const TexturedEdge& left,
                    const TexturedEdge& right);

namespace detail {

// Direct and Filtered without their own checks, for a caller that has found the frame drawable,
// the texture usable and RunStaysInside true for this run (or for a run these rows are part of):
// the scan converter decides once per run, and a small polygon's runs are a few rows each.
void DirectTexturedSpansInside(const TexturedSpanRun& run);
void FilteredTexturedSpansInside(const TexturedSpanRun& run);

}  // namespace detail

}  // namespace gyrovue::render
