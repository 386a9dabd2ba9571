#include "render/span_renderers.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstdlib>
#include <type_traits>

#include "display/pixel_format.h"
#include "render/filtered_spans.h"
#include "render/scan_conversion.h"
#include "render/span_rows.h"

namespace gyrovue::render {
namespace {

using detail::Divide;
using detail::DivideByLength;
using detail::FixedAxis;
using detail::kFixedLengths;
using detail::kFixedOne;
using detail::QuotientRemainder;
using detail::SpanExtent;
using detail::StartFixedAxis;

// The texel index of a span's pixels from fixed-point coordinates (StartFixedAxis). `at` holds u,
// and when v has no fraction along the span (a wall's rows) v * width too, so that the index is
// its whole part; otherwise `atV` holds v.
struct FixedWalk {
  std::int64_t at = 0, step = 0, atV = 0, stepV = 0;
};

// `count` pixels from out[0] on, the walk left at the pixel after them. Each coordinate is an add;
// nothing chains from pixel to pixel but those adds, and nothing branches on the data.
template <bool kTransparent, bool k555, bool kCarryV>
[[gnu::always_inline]] inline void DrawFixedRun(std::uint16_t* out, std::int64_t count,
                                                const std::uint16_t* texels, std::intptr_t width,
                                                FixedWalk& walk) {
  std::int64_t at = walk.at, atV = walk.atV;
  const std::int64_t step = walk.step, stepV = walk.stepV;
  for (std::uint16_t* const end = out + count; out != end; ++out) {
    std::intptr_t index = static_cast<std::intptr_t>(at >> 32);
    if constexpr (kCarryV) index += static_cast<std::intptr_t>(atV >> 32) * width;
    const std::uint16_t t = texels[index];
    if (!kTransparent || t != kTransparentTexel) *out = detail::ToSurface<k555>(t);
    at += step;
    if constexpr (kCarryV) atV += stepV;
  }
  walk.at = at;
  walk.atV = atV;
}

// The walk of u and v with v * width folded into u when v has no fraction along the span.
// `shiftU` and `shiftV` move the whole parts, to bring the walk into the texture.
FixedWalk StartFixedWalk(const FixedAxis& u, const FixedAxis& v, std::int64_t w,
                         std::int64_t shiftU = 0, std::int64_t shiftV = 0) {
  FixedWalk walk;
  walk.at = u.at + shiftU * kFixedOne;
  walk.step = u.step;
  if (v.carries) {
    walk.atV = v.at + shiftV * kFixedOne;
    walk.stepV = v.step;
  } else {
    walk.at += (v.Whole() + shiftV) * w * kFixedOne;
    walk.step += (v.step >> 32) * w * kFixedOne;
  }
  return walk;
}

// One texture coordinate along a span: at pixel k it is from + sign * floor(k * a / d), which is
// from + k * (to - from) / len truncated toward zero; `value` and `err` are those at the first
// pixel drawn.
struct SpanAxis {
  std::int64_t a = 0, d = 1;
  std::int32_t sign = 1, quotient = 0, rem = 0;
  std::int64_t value = 0;
  std::int32_t err = 0;  // k * a mod d, unbiased
};

SpanAxis StartAxis(std::int32_t from, std::int32_t to, const SpanExtent& s) {
  SpanAxis x;
  x.d = std::max(s.len, 1);
  const std::int64_t delta = s.len < 1 ? 0 : std::int64_t{to} - from;
  x.a = std::llabs(delta);
  x.sign = delta < 0 ? -1 : 1;
  const QuotientRemainder step = DivideByLength(x.a, x.d);
  x.quotient = static_cast<std::int32_t>(x.sign * step.q);
  x.rem = static_cast<std::int32_t>(step.r);
  x.value = from;
  if (s.skip > 0) {
    const QuotientRemainder in = DivideByLength(x.a * s.skip, x.d);
    x.value += x.sign * in.q;
    x.err = static_cast<std::int32_t>(in.r);
  }
  return x;
}

// n / d truncated toward zero, d > 0.
inline std::int64_t TruncatedQuotient(std::int64_t n, std::int64_t d) {
  const std::int64_t q = Divide(std::llabs(n), d).q;
  return n < 0 ? -q : q;
}

// a mod m in [0, m), m > 0.
inline std::int64_t Modulo(std::int64_t a, std::int64_t m) {
  const std::int64_t r = a >= 0 ? Divide(a, m).r : -Divide(-a, m).r;
  return r < 0 ? r + m : r;
}

// The pixels at which one coordinate leaves its texture tile, exactly. From a value c inside a
// tile of size m it leaves after n more pixels, the least n with floor((err + n * a) / d) reaching
// m - c going up or c + 1 going down: n = ceil(num / a) for num = that distance * d - err. Each
// later edge is one tile further, num grows by m * d = q * a + r, and `next` follows with the
// leftover s = n * a - num in [0, a) carried like a stepper's error term. That holds while no
// pixel moves by more than a tile, so that every crossing lands in the adjacent tile.
struct TileCrossings {
  std::int64_t next = INT64_MAX;  // the pixel (k) of the next crossing
  std::int64_t s = 0, a = 1, q = 0, r = 0;
  std::int64_t move = 0;  // what brings the walk back into the texture at a crossing

  static TileCrossings Start(const SpanAxis& x, std::int64_t c, std::int64_t m, std::int64_t k0,
                             std::int64_t tile) {
    TileCrossings t;
    if (x.a == 0) return t;
    const std::int64_t num = (x.sign > 0 ? m - c : c + 1) * x.d - x.err;
    const std::int64_t n = Divide(num + x.a - 1, x.a).q;
    t.next = k0 + n;
    t.s = n * x.a - num;
    t.a = x.a;
    const QuotientRemainder next = Divide(m * x.d, x.a);
    t.q = next.q;
    t.r = next.r;
    t.move = (x.sign > 0 ? -tile : tile) * kFixedOne;
    return t;
  }

  // The correction at pixel k: the tile move when this coordinate crosses there.
  std::int64_t Cross(std::int64_t k) {
    const std::int64_t hit = -static_cast<std::int64_t>(k == next);
    const std::int64_t t = s - r;
    const std::int64_t borrow = t >> 63;
    next += (q - borrow) & hit;
    s = (s & ~hit) | ((t + (a & borrow)) & hit);
    return move & hit;
  }
};

// The direct runs of one wrapped span, pixels k0 to end - 1, each cut where u or v leaves its
// tile and the walk brought back into the texture there. Out of line so that the walk stays in
// registers from run to run.
template <bool kTransparent, bool k555, bool kCarryV>
[[gnu::noinline]] void WrapRuns(std::uint16_t* out, std::int64_t k0, std::int64_t end,
                                const std::uint16_t* texels, std::intptr_t width,
                                const FixedWalk& start, const TileCrossings& startU,
                                const TileCrossings& startV) {
  FixedWalk walk = start;
  TileCrossings crossU = startU, crossV = startV;
  for (std::int64_t k = k0; k < end;) {
    const std::int64_t next = std::min({crossU.next, crossV.next, end});
    DrawFixedRun<kTransparent, k555, kCarryV>(out, next - k, texels, width, walk);
    out += next - k;
    k = next;
    walk.at += crossU.Cross(k);
    (kCarryV ? walk.atV : walk.at) += crossV.Cross(k);
  }
}

// No pixel of the span moves this coordinate by more than a tile.
inline bool StepsWithinTile(const SpanAxis& x, std::int64_t m) {
  return std::abs(std::int64_t{x.quotient}) + (x.rem != 0 ? 1 : 0) <= m;
}

// Per pixel by a walker that wraps each fetch, for the spans the runs below cannot take.
template <bool kTransparent, bool k555, class Walker>
void WalkSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
              const TexturedEdge& right, const TextureView& texture) {
  Walker walk;
  walk.Start(left.value[0].Value, right.value[0].Value, left.value[1].Value, right.value[1].Value,
             s, texture.width, texture.height);
  for (int x = s.x0; x <= s.x1; ++x) {
    const std::uint16_t t = texture.texels[walk.Index()];
    if (!kTransparent || t != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(t);
    walk.Advance();
  }
}

// Nearest texels with wrap-around. On a power-of-two texture the modulo is a mask on each
// coordinate's whole part, whatever the step. Otherwise the span is drawn as direct runs cut
// where u or v leaves its tile, where the walk moves back by a texture width (u) or height (v);
// a span stepping more than a tile per pixel crosses at nearly every pixel and is walked instead.
template <bool kTransparent, bool k555, class Walker>
void WrapSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
              const TexturedEdge& right, const TextureView& texture) {
  if (s.len >= kFixedLengths) {
    WalkSpan<kTransparent, k555, Walker>(pixels, s, left, right, texture);
    return;
  }
  const std::int64_t w = texture.width, h = texture.height;
  const std::int32_t lu = left.value[0].Value, ru = right.value[0].Value;
  const std::int32_t lv = left.value[1].Value, rv = right.value[1].Value;
  if constexpr (std::is_same_v<Walker, detail::MaskWalker>) {
    const FixedAxis u = StartFixedAxis(lu, ru, s), v = StartFixedAxis(lv, rv, s);
    // v's whole part lands on the row bits directly: it is shifted by 32 less the width's bits.
    const int rowShift = 32 - std::countr_zero(static_cast<std::uint64_t>(w));
    const std::uint64_t maskU = w - 1, maskRows = (h - 1) * w;
    std::uint64_t at = u.at, atV = v.at;
    const std::uint16_t* const texels = texture.texels;
    std::uint16_t* out = pixels + s.x0;
#pragma GCC unroll 4
    for (std::uint16_t* const end = pixels + s.x1 + 1; out != end; ++out) {
      const std::uintptr_t index = ((atV >> rowShift) & maskRows) | ((at >> 32) & maskU);
      const std::uint16_t t = texels[index];
      if (!kTransparent || t != kTransparentTexel) *out = detail::ToSurface<k555>(t);
      at += u.step;
      atV += v.step;
    }
  } else {
    const SpanAxis ua = StartAxis(lu, ru, s), va = StartAxis(lv, rv, s);
    if (!StepsWithinTile(ua, w) || !StepsWithinTile(va, h)) {
      WalkSpan<kTransparent, k555, Walker>(pixels, s, left, right, texture);
      return;
    }
    const FixedAxis u = StartFixedAxis(lu, ru, s), v = StartFixedAxis(lv, rv, s);
    const std::int64_t cu = Modulo(ua.value, w), cv = Modulo(va.value, h);
    const std::int64_t k0 = s.skip, end = k0 + (s.x1 - s.x0) + 1;
    const FixedWalk walk = StartFixedWalk(u, v, w, cu - ua.value, cv - va.value);
    const TileCrossings crossU = TileCrossings::Start(ua, cu, w, k0, w);
    const TileCrossings crossV = TileCrossings::Start(va, cv, h, k0, v.carries ? h : w * h);
    std::uint16_t* const out = pixels + s.x0;
    if (v.carries)
      WrapRuns<kTransparent, k555, true>(out, k0, end, texture.texels, w, walk, crossU, crossV);
    else
      WrapRuns<kTransparent, k555, false>(out, k0, end, texture.texels, w, walk, crossU, crossV);
  }
}

// The texels of WrapSpan on the same span, for spans that stay inside: one run, no edge.
template <bool kTransparent, bool k555>
void DirectSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
                const TexturedEdge& right, const TextureView& texture) {
  if (s.len >= kFixedLengths) {
    WalkSpan<kTransparent, k555, detail::WrapWalker>(pixels, s, left, right, texture);
    return;
  }
  const std::int64_t w = texture.width;
  const FixedAxis u = StartFixedAxis(left.value[0].Value, right.value[0].Value, s);
  const FixedAxis v = StartFixedAxis(left.value[1].Value, right.value[1].Value, s);
  FixedWalk walk = StartFixedWalk(u, v, w);
  std::uint16_t* const out = pixels + s.x0;
  const std::int64_t count = s.x1 - s.x0 + 1;
  // Inline, so that the walk stays in registers: a span of a small quad is over in a few pixels,
  // and a call taking the walk through memory costs as much as they do.
  if (v.carries)
    DrawFixedRun<kTransparent, k555, true>(out, count, texture.texels, w, walk);
  else
    DrawFixedRun<kTransparent, k555, false>(out, count, texture.texels, w, walk);
}

// Bilinear in 8.8 fixed point on the unpacked 8-bit channels. The first pixel of a span takes
// its texel unblended; each later one blends the four texels around (U, V), the far neighbours
// clamped to the last column and row, so a run inside the texture never reads past it.
template <bool kTransparent, bool k555>
void FilteredSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
                  const TexturedEdge& right, const TextureView& texture, detail::BlendRowFn blend) {
  const std::int32_t w = texture.width, h = texture.height;
  const std::int32_t lu = left.value[0].Value, lv = left.value[1].Value;
  detail::BlendStart at;
  at.du = s.len < 1 ? 0 : TruncatedQuotient((std::int64_t{right.value[0].Value} - lu) * 256, s.len);
  at.dv = s.len < 1 ? 0 : TruncatedQuotient((std::int64_t{right.value[1].Value} - lv) * 256, s.len);
  at.u = std::int64_t{lu} * 256 + at.du * s.skip;
  at.v = std::int64_t{lv} * 256 + at.dv * s.skip;
  int x = s.x0;
  if (s.skip == 0) {
    const std::uint16_t t =
        texture.texels[static_cast<std::intptr_t>(std::clamp(lv, 0, h - 1)) * w +
                       std::clamp(lu, 0, w - 1)];
    if (!kTransparent || t != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(t);
    ++x;
    at.u += at.du;
    at.v += at.dv;
  }
  if constexpr (!kTransparent && !k555) {
    blend(texture, at, pixels + x, s.x1 - x + 1);
  } else {
    // The test looks at the blend: black and transparent texels mixed to 0 stay undrawn.
    constexpr int kChunk = 256;
    std::uint16_t colours[kChunk];
    while (x <= s.x1) {
      const int n = std::min(kChunk, s.x1 - x + 1);
      blend(texture, at, colours, n);
      for (int i = 0; i < n; ++i)
        if (!kTransparent || colours[i] != kTransparentTexel)
          pixels[x + i] = detail::ToSurface<k555>(colours[i]);
      x += n;
      at.u += at.du * n;
      at.v += at.dv * n;
    }
  }
}

}  // namespace

void PutPixel(const display::FrameTarget& frame, int x, int y, std::uint16_t value) {
  if (!FrameDrawable(frame) || x < 0 || y < 0 || x >= frame.width || y >= frame.height) return;
  *frame.RowAddress(x, y) = display::StoresAs555(frame.layout) ? To555(value) : value;
}

namespace {

// A stepper's value now and after `ahead` more steps both in [0, size). The later one is
// Value + ahead * Step plus 0 to `ahead` carries of Sign, so when both ends of that range are
// inside no division is needed; only a run that ends near the texture's edge is stepped exactly.
bool StaysInside(const Stepper& s, int ahead, int size) {
  auto in = [size](std::int64_t c) { return c >= 0 && c < size; };
  if (!in(s.Value)) return false;
  if (s.Divisor <= 0) return true;
  const std::int64_t plain = s.Value + std::int64_t{s.Step} * ahead;
  if (in(plain) && in(plain + std::int64_t{s.Sign} * ahead)) return true;
  return in(s.PeekAhead(ahead));
}

}  // namespace

bool RunStaysInside(int rows, const TextureView& texture, const TexturedEdge& left,
                    const TexturedEdge& right) {
  if (rows > 1) {
    for (const Stepper* s : {&left.value[0], &left.value[1], &right.value[0], &right.value[1]})
      if (s->Divisor == 0 && s->Step != 0) return false;
  }
  return TextureRunInside(rows, texture.width, texture.height, left.value[0], right.value[0],
                          left.value[1], right.value[1]);
}

bool TextureRunInside(int rows, int w, int h, const Stepper& leftU, const Stepper& rightU,
                      const Stepper& leftV, const Stepper& rightV) {
  const int ahead = rows > 1 ? rows - 1 : 0;
  return StaysInside(leftU, ahead, w) && StaysInside(rightU, ahead, w) &&
         StaysInside(leftV, ahead, h) && StaysInside(rightV, ahead, h);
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

namespace {

// Whether every row of the run has texture coordinates below 2^29 in magnitude, as the fixed-point
// steps need (StartFixedAxis): a stepper moves by at most |Step| + 1 a row. The scan converter
// clamps coordinates far inside that; a caller that does not has its run walked.
bool CoordinatesFitFixed(const TexturedSpanRun& run) {
  constexpr std::int64_t kLimit = std::int64_t{1} << 29;
  const std::int64_t rows = std::max(run.rows, 1);
  for (const Stepper* s :
       {&run.left.value[0], &run.left.value[1], &run.right.value[0], &run.right.value[1]}) {
    if (std::llabs(s->Value) + (std::llabs(s->Step) + 1) * rows >= kLimit) return false;
  }
  return true;
}

}  // namespace

void WrapTexturedSpans(const TexturedSpanRun& run) {
  if (!FrameDrawable(run.frame) || !run.texture.Usable()) {
    SkipRun(run);
    return;
  }
  const TextureView& texture = run.texture;
  const bool fixed = CoordinatesFitFixed(run);
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::DispatchWalker(texture.width, texture.height, [&](auto walker) {
      using Walker = decltype(walker);
      constexpr bool kTransparent = decltype(kT)::value, k555 = decltype(k5)::value;
      if (!fixed) {
        detail::ForEachRow(
            run.frame, run.row, run.rows, run.left, run.right,
            [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
              WalkSpan<kTransparent, k555, Walker>(px, s, l, r, texture);
            });
        return;
      }
      detail::ForEachRow(
          run.frame, run.row, run.rows, run.left, run.right,
          [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
            WrapSpan<kTransparent, k555, Walker>(px, s, l, r, texture);
          });
    });
  });
}

void DirectTexturedSpans(const TexturedSpanRun& run) {
  if (!DrawableInside(run)) {
    WrapTexturedSpans(run);
    return;
  }
  detail::DirectTexturedSpansInside(run);
}

void FilteredTexturedSpans(const TexturedSpanRun& run) {
  if (!DrawableInside(run)) {
    WrapTexturedSpans(run);
    return;
  }
  detail::FilteredTexturedSpansInside(run);
}

void detail::DirectTexturedSpansInside(const TexturedSpanRun& run) {
  assert(DrawableInside(run));
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::ForEachRow(
        run.frame, run.row, run.rows, run.left, run.right,
        [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
          DirectSpan<decltype(kT)::value, decltype(k5)::value>(px, s, l, r, run.texture);
        });
  });
}

void detail::FilteredTexturedSpansInside(const TexturedSpanRun& run) {
  assert(DrawableInside(run));
  const detail::BlendRowFn blend = detail::BestBlendRow();
  detail::DispatchPixelMode(run.frame, run.transparent, [&](auto kT, auto k5) {
    detail::ForEachRow(
        run.frame, run.row, run.rows, run.left, run.right,
        [&](std::uint16_t* px, const SpanExtent& s, TexturedEdge& l, TexturedEdge& r) {
          FilteredSpan<decltype(kT)::value, decltype(k5)::value>(px, s, l, r, run.texture, blend);
        });
  });
}

}  // namespace gyrovue::render
