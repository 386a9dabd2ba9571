// `bench`: times whole frames of one view of a scene, as the viewer draws them.
#include "bench_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "scene_run.h"

namespace gyrovue::tool {
namespace {

const Command kBench = {"bench", kBenchSynopsis, nullptr};
constexpr int kDefaultFrames = 200;
constexpr int kMaxFrames = 1'000'000;

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace

int Bench(const Arguments& args) {
  SceneRunOptions options;
  int frames = kDefaultFrames;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const int shared = TakeSharedOption(args, &i, &options);
    if (shared < 0) return Usage(kBench);
    if (shared > 0) continue;
    if (args[i] == "--frames" && i + 1 < args.size()) {
      const std::string& v = args[++i];
      auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), frames);
      if (ec != std::errc() || end != v.data() + v.size() || frames < 1 || frames > kMaxFrames)
        return Usage(kBench);
    } else if (!args[i].empty() && args[i][0] != '-' && options.scene.empty()) {
      options.scene = args[i];
    } else {
      return Usage(kBench);
    }
  }
  if (options.scene.empty()) return Usage(kBench);

  SceneRun run(options);
  if (!run.Start()) return kExitFailure;
  // The first frame loads the place the viewer stands in; it is timed apart from the others.
  const Clock::time_point opened = Clock::now();
  if (!run.OpenScene()) return kExitFailure;
  const double openMs = MillisecondsSince(opened);
  app::Viewer& viewer = run.GetViewer();
  if (run.FirstFrame() != app::FrameOutcome::kPresented) {
    std::fprintf(stderr, "bench: no frame was presented\n");
    return kExitFailure;
  }
  const double firstFrameMs = MillisecondsSince(opened);

  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    const Clock::time_point start = Clock::now();
    if (viewer.DrawFrame(options.still) != app::FrameOutcome::kPresented) {
      std::fprintf(stderr, "bench: frame %d was not presented\n", f + 1);
      return kExitFailure;
    }
    times.push_back(MillisecondsSince(start));
  }
  std::vector<double> sorted = times;
  std::sort(sorted.begin(), sorted.end());
  const std::size_t n = sorted.size();
  const double median = n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
  const display::Display& display = viewer.GetDisplay();
  std::printf("frames=%d size=%dx%d still=%d open_ms=%.3f open_to_first_frame_ms=%.3f\n", frames,
              display.FrameWidth(), display.FrameHeight(), options.still ? 1 : 0, openMs,
              firstFrameMs);
  std::printf("ms_per_frame median=%.3f min=%.3f max=%.3f\n", median, sorted.front(),
              sorted.back());
  return kExitOk;
}

}  // namespace gyrovue::tool
