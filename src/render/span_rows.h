// Internal to the rasterizer: the row loop every span renderer and fill shares, the clipping of a
// span to the frame, and the choice of the pixel conversion and transparency test, made once per
// run so that the per-pixel loops carry no branch that cannot change along a span.
#pragma once

#include <algorithm>
#include <array>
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

// Stepper::Advance with its carry taken as a mask, for the edges of the row loop: an edge's carries
// fall on rows as the data has them and a row steps six or more of them, so a branch per stepper
// is mispredicted often. Stepper::Advance itself keeps its branch: taken as a mask everywhere, it
// made the Gouraud frame a third slower.
inline void AdvanceMasked(Stepper& s) {
  s.Value += s.Step;
  s.Error += s.Remainder;
  const std::int32_t carry = -static_cast<std::int32_t>(s.Error >= s.Divisor);
  s.Value += s.Sign & carry;
  s.Error -= s.Divisor & carry;
}

// Edge::Advance, each stepper by AdvanceMasked.
template <int N>
inline void AdvanceMasked(Edge<N>& e) {
  AdvanceMasked(e.x);
  // Unrolled: as a loop of two the steppers' loads and stores wait on its counter.
#pragma GCC unroll 4
  for (Stepper& s : e.value)
    AdvanceMasked(s);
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
    AdvanceMasked(left);
    AdvanceMasked(right);
  }
}

// a mod m in [0, m), m > 0.
inline std::int32_t WrapInto(std::int32_t a, std::int32_t m) {
  std::int32_t r = a % m;
  return r < 0 ? r + m : r;
}

// Quotient and remainder of n / d, n >= 0, d > 0. Span setup divides a few times per span and
// its values nearly always fit in 32 bits, where the division is several times quicker.
struct QuotientRemainder {
  std::int64_t q, r;
};

inline QuotientRemainder Divide(std::int64_t n, std::int64_t d) {
  if (((static_cast<std::uint64_t>(n) | static_cast<std::uint64_t>(d)) >> 32) == 0) {
    const auto n32 = static_cast<std::uint32_t>(n), d32 = static_cast<std::uint32_t>(d);
    return {n32 / d32, n32 % d32};
  }
  return {n / d, n % d};
}

// Quotients by a span's length mostly without a divide. For d below the table's size and
// n < 2^31, c = floor((2^32 - 1) / d) makes (n * c) >> 32 either floor(n / d) or one less: c * n
// falls short of n * 2^32 / d by less than 2 * n <= 2^32. The remainder says which.
inline constexpr int kReciprocalLengths = 1024;
inline constexpr std::array<std::uint32_t, kReciprocalLengths> kReciprocals = [] {
  std::array<std::uint32_t, kReciprocalLengths> r{};
  for (std::uint32_t d = 1; d < kReciprocalLengths; ++d)
    r[d] = UINT32_MAX / d;
  return r;
}();

[[gnu::always_inline]] inline QuotientRemainder DivideByLength(std::int64_t n, std::int64_t d) {
  if (d < kReciprocalLengths && n < (std::int64_t{1} << 31)) {
    const auto n32 = static_cast<std::uint32_t>(n), d32 = static_cast<std::uint32_t>(d);
    std::uint32_t q = static_cast<std::uint32_t>((std::uint64_t{n32} * kReciprocals[d]) >> 32);
    std::uint32_t r = n32 - q * d32;
    const std::uint32_t short1 = r >= d32 ? 1 : 0;
    q += short1;
    r -= d32 & -short1;
    return {q, r};
  }
  return Divide(n, d);
}

// A coordinate along a span in 32.32 fixed point, exact: the whole part of `at` after k steps is
// from + k * (to - from) / len truncated toward zero, for every pixel of the span.
//
// Going up, `step` is a = |to - from| over len, rounded up to 2^-32 or at most two units of 2^-32
// above that: after k <= len steps the sum overshoots k * a / len by less than 2 * len * 2^-32,
// and where k * a / len is not whole it lies at least 1 / len below the next whole value, so the
// whole part is the floor while 2 * len^2 < 2^32. Going down, `at` starts a hair below from + 1
// and the floor of (2^32 - 1 - x) / 2^32 is -ceil((x - 2^32 + 1) / 2^32), which is
// -floor(x / 2^32): the value moves down by the same floor, which is truncation toward zero. The
// carry is the add's own, so no error term chains from pixel to pixel and nothing branches on the
// data.
inline constexpr std::int64_t kFixedOne = std::int64_t{1} << 32;
inline constexpr std::int32_t kFixedLengths = 1 << 15;  // longer spans are stepped otherwise

// ceil(2^64 / d), and 2^64 - 1 for d = 1.
inline constexpr std::array<std::uint64_t, kReciprocalLengths> kFixedReciprocals = [] {
  std::array<std::uint64_t, kReciprocalLengths> r{};
  r[1] = UINT64_MAX;
  for (std::uint64_t d = 2; d < kReciprocalLengths; ++d)
    r[d] = UINT64_MAX / d + 1;
  return r;
}();

struct FixedAxis {
  std::int64_t at = 0, step = 0;
  bool carries = false;  // the step has a fraction

  std::int64_t Whole() const { return at >> 32; }
};

// a * 2^32 / d rounded up (within two units of 2^-32), and whether it has a fraction; a < 2^31,
// 0 < d < kFixedLengths. For the table's lengths the product with the reciprocal falls at most one
// unit short of a * 2^32 / d and never above it by a whole unit, so one more is enough; it is
// whole, with nothing added, exactly when d divides a (a fraction of a / d is at least 2^32 / d
// units, far more than the error). 1 / 1 is the exception, with a whole step taken as fractional.
[[gnu::always_inline]] inline std::int64_t FixedStep(std::int64_t a, std::int64_t d,
                                                     bool* carries) {
  if (d < kReciprocalLengths && a < (std::int64_t{1} << 31)) {
    const unsigned __int128 product =
        static_cast<unsigned __int128>(static_cast<std::uint64_t>(a)) * kFixedReciprocals[d];
    const auto below = static_cast<std::int64_t>(product >> 32);
    *carries = static_cast<std::uint32_t>(below) != 0;
    return below + (*carries ? 1 : 0);
  }
  const QuotientRemainder qr = Divide(a, d);
  *carries = qr.r != 0;
  return qr.q * kFixedOne + Divide(qr.r * kFixedOne + d - 1, d).q;
}

// The axis from `from` to `to` over the span, started at its first drawn pixel; s.len <
// kFixedLengths, and |from| and |to| below 2^29, so that |to - from| * 2^32 fits in 64 bits.
[[gnu::always_inline]] inline FixedAxis StartFixedAxis(std::int32_t from, std::int32_t to,
                                                       const SpanExtent& s) {
  const std::int64_t d = std::max(s.len, 1);
  const std::int64_t delta = s.len < 1 ? 0 : std::int64_t{to} - from;
  const std::int64_t a = delta < 0 ? -delta : delta;
  FixedAxis x;
  const std::int64_t m = FixedStep(a, d, &x.carries);
  if (delta < 0) {
    x.at = std::int64_t{from} * kFixedOne + (kFixedOne - 1) - s.skip * m;
    x.step = -m;
  } else {
    x.at = std::int64_t{from} * kFixedOne + s.skip * m;
    x.step = m;
  }
  return x;
}

// A Stepper's sequence along one span with its carry taken by arithmetic rather than a branch:
// the error term is kept biased by -div, in [-div, 0), so that its sign bit says whether a carry
// is due. Whether a carry falls on a pixel depends on the data, and a mispredicted branch there
// costs more than the few instructions that turn the sign into a mask.
struct SpanStep {
  std::int32_t value = 0, step = 0, rem = 0, err = 0, div = 0, sign = 0;

  static SpanStep From(const Stepper& s) {
    return {s.Value, s.Step, s.Remainder, s.Error - s.Divisor, s.Divisor, s.Sign};
  }

  void Advance() {
    value += step;
    err += rem;
    const std::int32_t carry = ~(err >> 31);  // all ones when the error reached the divisor
    value += sign & carry;
    err -= div & carry;
  }

  // Advance with a branch, for values that carry seldom or regularly along a span, as Gouraud
  // channels do: there the branch is predicted and costs less than the masks, and three channels
  // stepped by masks need more registers than there are.
  void AdvanceBranching() {
    value += step;
    err += rem;
    if (err >= 0) {
      value += sign;
      err -= div;
    }
  }
};

// Value k of a span: left + k * (right - left) / len, exactly, from the first drawn pixel on. The
// steps of a Stepper over len steps, skipped to the first drawn pixel, with its divisions by len.
inline SpanStep StartSpanStep(std::int32_t left, std::int32_t right, const SpanExtent& s) {
  if (s.len <= 0) {
    Stepper st;
    st.StartStepper(left, right, s.len);
    return SpanStep::From(st);
  }
  const std::int64_t delta =
      std::clamp<std::int64_t>(std::int64_t{right} - left, INT32_MIN, INT32_MAX);
  const std::int64_t magnitude = delta < 0 ? -delta : delta;
  const std::int32_t sign = delta < 0 ? -1 : 1;
  const QuotientRemainder step = DivideByLength(magnitude, s.len);
  SpanStep st;
  st.step = static_cast<std::int32_t>(sign * step.q);
  st.rem = static_cast<std::int32_t>(step.r);
  st.div = s.len;
  st.sign = sign;
  std::int64_t value = left, err = 0;
  if (s.skip > 0) {
    const QuotientRemainder in = DivideByLength(step.r * s.skip, s.len);
    value += in.q * sign + std::int64_t{st.step} * s.skip;
    err = in.r;
  }
  st.value = static_cast<std::int32_t>(std::clamp<std::int64_t>(value, INT32_MIN, INT32_MAX));
  st.err = static_cast<std::int32_t>(err) - s.len;
  return st;
}

inline SpanStep StartSpanStep(const Stepper& left, const Stepper& right, const SpanExtent& s) {
  return StartSpanStep(left.Value, right.Value, s);
}

// c in [-m, 2m) brought into [0, m) without a branch.
inline std::int32_t FoldInto(std::int32_t c, std::int32_t m) {
  c -= m & ~((c - m) >> 31);
  return c + (m & (c >> 31));
}

// Nearest-texel addressing with wrap-around along one span: u and v follow
// left + k * (right - left) / len truncated toward zero, then brought into the texture by a true
// modulo. The per-pixel step is reduced modulo the texture size once, so a pixel needs only one
// fold per coordinate however far the span travels through a tiled texture.
struct WrapWalker {
  SpanStep u, v;
  std::int32_t w = 1, h = 1;

  void Start(std::int32_t leftU, std::int32_t rightU, std::int32_t leftV, std::int32_t rightV,
             const SpanExtent& s, std::int32_t width, std::int32_t height) {
    w = width;
    h = height;
    u = StartSpanStep(leftU, rightU, s);
    v = StartSpanStep(leftV, rightV, s);
    u.value = WrapInto(u.value, w);
    v.value = WrapInto(v.value, h);
    u.step = WrapInto(u.step, w);
    v.step = WrapInto(v.step, h);
  }

  std::intptr_t Index() const { return static_cast<std::intptr_t>(v.value) * w + u.value; }

  void Advance() {
    u.Advance();
    v.Advance();
    u.value = FoldInto(u.value, w);
    v.value = FoldInto(v.value, h);
  }
};

// The same texels for power-of-two sizes, where the modulo is a mask: u and v are stepped
// unwrapped (they stay between the span's clamped end values) and masked at each fetch.
struct MaskWalker {
  SpanStep u, v;
  std::int32_t maskU = 0, maskV = 0, w = 1;

  void Start(std::int32_t leftU, std::int32_t rightU, std::int32_t leftV, std::int32_t rightV,
             const SpanExtent& s, std::int32_t width, std::int32_t height) {
    u = StartSpanStep(leftU, rightU, s);
    v = StartSpanStep(leftV, rightV, s);
    maskU = width - 1;
    maskV = height - 1;
    w = width;
  }

  std::intptr_t Index() const {
    return static_cast<std::intptr_t>(v.value & maskV) * w + (u.value & maskU);
  }

  void Advance() {
    u.Advance();
    v.Advance();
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
