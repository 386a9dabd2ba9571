// `bench`: times whole frames of one view of a scene, as the viewer draws them.
#include "bench_command.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <numeric>
#include <string>
#include <vector>

#include "render/projector.h"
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

// --walk UNITS, a positive distance.
OptionTaken TakeWalk(const Arguments& args, std::size_t* i, float* walk) {
  if (args[*i] != "--walk" || *i + 1 >= args.size()) return OptionTaken::kNotMine;
  const std::string& v = args[++*i];
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *walk);
  if (ec != std::errc() || end != v.data() + v.size() || !(*walk > 0) || !std::isfinite(*walk))
    return OptionTaken::kBad;
  return OptionTaken::kTaken;
}

// Moves the viewer `units` along its view, as a walk would between two frames.
void StepForward(app::Viewer& viewer, float units) {
  render::Projector* projector = viewer.MainProjector();
  if (projector == nullptr || units == 0) return;
  Vector3D right, up, forward;
  projector->GetAxes(right, up, forward);
  Vertex3D at;
  projector->GetPosition(at);
  projector->SetPosition(
      {at.x + units * forward.x, at.y + units * forward.y, at.z + units * forward.z});
}

// Times `frames` frames after the first, each `walk` units further on; empty (after saying
// which) when one is not presented.
std::vector<double> TimeFrames(app::Viewer& viewer, int frames, bool still, float walk) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    StepForward(viewer, walk);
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
  float walk = 0;
  const auto takeOwn = [&frames, &walk](const Arguments& a, std::size_t* i) {
    const OptionTaken taken = TakeFrames(a, i, &frames);
    return taken != OptionTaken::kNotMine ? taken : TakeWalk(a, i, &walk);
  };
  if (!ParseSceneArguments(args, &options, takeOwn)) return Usage(kBench);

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

  std::vector<double> sorted = TimeFrames(viewer, frames, options.still, walk);
  if (sorted.empty()) return kExitFailure;
  const double meanMs =
      std::accumulate(sorted.begin(), sorted.end(), 0.0) / static_cast<double>(sorted.size());
  std::sort(sorted.begin(), sorted.end());
  const display::Display& display = viewer.GetDisplay();
  run.EndReaderLine();
  std::printf("frames=%d size=%dx%d still=%d open_ms=%.3f open_to_first_frame_ms=%.3f\n", frames,
              display.FrameWidth(), display.FrameHeight(), options.still ? 1 : 0, openMs,
              firstFrameMs);
  // A walk enters new places on the way; the worst frame is one that loads a place.
  if (walk > 0) {
    std::printf("walk units=%g ms_per_frame mean=%.3f median=%.3f worst=%.3f\n", walk, meanMs,
                Median(sorted), sorted.back());
  }
  std::printf("ms_per_frame median=%.3f min=%.3f max=%.3f\n", Median(sorted), sorted.front(),
              sorted.back());
  return kExitOk;
}

}  // namespace gyrovue::tool
