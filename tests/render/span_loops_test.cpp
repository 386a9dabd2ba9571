// The nearest-texel span loops against the addressing rule written plainly: pixel k of a span from
// (lu, lv) to (ru, rv) over len pixels takes the texel at lu + k * (ru - lu) / len and
// lv + k * (rv - lv) / len, truncated toward zero and brought into the texture by a true modulo.
// Random spans from fixed seeds, shaped to hit what the loops take apart: tile edges every few
// pixels, many pixels per texel, steps longer than the texture, negative coordinates, spans cut
// at the frame's left and right edges, transparent texels, 5-5-5 targets.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "memory_frame.h"
#include "platform/pixel_packing.h"
#include "render/span_renderers.h"
#include "render/span_rows.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;

using Renderer = void (*)(const TexturedSpanRun&);

// Every texel distinct (for sizes up to 256 x 256 and never 0) unless `holes`, when about one in
// seven is the transparent value.
std::vector<std::uint16_t> Texture(int w, int h, bool holes, std::mt19937& random) {
  std::vector<std::uint16_t> t(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint16_t>((y * w + x) % 65535 + 1);
  if (holes)
    for (std::uint16_t& texel : t)
      if (random() % 7 == 0) texel = kTransparentTexel;
  return t;
}

std::int64_t Modulo(std::int64_t a, std::int64_t m) {
  return ((a % m) + m) % m;
}

std::uint16_t ReferenceTexel(const std::vector<std::uint16_t>& t, int w, int h, int lu, int ru,
                             int lv, int rv, int len, int k) {
  const std::int64_t u = lu + (len == 0 ? 0 : std::int64_t{k} * (std::int64_t{ru} - lu) / len);
  const std::int64_t v = lv + (len == 0 ? 0 : std::int64_t{k} * (std::int64_t{rv} - lv) / len);
  return t[static_cast<std::size_t>(Modulo(v, h) * w + Modulo(u, w))];
}

// How far u and v move per pixel, as a fraction of the texture's width and height.
struct StepRange {
  double low, high;
};

struct LoopCase {
  const char* name;
  Renderer renderer;
  int w, h;
  StepRange u, v;
  int origin;        // coordinates start within +-origin tiles of 0
  int maxLen = 230;  // spans longer than the frame start further left, so most are cut
};

void PrintTo(const LoopCase& c, std::ostream* os) {
  *os << c.name;
}

constexpr double kMagnified = 1.0 / 2048;
const LoopCase kLoopCases[] = {
    {"EdgeEvery4To16Pixels256",
     WrapTexturedSpans,
     256,
     256,
     {1.0 / 16, 1.0 / 4},
     {1.0 / 16, 0.25},
     3},
    {"EdgeEvery4To16Pixels64", WrapTexturedSpans, 64, 64, {1.0 / 16, 1.0 / 4}, {0, 1.0 / 8}, 3},
    {"EdgeEvery4To16PixelsOddSize",
     WrapTexturedSpans,
     100,
     37,
     {1.0 / 16, 1.0 / 4},
     {1.0 / 16, 0.25},
     3},
    {"MagnifiedPowerOfTwo",
     WrapTexturedSpans,
     64,
     64,
     {kMagnified, 1.0 / 64},
     {kMagnified, 1.0 / 64},
     2},
    {"MagnifiedOddSize",
     WrapTexturedSpans,
     100,
     37,
     {kMagnified, 1.0 / 100},
     {kMagnified, 1.0 / 37},
     2},
    {"AboutOneTilePerPixel", WrapTexturedSpans, 100, 37, {0.9, 1.1}, {0.5, 1.0}, 2},
    {"MinifiedPowerOfTwo", WrapTexturedSpans, 64, 64, {1.5, 9}, {0, 3}, 20},
    {"MinifiedOddSize", WrapTexturedSpans, 100, 37, {1.5, 9}, {1.5, 9}, 20},
    {"FarFromTheOrigin", WrapTexturedSpans, 100, 37, {1.0 / 16, 1.0 / 4}, {1.0 / 16, 0.25}, 4000},
    {"DirectInside256", DirectTexturedSpans, 256, 256, {0, 1.0 / 200}, {0, 1.0 / 200}, 0},
    {"DirectInsideOddSize", DirectTexturedSpans, 100, 37, {0, 1.0 / 200}, {0, 1.0 / 200}, 0},
    // Lengths on both sides of 1024, where the per-span steps stop coming from a table of
    // reciprocals, and clipped starts far along a span, whose products pass 2^31.
    {"LongSpansTiled", WrapTexturedSpans, 100, 37, {1.0 / 16, 1.0 / 4}, {1.0 / 16, 0.25}, 3, 3000},
    {"LongSpansFarFromTheOrigin", WrapTexturedSpans, 100, 37, {0.5, 40}, {0.5, 40}, 4000, 3000},
    {"LongSpansDirect", DirectTexturedSpans, 256, 256, {0, 1.0 / 200}, {0, 1.0 / 200}, 0, 3000},
    // Lengths on both sides of 2^15, past which a span's steps no longer fit the fixed-point
    // fraction and are walked.
    {"VeryLongSpansPowerOfTwo",
     WrapTexturedSpans,
     64,
     64,
     {1.0 / 2000, 1.0 / 4},
     {1.0 / 2000, 0.25},
     3,
     140000},
    {"VeryLongSpansOddSize",
     WrapTexturedSpans,
     100,
     37,
     {1.0 / 2000, 1.0 / 4},
     {1.0 / 2000, 0.25},
     3,
     140000},
    {"VeryLongSpansDirect",
     DirectTexturedSpans,
     256,
     256,
     {0, 1.0 / 200},
     {0, 1.0 / 200},
     0,
     140000},
    // Coordinates beyond what the scan converter hands over, near the ends of 32 bits.
    {"CoordinatesNearTheLimitsPowerOfTwo",
     WrapTexturedSpans,
     64,
     64,
     {1.0 / 16, 1.0 / 4},
     {1.0 / 16, 0.25},
     30'000'000},
    {"CoordinatesNearTheLimitsOddSize",
     WrapTexturedSpans,
     100,
     37,
     {1.0 / 16, 1.0 / 4},
     {1.0 / 16, 0.25},
     20'000'000},
};

// One span of one row: pixels left..left + len, u from lu to ru and v from lv to rv.
struct Span {
  int left = 0, len = 0, lu = 0, ru = 0, lv = 0, rv = 0;
};

std::ostream& operator<<(std::ostream& os, const Span& s) {
  return os << "span " << s.left << ".." << s.left + s.len << " u " << s.lu << ".." << s.ru << " v "
            << s.lv << ".." << s.rv;
}

int Pick(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// A span reaching past either edge of a 160-pixel frame now and then, u and v moving by the
// case's fractions of a tile per pixel either way; for the direct cases, inside the texture.
Span RandomSpan(const LoopCase& c, std::mt19937& random) {
  Span s;
  s.len = Pick(random, 0, c.maxLen);
  s.left = Pick(random, -70 - (c.maxLen - 230), 110);
  auto delta = [&](const StepRange& range, int size) {
    const double perPixel = std::uniform_real_distribution<double>(range.low, range.high)(random);
    const int d = static_cast<int>(std::lround(perPixel * size * s.len));
    return random() % 2 == 0 ? d : -d;
  };
  int du = delta(c.u, c.w), dv = delta(c.v, c.h);
  s.lu = Pick(random, -c.origin * c.w, (c.origin + 1) * c.w - 1);
  s.lv = Pick(random, -c.origin * c.h, (c.origin + 1) * c.h - 1);
  if (c.renderer == DirectTexturedSpans) {
    du = std::abs(du) % c.w;
    dv = std::abs(dv) % c.h;
    s.lu = Pick(random, 0, c.w - 1 - du);
    s.lv = Pick(random, 0, c.h - 1 - dv);
    if (random() % 2 == 0) {
      s.lu += du;
      du = -du;
    }
  }
  s.ru = s.lu + du;
  s.rv = s.lv + dv;
  return s;
}

constexpr int kFrameWidth = 160;
constexpr std::uint16_t kBackground = 0x5A5A;

MemoryFrame Draw(Renderer renderer, const TextureView& view, const Span& s,
                 display::SurfaceLayout layout, bool transparent) {
  MemoryFrame f(kFrameWidth, 1, kBackground);
  TexturedEdge a, b;
  a.x.StartStepper(s.left, s.left, 0);
  a.value[0].StartStepper(s.lu, s.lu, 0);
  a.value[1].StartStepper(s.lv, s.lv, 0);
  b.x.StartStepper(s.left + s.len, s.left + s.len, 0);
  b.value[0].StartStepper(s.ru, s.ru, 0);
  b.value[1].StartStepper(s.rv, s.rv, 0);
  renderer({f.Target(layout), view, 0, 1, a, b, transparent});
  return f;
}

// What pixel x of the row holds after the span is drawn.
std::uint16_t Expected(const std::vector<std::uint16_t>& t, const LoopCase& c, const Span& s, int x,
                       display::SurfaceLayout layout, bool transparent) {
  if (x < s.left || x > s.left + s.len) return kBackground;
  const std::uint16_t texel =
      ReferenceTexel(t, c.w, c.h, s.lu, s.ru, s.lv, s.rv, s.len, x - s.left);
  if (transparent && texel == kTransparentTexel) return kBackground;
  return layout == display::SurfaceLayout::Rgb555 ? platform::To555(texel) : texel;
}

class SpanLoops : public ::testing::TestWithParam<LoopCase> {};

TEST_P(SpanLoops, GiveTheTexelsOfThePlainRule) {
  const LoopCase& c = GetParam();
  std::mt19937 random(2027);
  for (const bool transparent : {false, true}) {
    const std::vector<std::uint16_t> t = Texture(c.w, c.h, transparent, random);
    const TextureView view{t.data(), c.w, c.h};
    for (const auto layout : {display::SurfaceLayout::Rgb565, display::SurfaceLayout::Rgb555}) {
      for (int trial = 0; trial < 300; ++trial) {
        const Span s = RandomSpan(c, random);
        MemoryFrame f = Draw(c.renderer, view, s, layout, transparent);
        ASSERT_TRUE(f.GuardIntact());
        for (int x = 0; x < kFrameWidth; ++x)
          ASSERT_EQ(f.At(x, 0), Expected(t, c, s, x, layout, transparent))
              << "x " << x << " " << s << " transparent " << transparent << " trial " << trial;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpanLoops, ::testing::ValuesIn(kLoopCases),
                         [](const ::testing::TestParamInfo<LoopCase>& param) {
                           return std::string(param.param.name);
                         });

// The fixed-point steps where their error budget is tightest: lengths at the ends of the table
// of reciprocals and of the fixed-point range, remainders of 1 and len - 1, large whole steps,
// both directions, every pixel of the span, stepped from the start and started mid-span.
TEST(FixedAxis, WholePartIsTheTruncatedQuotientAtEveryPixel) {
  for (const std::int32_t len : {1, 2, 3, 7, 1023, 1024, 1025, 1625, 4095, 32767}) {
    for (const std::int64_t a : {std::int64_t{1}, std::int64_t{len} - 1, std::int64_t{len} + 1,
                                 std::int64_t{len} * 37 + len - 1, std::int64_t{(1 << 25) - 1}}) {
      for (const int sign : {1, -1}) {
        const std::int32_t from = sign > 0 ? -(1 << 24) : 1 << 24;
        const auto to = static_cast<std::int32_t>(from + sign * a);
        auto expected = [&](std::int64_t k) { return from + sign * (k * a / len); };
        detail::FixedAxis walked = detail::StartFixedAxis(from, to, {0, len, 0, len});
        for (std::int64_t k = 0; k <= len; ++k) {
          ASSERT_EQ(walked.Whole(), expected(k))
              << "len " << len << " a " << a * sign << " k " << k;
          walked.at += walked.step;
        }
        for (const std::int32_t skip : {1, len / 2, len - 1, len}) {
          const detail::FixedAxis started =
              detail::StartFixedAxis(from, to, {0, len - skip, skip, len});
          ASSERT_EQ(started.Whole(), expected(skip)) << "len " << len << " skip " << skip;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gyrovue::render
