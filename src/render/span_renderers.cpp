#include "render/span_renderers.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "display/pixel_format.h"
#include "render/filtered_spans.h"
#include "render/scan_conversion.h"
#include "render/span_rows.h"

namespace gyrovue::render {
namespace {

using detail::Divide;
using detail::DivideByLength;
using detail::QuotientRemainder;
using detail::SpanExtent;

// The texel index of one span stepped by the whole part of the per-pixel move of u and v, plus a
// texel or a row on each carry of their error terms (biased by -div, as in SpanStep). Everything
// is pointer-wide so that the carry masks need no widening.
struct IndexWalk {
  std::intptr_t index = 0, step = 0, moveV = 0;
  std::intptr_t errU = 0, errV = 0, remU = 0, remV = 0, div = 0;
  bool upU = true;  // u moves up (or not at all)
};

// `count` pixels from out[0] on, the walk left at the pixel after them. The carries are masks: a
// carry lands on a pixel as the data has it, and a branch there is mispredicted at every turn.
// The error terms chain from pixel to pixel, so each is an add and a select, the wrapped sum
// formed beside the plain one. The pixel step is taken as if both coordinates carried, and the
// sign masks (all ones when an error term has not reached its divisor) take back what did not: a
// texel for u, a row for v. The direction of u and whether v carries at all (it does not on a span
// along a wall's rows) are template arguments, which keeps the loop within the registers there
// are.
template <bool kTransparent, bool k555, bool kUpU, bool kCarryV>
[[gnu::always_inline]] inline void DrawIndexRun(std::uint16_t* out, std::int64_t count,
                                                const std::uint16_t* texels, IndexWalk& walk) {
  const std::uint16_t* at = texels + walk.index;
  std::intptr_t errU = walk.errU, errV = walk.errV;
  const std::intptr_t both = walk.step + (kCarryV ? walk.moveV : 0) + (kUpU ? 1 : -1);
  const std::intptr_t backV = -walk.moveV;
  const std::intptr_t remU = walk.remU, remV = walk.remV;
  const std::intptr_t wrapU = remU - walk.div, wrapV = remV - walk.div;
  for (std::uint16_t* const end = out + count; out != end; ++out) {
    const std::uint16_t t = *at;
    if (!kTransparent || t != kTransparentTexel) *out = detail::ToSurface<k555>(t);
    const std::intptr_t nextU = errU + remU;
    const std::intptr_t stayU = nextU >> 63;
    errU = nextU < 0 ? nextU : errU + wrapU;
    at += both + (kUpU ? stayU : -stayU);
    if constexpr (kCarryV) {
      const std::intptr_t nextV = errV + remV;
      const std::intptr_t stayV = nextV >> 63;
      errV = nextV < 0 ? nextV : errV + wrapV;
      at += backV & stayV;
    }
  }
  walk.index = at - texels;
  walk.errU = errU;
  walk.errV = errV;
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

[[gnu::always_inline]] inline SpanAxis StartAxis(std::int32_t from, std::int32_t to,
                                                 const SpanExtent& s) {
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

IndexWalk StartWalk(const SpanAxis& u, const SpanAxis& v, std::int64_t w, std::int64_t index) {
  IndexWalk walk;
  walk.index = static_cast<std::intptr_t>(index);
  walk.step = static_cast<std::intptr_t>(std::int64_t{v.quotient} * w + u.quotient);
  walk.upU = u.sign > 0;
  walk.moveV = static_cast<std::intptr_t>(v.sign * w);
  walk.div = static_cast<std::intptr_t>(u.d);
  walk.remU = u.rem;
  walk.remV = v.rem;
  walk.errU = u.err - walk.div;
  walk.errV = v.err - walk.div;
  return walk;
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
  std::intptr_t move = 0;  // index change that brings a crossing back into the texture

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
    t.move = static_cast<std::intptr_t>(x.sign > 0 ? -tile : tile);
    return t;
  }

  // The index correction at pixel k: the tile move when this coordinate crosses there.
  std::intptr_t Cross(std::int64_t k) {
    const std::int64_t hit = -static_cast<std::int64_t>(k == next);
    const std::int64_t t = s - r;
    const std::int64_t borrow = t >> 63;
    next += (q - borrow) & hit;
    s = (s & ~hit) | ((t + (a & borrow)) & hit);
    return static_cast<std::intptr_t>(move & hit);
  }
};

// The direct runs of one wrapped span, pixels k0 to end - 1, each cut where u or v leaves its
// tile and the index brought back into the texture there. Out of line so that the walk stays in
// registers from run to run.
template <bool kTransparent, bool k555, bool kUpU, bool kCarryV>
[[gnu::noinline]] void WrapRuns(std::uint16_t* out, std::int64_t k0, std::int64_t end,
                                const std::uint16_t* texels, const IndexWalk& start,
                                const TileCrossings& startU, const TileCrossings& startV) {
  IndexWalk walk = start;
  TileCrossings crossU = startU, crossV = startV;
  for (std::int64_t k = k0; k < end;) {
    const std::int64_t next = std::min({crossU.next, crossV.next, end});
    DrawIndexRun<kTransparent, k555, kUpU, kCarryV>(out, next - k, texels, walk);
    out += next - k;
    k = next;
    walk.index += crossU.Cross(k) + crossV.Cross(k);
  }
}

// The form of a run loop for this walk: by the direction of u and whether v carries.
template <class Fn>
Fn Pick(const IndexWalk& walk, Fn upCarry, Fn up, Fn downCarry, Fn down) {
  if (walk.upU) return walk.remV != 0 ? upCarry : up;
  return walk.remV != 0 ? downCarry : down;
}

// No pixel of the span moves this coordinate by more than a tile.
inline bool StepsWithinTile(const SpanAxis& x, std::int64_t m) {
  return std::abs(std::int64_t{x.quotient}) + (x.rem != 0 ? 1 : 0) <= m;
}

// Nearest texels with wrap-around, drawn as direct runs cut where u or v leaves its tile: each
// run steps the texel index as DirectSpan does, and at a tile edge the index moves back by a
// texture width (u) or a whole texture (v). A span stepping more than a tile per pixel crosses
// at nearly every pixel and is walked instead.
template <bool kTransparent, bool k555, class Walker>
void WrapSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
              const TexturedEdge& right, const TextureView& texture) {
  const std::int64_t w = texture.width, h = texture.height;
  const SpanAxis u = StartAxis(left.value[0].Value, right.value[0].Value, s);
  const SpanAxis v = StartAxis(left.value[1].Value, right.value[1].Value, s);
  const std::uint16_t* texels = texture.texels;
  if (!StepsWithinTile(u, w) || !StepsWithinTile(v, h)) {
    Walker walk;
    walk.Start(left.value[0].Value, right.value[0].Value, left.value[1].Value, right.value[1].Value,
               s, texture.width, texture.height);
    for (int x = s.x0; x <= s.x1; ++x) {
      const std::uint16_t t = texels[walk.Index()];
      if (!kTransparent || t != kTransparentTexel) pixels[x] = detail::ToSurface<k555>(t);
      walk.Advance();
    }
    return;
  }
  const std::int64_t cu = Modulo(u.value, w), cv = Modulo(v.value, h);
  const std::int64_t k0 = s.skip, end = k0 + (s.x1 - s.x0) + 1;
  TileCrossings crossU = TileCrossings::Start(u, cu, w, k0, w);
  TileCrossings crossV = TileCrossings::Start(v, cv, h, k0, w * h);
  IndexWalk walk = StartWalk(u, v, w, cv * w + cu);
  const auto runs = Pick<decltype(&WrapRuns<kTransparent, k555, true, true>)>(
      walk, WrapRuns<kTransparent, k555, true, true>, WrapRuns<kTransparent, k555, true, false>,
      WrapRuns<kTransparent, k555, false, true>, WrapRuns<kTransparent, k555, false, false>);
  runs(pixels + s.x0, k0, end, texels, walk, crossU, crossV);
}

// The texels of WrapSpan on the same span, for spans that stay inside: one run, no edge.
template <bool kTransparent, bool k555>
void DirectSpan(std::uint16_t* pixels, const SpanExtent& s, const TexturedEdge& left,
                const TexturedEdge& right, const TextureView& texture) {
  const std::int64_t w = texture.width;
  const SpanAxis u = StartAxis(left.value[0].Value, right.value[0].Value, s);
  const SpanAxis v = StartAxis(left.value[1].Value, right.value[1].Value, s);
  IndexWalk walk = StartWalk(u, v, w, v.value * w + u.value);
  std::uint16_t* const out = pixels + s.x0;
  const std::int64_t count = s.x1 - s.x0 + 1;
  // Inline, so that the walk stays in registers: a span of a small quad is over in a few pixels,
  // and a call taking the walk through memory costs as much as they do.
  if (walk.upU) {
    if (walk.remV != 0)
      DrawIndexRun<kTransparent, k555, true, true>(out, count, texture.texels, walk);
    else
      DrawIndexRun<kTransparent, k555, true, false>(out, count, texture.texels, walk);
  } else if (walk.remV != 0) {
    DrawIndexRun<kTransparent, k555, false, true>(out, count, texture.texels, walk);
  } else {
    DrawIndexRun<kTransparent, k555, false, false>(out, count, texture.texels, walk);
  }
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
