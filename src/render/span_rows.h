// Internal to the rasterizer: the row loop every span renderer and fill shares, the clipping of a
// span to the frame, and the choice of the pixel conversion and transparency test, made once per
// run so that the per-pixel loops carry no branch that cannot change along a span.
#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "display/frame.h"
#include "platform/pixel_packing.h"
#include "render/raster_types.h"
#include "render/stepper.h"

namespace gyrovue::render::detail {

template <bool k555>
inline std::uint16_t ToSurface(std::uint16_t v) {
  if constexpr (k555)
    return platform::To555(v);
  else
    return v;
}

// Calls fn(std::bool_constant<transparent>, std::bool_constant<555>) with the frame's layout:
// neither 5-6-5 nor 5-5-5 (-1) is written like 5-5-5.
template <class Fn>
inline void DispatchPixelMode(const display::FrameTarget& frame, bool transparent, Fn&& fn) {
  const bool is555 = display::StoresAs555(frame.layout);
  if (transparent) {
    if (is555)
      fn(std::true_type{}, std::true_type{});
    else
      fn(std::true_type{}, std::false_type{});
  } else {
    if (is555)
      fn(std::false_type{}, std::true_type{});
    else
      fn(std::false_type{}, std::false_type{});
  }
}

// A span [left, right] of one row after clipping to the frame: pixels x0..x1 are drawn, the first
// being `skip` pixels past the span's left end; `len` = right - left of the whole span.
struct SpanExtent {
  int x0 = 0, x1 = 0, skip = 0, len = 0;
};

inline bool ClipSpan(std::int32_t left, std::int32_t right, int width, SpanExtent* s) {
  if (right < left) return false;
  const std::int64_t len = std::int64_t{right} - left;
  const int x0 = std::max<std::int32_t>(left, 0);
  const int x1 = std::min<std::int32_t>(right, width - 1);
  if (x1 < x0 || len > INT32_MAX) return false;
  s->x0 = x0;
  s->x1 = x1;
  s->skip = x0 - left;
  s->len = static_cast<int>(len);
  return true;
}

// For each of `rows` rows from `row` on: the span from left.x to right.x, clipped, handed to
// fn(row pixels, extent, left, right); then both edges Advance once.
template <int N, class SpanFn>
inline void ForEachRow(const display::FrameTarget& frame, int row, int rows, Edge<N>& left,
                       Edge<N>& right, SpanFn&& fn) {
  for (int i = 0; i < rows; ++i) {
    const int y = row + i;
    SpanExtent s;
    if (y >= 0 && y < frame.height && ClipSpan(left.x.Value, right.x.Value, frame.width, &s))
      fn(frame.address + static_cast<std::intptr_t>(y) * frame.pitch, s, left, right);
    left.Advance();
    right.Advance();
  }
}

// a mod m in [0, m), m > 0.
inline std::int32_t WrapInto(std::int32_t a, std::int32_t m) {
  std::int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// Nearest-texel addressing with wrap-around along one span: u and v follow
// left + k * (right - left) / len truncated toward zero, then brought into the texture by a true
// modulo. The per-pixel step is reduced modulo the texture size once, so a pixel needs only one
// compare-and-correct per coordinate however far the span travels through a tiled texture.
struct WrapWalker {
  std::int32_t u = 0, v = 0;
  std::int32_t w = 1, h = 1;
  std::int32_t stepU = 0, stepV = 0, remU = 0, remV = 0, errU = 0, errV = 0;
  std::int32_t div = 0, signU = 0, signV = 0;

  void Start(std::int32_t leftU, std::int32_t rightU, std::int32_t leftV, std::int32_t rightV,
             const SpanExtent& s, std::int32_t width, std::int32_t height) {
    Stepper su, sv;
    su.StartStepper(leftU, rightU, s.len);
    sv.StartStepper(leftV, rightV, s.len);
    if (s.skip > 0) {
      su.SkipSteps(s.skip);
      sv.SkipSteps(s.skip);
    }
    w = width;
    h = height;
    u = WrapInto(su.Value, w);
    v = WrapInto(sv.Value, h);
    stepU = WrapInto(su.Step, w);
    stepV = WrapInto(sv.Step, h);
    remU = su.Remainder;
    remV = sv.Remainder;
    errU = su.Error;
    errV = sv.Error;
    div = su.Divisor;
    signU = su.Sign;
    signV = sv.Sign;
  }

  std::intptr_t Index() const { return static_cast<std::intptr_t>(v) * w + u; }

  void Advance() {
    u += stepU;
    errU += remU;
    if (errU >= div) {
      u += signU;
      errU -= div;
    }
    if (u >= w)
      u -= w;
    else if (u < 0)
      u += w;
    v += stepV;
    errV += remV;
    if (errV >= div) {
      v += signV;
      errV -= div;
    }
    if (v >= h)
      v -= h;
    else if (v < 0)
      v += h;
  }
};

// The same texels for power-of-two sizes, where the modulo is a mask: u and v are stepped
// unwrapped (they stay between the span's clamped end values) and masked at each fetch.
struct MaskWalker {
  Stepper su, sv;
  std::int32_t maskU = 0, maskV = 0, w = 1;

  void Start(std::int32_t leftU, std::int32_t rightU, std::int32_t leftV, std::int32_t rightV,
             const SpanExtent& s, std::int32_t width, std::int32_t height) {
    su.StartStepper(leftU, rightU, s.len);
    sv.StartStepper(leftV, rightV, s.len);
    if (s.skip > 0) {
      su.SkipSteps(s.skip);
      sv.SkipSteps(s.skip);
    }
    maskU = width - 1;
    maskV = height - 1;
    w = width;
  }

  std::intptr_t Index() const {
    return static_cast<std::intptr_t>(sv.Value & maskV) * w + (su.Value & maskU);
  }

  void Advance() {
    su.Advance();
    sv.Advance();
  }
};

// Calls fn(WrapWalker{}) or fn(MaskWalker{}), whichever addresses this texture.
template <class Fn>
inline void DispatchWalker(int width, int height, Fn&& fn) {
  const bool powerOfTwo =
      width > 0 && height > 0 && (width & (width - 1)) == 0 && (height & (height - 1)) == 0;
  if (powerOfTwo)
    fn(MaskWalker{});
  else
    fn(WrapWalker{});
}

}  // namespace gyrovue::render::detail
