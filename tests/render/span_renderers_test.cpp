#include "render/span_renderers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "display/pixel_format.h"
#include "memory_frame.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;

TexturedEdge EdgeAt(int x, int u, int v) {
  TexturedEdge e;
  e.x.StartStepper(x, x, 0);
  e.value[0].StartStepper(u, u, 0);
  e.value[1].StartStepper(v, v, 0);
  return e;
}

// A texture whose texel names its column and row, never 0.
std::vector<std::uint16_t> Labelled(int w, int h) {
  std::vector<std::uint16_t> t(static_cast<std::size_t>(w) * h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      t[y * w + x] = static_cast<std::uint16_t>(0x8000 | (y << 8) | x);
  return t;
}

using Renderer = void (*)(const TexturedSpanRun&);

std::vector<std::uint16_t> DrawRow(Renderer renderer, const TextureView& t, int l, int r, int lu,
                                   int ru, int lv, int rv, int width = 32) {
  MemoryFrame f(width, 1);
  TexturedEdge a = EdgeAt(l, lu, lv), b = EdgeAt(r, ru, rv);
  renderer({f.Target(), t, 0, 1, a, b, false});
  EXPECT_TRUE(f.GuardIntact());
  std::vector<std::uint16_t> row;
  for (int x = 0; x < width; ++x)
    row.push_back(f.At(x, 0));
  return row;
}

TEST(SpanRenderers, WrapReadsColumnsAroundTheTexture) {
  const std::vector<std::uint16_t> t = Labelled(4, 2);
  const auto row = DrawRow(WrapTexturedSpans, {t.data(), 4, 2}, 0, 4, -2, 2, 1, 1);
  EXPECT_EQ(std::vector<std::uint16_t>(row.begin(), row.begin() + 5),
            (std::vector<std::uint16_t>{0x8102, 0x8103, 0x8100, 0x8101, 0x8102}));
}

// A tiled wall seen from afar moves many texture widths per pixel; every texel must still be the
// one at (left + k * delta / len) mod size, never one past the row.
TEST(SpanRenderers, WrapStaysInTheTextureWhateverTheStep) {
  for (const int h : {5, 8}) {  // any size, and a power of two (masked)
    const int w = 16;
    const std::vector<std::uint16_t> t = Labelled(w, h);
    for (int delta : {4000, -4000, 81, -17, 1 << 24}) {
      const int len = 49;
      const auto row = DrawRow(WrapTexturedSpans, {t.data(), w, h}, 0, len, 3, 3 + delta, -7,
                               -7 + delta / 3, 64);
      for (int k = 0; k <= len; ++k) {
        const int u = ((3 + static_cast<int>(std::int64_t{k} * delta / len)) % w + w) % w;
        const int v = ((-7 + static_cast<int>(std::int64_t{k} * (delta / 3) / len)) % h + h) % h;
        ASSERT_EQ(row[k], t[v * w + u]) << "delta " << delta << " k " << k << " h " << h;
      }
    }
  }
}

TEST(SpanRenderers, DirectVisitsTheTexelsWrapVisitsInsideTheTexture) {
  const int w = 37, h = 23;
  const std::vector<std::uint16_t> t = Labelled(w, h);
  std::mt19937 random(64);
  std::uniform_int_distribution<int> x(0, 63), u(0, w - 1), v(0, h - 1);
  for (int trial = 0; trial < 2000; ++trial) {
    int l = x(random), r = x(random);
    if (r < l) std::swap(l, r);
    const int lu = u(random), ru = u(random), lv = v(random), rv = v(random);
    ASSERT_EQ(DrawRow(DirectTexturedSpans, {t.data(), w, h}, l, r, lu, ru, lv, rv, 64),
              DrawRow(WrapTexturedSpans, {t.data(), w, h}, l, r, lu, ru, lv, rv, 64))
        << l << ".." << r << " u " << lu << ".." << ru << " v " << lv << ".." << rv;
  }
}

TEST(SpanRenderers, OnePixelSpansTakeTheLeftTexelAndReversedSpansDrawNothing) {
  const std::vector<std::uint16_t> t = Labelled(8, 8);
  for (Renderer renderer : {WrapTexturedSpans, DirectTexturedSpans, FilteredTexturedSpans}) {
    const auto one = DrawRow(renderer, {t.data(), 8, 8}, 5, 5, 3, 6, 2, 7, 8);
    EXPECT_EQ(one, (std::vector<std::uint16_t>{0, 0, 0, 0, 0, 0x8203, 0, 0}));
    const auto none = DrawRow(renderer, {t.data(), 8, 8}, 6, 2, 0, 7, 0, 7, 8);
    EXPECT_EQ(none, std::vector<std::uint16_t>(8, 0));
  }
}

// The fast renderers given a run that leaves the texture draw it with wrap-around instead of
// reading past the texels; spans reaching outside the frame are cut at its edges with the texels
// they would have had.
TEST(SpanRenderers, NoRendererReadsOutsideTheTextureOrWritesOutsideTheFrame) {
  const std::vector<std::uint16_t> t = Labelled(6, 4);
  for (Renderer renderer : {DirectTexturedSpans, FilteredTexturedSpans}) {
    EXPECT_EQ(DrawRow(renderer, {t.data(), 6, 4}, 0, 9, -3, 40, -1, 9, 12),
              DrawRow(WrapTexturedSpans, {t.data(), 6, 4}, 0, 9, -3, 40, -1, 9, 12));
  }
  for (Renderer renderer : {WrapTexturedSpans, DirectTexturedSpans}) {
    const auto cut = DrawRow(renderer, {t.data(), 6, 4}, -4, 15, 0, 5, 0, 3, 12);
    const auto reference = DrawRow(renderer, {t.data(), 6, 4}, 0, 19, 0, 5, 0, 3, 20);
    EXPECT_EQ(cut, std::vector<std::uint16_t>(reference.begin() + 4, reference.begin() + 16));
  }
  MemoryFrame f(8, 4);
  TexturedEdge a = EdgeAt(-50, 0, 0), b = EdgeAt(50, 5, 3);
  const TextureView view{t.data(), 6, 4};
  FilteredTexturedSpans({f.Target(), view, -2, 8, a, b, false});
  EXPECT_TRUE(f.GuardIntact());
}

// TextureRunInside against its rule stepped out row by row: each end of u and v inside now and
// after rows - 1 more rows (a stepper over no steps holding still). Edges start part-way along,
// so that their error terms are not 0, and end anywhere from just outside to just inside, where
// the answer turns on the last carry.
TEST(SpanRenderers, TextureRunInsideIsTheRuleSteppedRowByRow) {
  std::mt19937 random(77);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  auto endAfter = [](Stepper s, int ahead) {
    if (s.Divisor > 0)
      for (int i = 0; i < ahead; ++i)
        s.Advance();
    return s.Value;
  };
  constexpr int kW = 24, kH = 9;
  int inside = 0, outside = 0;
  for (int trial = 0; trial < 20000; ++trial) {
    std::array<Stepper, 4> s;  // left u, right u, left v, right v
    for (int i = 0; i < 4; ++i) {
      const int size = i < 2 ? kW : kH;
      const int steps = pick(0, 40);
      s[i].StartStepper(pick(-2, size + 1), pick(-size, 2 * size), steps);
      if (steps > 1) s[i].SkipSteps(pick(0, steps - 1));
    }
    const int rows = pick(0, 42);
    const int ahead = rows > 1 ? rows - 1 : 0;
    bool expected = true;
    for (int i = 0; i < 4; ++i) {
      const int size = i < 2 ? kW : kH;
      for (const std::int32_t c : {s[i].Value, endAfter(s[i], ahead)})
        expected = expected && c >= 0 && c < size;
    }
    ASSERT_EQ(TextureRunInside(rows, kW, kH, s[0], s[1], s[2], s[3]), expected)
        << "trial " << trial << " rows " << rows;
    (expected ? inside : outside)++;
  }
  EXPECT_GT(inside, 100);  // the cases reach both answers
  EXPECT_GT(outside, 100);
}

// The bilinear neighbour of the last column and row is clamped, so a run touching the far edges
// of a texture allocated to the exact size reads nothing beyond it (checked under ASan).
TEST(SpanRenderers, FilteredBlendsWithEightBitFractionsAndClampsTheFarNeighbour) {
  const std::vector<std::uint16_t> t = {0x0000, 0xFFFF};
  const auto row = DrawRow(FilteredTexturedSpans, {t.data(), 2, 1}, 0, 4, 0, 1, 0, 0, 5);
  // U steps by 64: fractions 0, 64, 128, 192, then the last column blended with itself.
  auto grey = [](int f) {
    const auto level = [f](int full) { return 7 + (((full - 7) * f) >> 8); };
    return display::PackColor(level(255), (3 + (((255 - 3) * f) >> 8)), level(255));
  };
  EXPECT_EQ(row, (std::vector<std::uint16_t>{0x0000, grey(64), grey(128), grey(192), 0xFFFF}));
}

// The blend rule written plainly, channel by channel, against the renderer on random textures
// and spans inside them.
TEST(SpanRenderers, FilteredMatchesThePlainPerChannelRule) {
  std::mt19937 random(88);
  std::uniform_int_distribution<int> texel(0, 0xFFFF);
  const int w = 13, h = 9;
  std::vector<std::uint16_t> t(static_cast<std::size_t>(w) * h);
  auto lerp = [](int a, int b, int f) { return a + (((b - a) * f) >> 8); };
  for (int trial = 0; trial < 300; ++trial) {
    for (std::uint16_t& one : t)
      one = static_cast<std::uint16_t>(texel(random));
    std::uniform_int_distribution<int> x(0, 40), u(0, w - 1), v(0, h - 1);
    int l = x(random), r = x(random);
    if (r < l) std::swap(l, r);
    const int lu = u(random), ru = u(random), lv = v(random), rv = v(random);
    const auto row = DrawRow(FilteredTexturedSpans, {t.data(), w, h}, l, r, lu, ru, lv, rv, 41);
    const int len = r - l;
    const int dU = len < 1 ? 0 : ((ru - lu) * 256) / len,
              dV = len < 1 ? 0 : ((rv - lv) * 256) / len;
    for (int k = 0; k <= len; ++k) {
      std::uint16_t expected = t[lv * w + lu];
      if (k > 0) {
        const int U = lu * 256 + k * dU, V = lv * 256 + k * dV;
        const int ua = std::clamp(U >> 8, 0, w - 1), va = std::clamp(V >> 8, 0, h - 1);
        const int ub = std::min(ua + 1, w - 1), vb = std::min(va + 1, h - 1);
        const int fu = U & 255, fv = V & 255;
        const std::uint16_t a = t[va * w + ua], b = t[va * w + ub], c = t[vb * w + ua],
                            d = t[vb * w + ub];
        auto channel = [&](int (*of)(std::uint16_t)) {
          return lerp(lerp(of(a), of(b), fu), lerp(of(c), of(d), fu), fv);
        };
        expected = display::PackColor(channel(display::RedOfPixel), channel(display::GreenOfPixel),
                                      channel(display::BlueOfPixel));
      }
      ASSERT_EQ(row[l + k], expected) << "trial " << trial << " k " << k;
    }
  }
}

}  // namespace
}  // namespace gyrovue::render
