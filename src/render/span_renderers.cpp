#include "render/span_renderers.h"

#include <algorithm>
#include <cstdlib>

#include "display/pixel_format.h"
#include "render/scan_conversion.h"
#include "render/span_rows.h"

namespace gyrovue::render {
namespace {

using detail::SpanExtent;

template <bool kTransparent, bool k555, class Walker>
void WrapSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
              const TexturedEdge& right, const TextureView& texture) {
  Walker walk;
  walk.Start(left.value[0].Value, right.value[0].Value, left.value[1].Value, right.value[1].Value,
             s, texture.width, texture.height);
  const std::uint16_t* texels = texture.texels;
  for (int x = s.x0; x <= s.x1; ++x) {
    const std::uint16_t t = texels[walk.Index()];
    if (!kTransparent || t != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(t);
    walk.Advance();
  }
}

// One texel index stepped by the whole part of the per-pixel move, with the u and v remainders in
// two error terms: the texels of WrapSpan on the same span, for spans that stay inside.
template <bool kTransparent, bool k555>
void DirectSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
                const TexturedEdge& right, const TextureView& texture) {
  const std::int64_t w = texture.width;
  const std::int32_t lu = left.value[0].Value, lv = left.value[1].Value;
  const std::int64_t du = std::int64_t{right.value[0].Value} - lu;
  const std::int64_t dv = std::int64_t{right.value[1].Value} - lv;
  const std::int64_t d = std::max(s.len, 1);
  const std::int64_t absU = std::llabs(du), absV = std::llabs(dv);
  const std::intptr_t step = static_cast<std::intptr_t>((dv / d) * w + du / d);
  const std::int32_t remU = static_cast<std::int32_t>(absU % d);
  const std::int32_t remV = static_cast<std::int32_t>(absV % d);
  const std::intptr_t moveU = du < 0 ? -1 : 1;
  const std::intptr_t moveV = dv < 0 ? -w : w;
  const std::int32_t div = static_cast<std::int32_t>(d);
  // Start at the first pixel drawn: k pixels in, u = left + k * du / d truncated toward zero, and
  // the error term is what that truncation left over.
  const std::int64_t k = s.skip;
  const std::int64_t u0 = lu + (du < 0 ? -1 : 1) * ((k * absU) / d);
  const std::int64_t v0 = lv + (dv < 0 ? -1 : 1) * ((k * absV) / d);
  std::int32_t errU = static_cast<std::int32_t>((k * absU) % d);
  std::int32_t errV = static_cast<std::int32_t>((k * absV) % d);
  std::intptr_t index = static_cast<std::intptr_t>(v0 * w + u0);
  const std::uint16_t* texels = texture.texels;
  for (int x = s.x0; x <= s.x1; ++x) {
    const std::uint16_t t = texels[index];
    if (!kTransparent || t != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(t);
    index += step;
    errU += remU;
    if (errU >= div) {
      errU -= div;
      index += moveU;
    }
    errV += remV;
    if (errV >= div) {
      errV -= div;
      index += moveV;
    }
  }
}

// The bilinear blend works on all three 8-bit channels at once, each in a 21-bit lane of one
// 64-bit word (blue from bit 0, green from 21, red from 42), and gives exactly what the
// per-channel form a + (((b - a) * f) >> 8) gives: with 256 added to b - a a lane stays positive,
// (b - a + 256) * f < 2^17 never carries into the next lane, and the shift's floor of
// (b - a) * f / 256 + f is corrected by subtracting f.
constexpr std::uint64_t kLaneOnes = (1ull << 42) | (1ull << 21) | 1ull;
constexpr std::uint64_t kLaneBias = 256 * kLaneOnes;
constexpr std::uint64_t kLaneLow9 = 0x1FF * kLaneOnes;
constexpr std::uint64_t kUnpackFill = (7ull << 42) | (3ull << 21) | 7ull;

// RedOfPixel, GreenOfPixel and BlueOfPixel of t, in their lanes.
inline std::uint64_t UnpackToLanes(std::uint16_t t) {
  const std::uint64_t p = t;
  return ((p & 0xF800) << 34) | ((p & 0x07E0) << 18) | ((p & 0x001F) << 3) | kUnpackFill;
}

inline std::uint64_t LerpLanes(std::uint64_t a, std::uint64_t b, std::uint32_t f) {
  const std::uint64_t shifted = (((b + kLaneBias - a) * f) >> 8) & kLaneLow9;
  return a + shifted - f * kLaneOnes;
}

// PackColor of the three lanes.
inline std::uint16_t PackLanes(std::uint64_t v) {
  return static_cast<std::uint16_t>(((v >> 34) & 0xF800) | ((v >> 18) & 0x07E0) |
                                    ((v >> 3) & 0x001F));
}

// Bilinear in 8.8 fixed point on the unpacked 8-bit channels. The first pixel of a span takes
// its texel unblended; each later one blends the four texels around (U, V), the far neighbours
// clamped to the last column and row, so a run inside the texture never reads past it.
template <bool kTransparent, bool k555>
void FilteredSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
                  const TexturedEdge& right, const TextureView& texture) {
  using display::BlueOfPixel;
  using display::GreenOfPixel;
  using display::PackColor;
  using display::RedOfPixel;
  const std::int32_t w = texture.width, h = texture.height;
  const std::int32_t lu = left.value[0].Value, lv = left.value[1].Value;
  const std::int64_t dU = s.len < 1 ? 0 : ((std::int64_t{right.value[0].Value} - lu) * 256) / s.len;
  const std::int64_t dV = s.len < 1 ? 0 : ((std::int64_t{right.value[1].Value} - lv) * 256) / s.len;
  const std::uint16_t* texels = texture.texels;
  std::int64_t U = std::int64_t{lu} * 256 + dU * s.skip;
  std::int64_t V = std::int64_t{lv} * 256 + dV * s.skip;

  auto blend = [&]() -> std::uint16_t {
    const std::int32_t ua = static_cast<std::int32_t>(std::clamp<std::int64_t>(U >> 8, 0, w - 1));
    const std::int32_t va = static_cast<std::int32_t>(std::clamp<std::int64_t>(V >> 8, 0, h - 1));
    const std::int32_t ub = std::min(ua + 1, w - 1);
    const std::int32_t vb = std::min(va + 1, h - 1);
    const auto fu = static_cast<std::uint32_t>(U & 255), fv = static_cast<std::uint32_t>(V & 255);
    const std::uint16_t* rowA = texels + static_cast<std::intptr_t>(va) * w;
    const std::uint16_t* rowB = texels + static_cast<std::intptr_t>(vb) * w;
    const std::uint64_t top = LerpLanes(UnpackToLanes(rowA[ua]), UnpackToLanes(rowA[ub]), fu);
    const std::uint64_t bottom = LerpLanes(UnpackToLanes(rowB[ua]), UnpackToLanes(rowB[ub]), fu);
    return PackLanes(LerpLanes(top, bottom, fv));
  };

  std::uint16_t c;
  if (s.skip == 0) {
    const std::uint16_t t =
        texels[static_cast<std::intptr_t>(std::clamp(lv, 0, h - 1)) * w + std::clamp(lu, 0, w - 1)];
    c = PackColor(RedOfPixel(t), GreenOfPixel(t), BlueOfPixel(t));
  } else {
    c = blend();
  }
  for (int x = s.x0;; ++x) {
    // The test looks at the blend: black and transparent texels mixed to 0 stay undrawn.
    if (!kTransparent || c != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(c);
    if (x == s.x1) break;
    U += dU;
    V += dV;
    c = blend();
  }
}

// Direct and Filtered trust the run to stay inside; anything else is drawn with wrap-around.
// A stepper over no steps moves by its whole delta on Advance while PeekAhead reports it still,
// so such an edge only counts as inside for a single row.
bool RunStaysInside(int rows, const TextureView& texture, const TexturedEdge& left,
                    const TexturedEdge& right) {
  if (rows > 1) {
    for (const Stepper* s : {&left.value[0], &left.value[1], &right.value[0], &right.value[1]})
      if (s->Divisor == 0 && s->Step != 0) return false;
  }
  return TextureRunInside(rows, texture.width, texture.height, left.value[0], right.value[0],
                          left.value[1], right.value[1]);
}

}  // namespace

void PutPixel(const display::FrameTarget& frame, int x, int y, std::uint16_t value) {
  if (!FrameDrawable(frame) || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
  *frame.RowAddress(x, y) = display::StoresAs555(frame.layout) ? To555(value) : value;
}

bool TextureRunInside(int rows, int w, int h, const Stepper& leftU, const Stepper& rightU,
                      const Stepper& leftV, const Stepper& rightV) {
  const int ahead = rows > 1 ? rows - 1 : 0;
  auto in = [](std::int32_t c, int size) { return c >= 0 && c < size; };
  return in(leftU.Value, w) && in(rightU.Value, w) && in(leftV.Value, h) && in(rightV.Value, h) &&
         in(leftU.PeekAhead(ahead), w) && in(rightU.PeekAhead(ahead), w) &&
         in(leftV.PeekAhead(ahead), h) && in(rightV.PeekAhead(ahead), h);
}

namespace {

// The edges advance over every row of the run, drawn or not.
void SkipRun(const TexturedSpanRun& run) {
  for (int i = 0; i < run.rows; ++i) {
    run.left.Advance();
    run.right.Advance();
  }
}

// Direct and Filtered draw only runs they can vouch for.
bool DrawableInside(const TexturedSpanRun& run) {
  return FrameDrawable(run.frame) && run.texture.Usable() &&
         RunStaysInside(run.rows, run.texture, run.left, run.right);
}

}  // namespace

void WrapTexturedSpans(const TexturedSpanRun& run) {
  if (!FrameDrawable(run.frame) || !run.texture.Usable()) {
    SkipRun(run);
    return;
  }
  const TextureView& texture = run.texture;
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::DispatchWalker(texture.width, texture.height, [&](auto walker) {
      using Walker = decltype(walker);
      detail::ForEachRow(
          run.frame, run.row, run.rows, run.left, run.right,
          [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
            WrapSpan<decltype(kT)::value, decltype(k5)::value, Walker>(px, s, l, r, texture);
          });
    });
  });
}

void DirectTexturedSpans(const TexturedSpanRun& run) {
  if (!DrawableInside(run)) {
    WrapTexturedSpans(run);
    return;
  }
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::ForEachRow(
        run.frame, run.row, run.rows, run.left, run.right,
        [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
          DirectSpan<decltype(kT)::value, decltype(k5)::value>(px, s, l, r, run.texture);
        });
  });
}

void FilteredTexturedSpans(const TexturedSpanRun& run) {
  if (!DrawableInside(run)) {
    WrapTexturedSpans(run);
    return;
  }
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::ForEachRow(
        run.frame, run.row, run.rows, run.left, run.right,
        [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
          FilteredSpan<decltype(kT)::value, decltype(k5)::value>(px, s, l, r, run.texture);
        });
  });
}

}  // namespace gyrovue::render
