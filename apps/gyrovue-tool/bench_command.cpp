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

// --frames N, N from 1 to kMaxFrames.
OptionTaken TakeFrames(const Arguments& args, std::size_t* i, int* frames) {
  if (args[*i] != "--frames" || *i + 1 >= args.size()) return OptionTaken::kNotMine;
  const std::string& v = args[++*i];
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *frames);
  if (ec != std::errc() || end != v.data() + v.size() || *frames < 1 || *frames > kMaxFrames)
    return OptionTaken::kBad;
  return OptionTaken::kTaken;
}

// Times `frames` frames after the first; empty (after saying which) when one is not presented.
std::vector<double> TimeFrames(app::Viewer& viewer, int frames, bool still) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    const Clock::time_point start = Clock::now();
    if (viewer.DrawFrame(still) != app::FrameOutcome::kPresented) {
      std::fprintf(stderr, "bench: frame %d was not presented\n", f + 1);
      return {};
    }
    times.push_back(MillisecondsSince(start));
  }
  return times;
}

double Median(const std::vector<double>& sorted) {
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

}  // namespace

int Bench(const Arguments& args) {
  SceneRunOptions options;
  int frames = kDefaultFrames;
  const auto takeFrames = [&frames](const Arguments& a, std::size_t* i) {
    return TakeFrames(a, i, &frames);
  };
  if (!ParseSceneArguments(args, &options, takeFrames)) return Usage(kBench);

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

  std::vector<double> sorted = TimeFrames(viewer, frames, options.still);
  if (sorted.empty()) return kExitFailure;
  std::sort(sorted.begin(), sorted.end());
  const display::Display& display = viewer.GetDisplay();
  run.EndReaderLine();
  std::printf("frames=%d size=%dx%d still=%d open_ms=%.3f open_to_first_frame_ms=%.3f\n", frames,
              display.FrameWidth(), display.FrameHeight(), options.still ? 1 : 0, openMs,
              firstFrameMs);
  std::printf("ms_per_frame median=%.3f min=%.3f max=%.3f\n", Median(sorted), sorted.front(),
              sorted.back());
  return kExitOk;
}

}  // namespace gyrovue::tool
