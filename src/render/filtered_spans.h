// Internal to the span renderers: the bilinear rows of the filtered (still-frame) spans, in a
// plain form that is the reference and, on x86-64, SSE2 and AVX2 forms that give the same values
// 8 and 16 pixels at a time. Which one draws is decided once, by what the processor has.
#pragma once

#include <cstdint>

#include "render/texture_view.h"

namespace gyrovue::render::detail {

// 8.8 fixed-point u and v of a row's first pixel and their per-pixel steps.
struct BlendStart {
  std::int64_t u = 0, v = 0, du = 0, dv = 0;
};

// out[i] for i < count: the blend of the four texels around (u + i * du, v + i * dv), 5-6-5,
// with 8-bit fractions, each channel a + (((b - a) * f) >> 8), the far neighbours clamped to the
// last column and row.
using BlendRowFn = void (*)(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                            int count);

void BlendRowScalar(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                    int count);

#if defined(__x86_64__)
void BlendRowSse2(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                  int count);
void BlendRowAvx2(const TextureView& texture, const BlendStart& start, std::uint16_t* out,
                  int count);
#endif

// Whether this processor runs the AVX2 form; asked once.
bool HasAvx2();

// The fastest form this processor has.
BlendRowFn BestBlendRow();

}  // namespace gyrovue::render::detail
