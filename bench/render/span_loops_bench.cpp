// The textured span loops on their own, over one block of spans (a 480 x 360 frame, one span a
// row, run by run as the scan converter hands them over):
//   Wrap/EdgeEvery4To16   tiled texture coordinates that leave the tile every 4 to 16 pixels;
//   Direct/Inside         the same fragments with u and v kept inside the texture;
//   Wrap/Inside           those inside spans given to the wrap renderer;
//   Direct/SmallQuads     runs of 4 to 16 rows with spans of 2 to 40 pixels, slanted edges and
//                         u and v moving down them, as a room of many small quads hands over:
//                         per-span and per-row cost more than per-pixel cost;
//   Filtered/<form>       the bilinear spans on the inside fragments, in each blend form this
//                         machine has (scalar, SSE2, AVX2).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "display/frame.h"
#include "render/filtered_spans.h"
#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

constexpr int kWidth = 480, kHeight = 360, kTex = 256, kRowsPerRun = 24;

struct Run {
  TexturedEdge left, right;
};

struct Bench {
  std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight);
  std::vector<std::uint16_t> texels = std::vector<std::uint16_t>(std::size_t{kTex} * kTex);

  Bench() {
    std::mt19937 random(5);
    for (std::uint16_t& t : texels)
      t = static_cast<std::uint16_t>(1 + random() % 0xFFFF);
  }

  display::FrameTarget Target(bool still) {
    display::FrameTarget f;
    f.address = frame.data();
    f.pitch = kWidth;
    f.width = kWidth;
    f.height = kHeight;
    f.bytesPerPixel = 2;
    f.layout = display::SurfaceLayout::Rgb565;
    f.stillFrame = still;
    return f;
  }
};

Bench& TheBench() {
  static Bench bench;
  return bench;
}

// Runs of kRowsPerRun rows, spans 300 to 460 pixels long. `tiled`: u moves a tile every 4 to 16
// pixels and v a tile every 8 to 40, from anywhere in +-4 tiles; otherwise both stay inside.
std::vector<Run> MakeRuns(bool tiled) {
  std::mt19937 random(tiled ? 11 : 12);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<Run> runs;
  for (int row = 0; row < kHeight; row += kRowsPerRun) {
    const int left = pick(0, 20), right = pick(left + 300, kWidth - 1);
    const int len = right - left;
    int lu, ru, lv, rv;
    if (tiled) {
      lu = pick(-4 * kTex, 4 * kTex);
      lv = pick(-4 * kTex, 4 * kTex);
      ru = lu + (random() % 2 ? 1 : -1) * len * kTex / pick(4, 16);
      rv = lv + (random() % 2 ? 1 : -1) * len * kTex / pick(8, 40);
    } else {
      lu = pick(0, kTex / 4);
      ru = pick(kTex / 2, kTex - 1);
      lv = pick(0, kTex - 1);
      rv = pick(0, kTex - 1);
    }
    Run r;
    r.left.x.StartStepper(left, left, kRowsPerRun);
    r.right.x.StartStepper(right, right, kRowsPerRun);
    r.left.value[0].StartStepper(lu, lu, kRowsPerRun);
    r.right.value[0].StartStepper(ru, ru, kRowsPerRun);
    r.left.value[1].StartStepper(lv, tiled ? lv + 40 : lv, kRowsPerRun);
    r.right.value[1].StartStepper(rv, tiled ? rv - 40 : rv, kRowsPerRun);
    runs.push_back(r);
  }
  return runs;
}

// Small quads: each run its own rows, the left edge slanting by up to a pixel a row, the span
// 2 to 40 pixels wide, u and v inside the texture and moving along both edges.
struct SmallRun {
  TexturedEdge left, right;
  int row, rows;
};

std::vector<SmallRun> MakeSmallRuns() {
  std::mt19937 random(13);
  auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  std::vector<SmallRun> runs;
  for (int i = 0; i < 4000; ++i) {
    SmallRun r;
    r.rows = pick(4, 16);
    r.row = pick(0, kHeight - r.rows);
    const int left = pick(0, kWidth - 60), width = pick(2, 40);
    const int drift = pick(-r.rows, r.rows);
    r.left.x.StartStepper(left + r.rows, left + r.rows + drift, r.rows);
    r.right.x.StartStepper(left + r.rows + width, left + r.rows + width + drift / 2, r.rows);
    for (TexturedEdge* e : {&r.left, &r.right}) {
      const int u = pick(0, kTex - 1), v = pick(0, kTex - 1);
      e->value[0].StartStepper(u, pick(0, kTex - 1), r.rows);
      e->value[1].StartStepper(v, pick(0, kTex - 1), r.rows);
    }
    runs.push_back(r);
  }
  return runs;
}

std::int64_t Fragments(const std::vector<Run>& runs) {
  std::int64_t n = 0;
  for (const Run& r : runs)
    n += std::int64_t{r.right.x.Value - r.left.x.Value + 1} * kRowsPerRun;
  return n;
}

void DrawRuns(benchmark::State& state, void (*renderer)(const TexturedSpanRun&), bool tiled,
              bool still) {
  Bench& b = TheBench();
  const std::vector<Run> runs = MakeRuns(tiled);
  const TextureView texture{b.texels.data(), kTex, kTex};
  const display::FrameTarget target = b.Target(still);
  for (auto _ : state) {
    for (std::size_t i = 0; i < runs.size(); ++i) {
      Run r = runs[i];
      renderer({target, texture, static_cast<int>(i) * kRowsPerRun, kRowsPerRun, r.left, r.right,
                false});
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_fragment"] = benchmark::Counter(
      static_cast<double>(Fragments(runs)),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_WrapEdgeEvery4To16(benchmark::State& state) {
  DrawRuns(state, WrapTexturedSpans, true, false);
}
void BM_DirectInside(benchmark::State& state) {
  DrawRuns(state, DirectTexturedSpans, false, false);
}
void BM_WrapInside(benchmark::State& state) {
  DrawRuns(state, WrapTexturedSpans, false, false);
}

void BM_DirectSmallQuads(benchmark::State& state) {
  Bench& b = TheBench();
  const std::vector<SmallRun> runs = MakeSmallRuns();
  const TextureView texture{b.texels.data(), kTex, kTex};
  const display::FrameTarget target = b.Target(false);
  std::int64_t spans = 0;
  for (const SmallRun& r : runs)
    spans += r.rows;
  for (auto _ : state) {
    for (const SmallRun& run : runs) {
      SmallRun r = run;
      DirectTexturedSpans({target, texture, r.row, r.rows, r.left, r.right, false});
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_span"] =
      benchmark::Counter(static_cast<double>(spans), benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// The bilinear rows alone, in one blend form, on the inside fragments.
void BM_Filtered(benchmark::State& state, detail::BlendRowFn blend) {
  Bench& b = TheBench();
  const std::vector<Run> runs = MakeRuns(false);
  const TextureView texture{b.texels.data(), kTex, kTex};
  std::int64_t fragments = 0;
  for (auto _ : state) {
    fragments = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      const Run& r = runs[i];
      const int len = r.right.x.Value - r.left.x.Value;
      const std::int32_t lu = r.left.value[0].Value, lv = r.left.value[1].Value;
      const detail::BlendStart start{std::int64_t{lu} * 256, std::int64_t{lv} * 256,
                                     (r.right.value[0].Value - lu) * 256 / len,
                                     (r.right.value[1].Value - lv) * 256 / len};
      for (int row = 0; row < kRowsPerRun; ++row) {
        std::uint16_t* px = b.frame.data() +
                            (static_cast<std::size_t>(i) * kRowsPerRun + row) * kWidth +
                            r.left.x.Value;
        blend(texture, start, px, len + 1);
        fragments += len + 1;
      }
    }
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_fragment"] = benchmark::Counter(
      static_cast<double>(fragments),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_FilteredFrame(benchmark::State& state) {
  DrawRuns(state, FilteredTexturedSpans, false, true);
}

BENCHMARK(BM_WrapEdgeEvery4To16)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapInside)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DirectSmallQuads)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FilteredFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Filtered, Scalar, detail::BlendRowScalar)->Unit(benchmark::kMicrosecond);
#if defined(__x86_64__)
BENCHMARK_CAPTURE(BM_Filtered, Sse2, detail::BlendRowSse2)->Unit(benchmark::kMicrosecond);
#endif

// AVX2 only where this processor has it.
[[maybe_unused]] const bool kAvx2Registered = [] {
  if (detail::HasAvx2())
    benchmark::RegisterBenchmark("BM_Filtered/Avx2", [](benchmark::State& state) {
      BM_Filtered(state, detail::BlendRowAvx2);
    })->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
}  // namespace gyrovue::render

BENCHMARK_MAIN();
