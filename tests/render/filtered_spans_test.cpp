// Every form of the bilinear rows against the blend rule written plainly, channel by channel, and
// the filtered renderer's transparent and 5-5-5 paths against the same rule.
#include "render/filtered_spans.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/pixel_format.h"
#include "memory_frame.h"
#include "platform/pixel_packing.h"
#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;

std::uint16_t PlainBlend(const std::vector<std::uint16_t>& t, int w, int h, std::int64_t u,
                         std::int64_t v) {
  auto lerp = [](int a, int b, int f) { return a + (((b - a) * f) >> 8); };
  const int ua = static_cast<int>(std::clamp<std::int64_t>(u >> 8, 0, w - 1));
  const int va = static_cast<int>(std::clamp<std::int64_t>(v >> 8, 0, h - 1));
  const int ub = std::min(ua + 1, w - 1), vb = std::min(va + 1, h - 1);
  const int fu = static_cast<int>(u & 255), fv = static_cast<int>(v & 255);
  const std::uint16_t a = t[va * w + ua], b = t[va * w + ub], c = t[vb * w + ua],
                      d = t[vb * w + ub];
  auto channel = [&](int (*of)(std::uint16_t)) {
    return lerp(lerp(of(a), of(b), fu), lerp(of(c), of(d), fu), fv);
  };
  return display::PackColor(channel(display::RedOfPixel), channel(display::GreenOfPixel),
                            channel(display::BlueOfPixel));
}

struct BlendForm {
  const char* name;
  detail::BlendRowFn blend;
};

std::vector<BlendForm> FormsHere() {
  std::vector<BlendForm> forms = {{"Scalar", detail::BlendRowScalar},
                                  {"Best", detail::BestBlendRow()}};
#if defined(__x86_64__)
  forms.push_back({"Sse2", detail::BlendRowSse2});
  if (detail::HasAvx2()) forms.push_back({"Avx2", detail::BlendRowAvx2});
#endif
  return forms;
}

// Rows of every length up to a few vector widths (so every tail is met), stepping either way,
// over textures from one texel to 256 x 256; positions run up to the last column and row, where
// the far neighbours are clamped. Each row is allocated to its exact size under ASan.
TEST(FilteredSpans, EveryBlendFormGivesThePlainRule) {
  std::mt19937 random(4242);
  const int sizes[][2] = {{1, 1}, {2, 1}, {1, 5}, {13, 9}, {100, 37}, {256, 256}};
  for (const BlendForm& form : FormsHere()) {
    for (const auto& size : sizes) {
      const int w = size[0], h = size[1];
      std::vector<std::uint16_t> t(static_cast<std::size_t>(w) * h);
      for (std::uint16_t& texel : t)
        texel = static_cast<std::uint16_t>(random());
      for (int trial = 0; trial < 200; ++trial) {
        const int count = std::uniform_int_distribution<int>(0, 70)(random);
        auto end = [&](int extent) {
          return std::uniform_int_distribution<std::int64_t>(0, extent * 256 - 1)(random);
        };
        const std::int64_t u0 = end(w), u1 = end(w), v0 = end(h), v1 = end(h);
        const int steps = std::max(count - 1, 1);
        const detail::BlendStart start{u0, v0, (u1 - u0) / steps, (v1 - v0) / steps};
        std::vector<std::uint16_t> out(static_cast<std::size_t>(count));
        form.blend({t.data(), w, h}, start, out.data(), count);
        for (int i = 0; i < count; ++i)
          ASSERT_EQ(out[i], PlainBlend(t, w, h, start.u + i * start.du, start.v + i * start.dv))
              << form.name << " " << w << "x" << h << " trial " << trial << " pixel " << i;
      }
    }
  }
}

struct FilteredCase {
  int left, len, lu, ru, lv, rv;
};

// Pixel x of a span drawn by the filtered renderer: the left end's texel unblended, then blends
// at left + k * ((right - left) * 256 / len) in 8.8.
std::uint16_t FilteredPixel(const std::vector<std::uint16_t>& t, int w, int h,
                            const FilteredCase& c, int x) {
  const int k = x - c.left;
  if (k == 0) return t[c.lv * w + c.lu];
  const std::int64_t du = (std::int64_t{c.ru} - c.lu) * 256 / c.len;
  const std::int64_t dv = (std::int64_t{c.rv} - c.lv) * 256 / c.len;
  return PlainBlend(t, w, h, std::int64_t{c.lu} * 256 + k * du, std::int64_t{c.lv} * 256 + k * dv);
}

// Transparent and 5-5-5 spans go through the blend a block at a time; spans longer than a block,
// cut at the frame's left edge, must still give the plain rule at every pixel, and a blend that
// comes to 0 stays undrawn when the texture is transparent.
TEST(FilteredSpans, TransparentAnd555SpansGiveThePlainRuleAcrossBlocks) {
  std::mt19937 random(77);
  const int w = 23, h = 11, width = 700;
  std::vector<std::uint16_t> t(static_cast<std::size_t>(w) * h);
  for (std::uint16_t& texel : t)
    texel = random() % 3 == 0 ? 0 : static_cast<std::uint16_t>(random());
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  for (const auto layout : {display::SurfaceLayout::Rgb565, display::SurfaceLayout::Rgb555}) {
    for (const bool transparent : {false, true}) {
      for (int trial = 0; trial < 30; ++trial) {
        const FilteredCase c{pick(-300, 100), pick(0, 650),   pick(0, w - 1),
                             pick(0, w - 1),  pick(0, h - 1), pick(0, h - 1)};
        MemoryFrame f(width, 1, 0x4321);
        TexturedEdge a, b;
        a.x.StartStepper(c.left, c.left, 0);
        a.value[0].StartStepper(c.lu, c.lu, 0);
        a.value[1].StartStepper(c.lv, c.lv, 0);
        b.x.StartStepper(c.left + c.len, c.left + c.len, 0);
        b.value[0].StartStepper(c.ru, c.ru, 0);
        b.value[1].StartStepper(c.rv, c.rv, 0);
        FilteredTexturedSpans({f.Target(layout), {t.data(), w, h}, 0, 1, a, b, transparent});
        ASSERT_TRUE(f.GuardIntact());
        for (int x = std::max(c.left, 0); x <= std::min(c.left + c.len, width - 1); ++x) {
          const std::uint16_t blend = FilteredPixel(t, w, h, c, x);
          const std::uint16_t drawn =
              layout == display::SurfaceLayout::Rgb555 ? platform::To555(blend) : blend;
          ASSERT_EQ(f.At(x, 0), transparent && blend == 0 ? 0x4321 : drawn)
              << "trial " << trial << " x " << x << " transparent " << transparent;
        }
      }
    }
  }
}

}  // namespace
}  // namespace gyrovue::render
