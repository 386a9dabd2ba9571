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

constexpr int kDefaultFrames = 200;
constexpr int kMaxFrames = 1'000'000;

void PrintHelp() {
  static_assert(kDefaultFrames == 200 && kMaxFrames == 1'000'000, "the help names them");
  std::fputs(
      "Times whole frames of one view of SCENE.cfg as the viewer draws them. It opens the scene,\n"
      "presses the keys and draws the first frame, which loads the place the viewer stands in,\n"
      "then times N frames more of the same view, and prints\n"
      "\n"
      "  frames=N size=WxH still=0|1 open_ms=T open_to_first_frame_ms=T\n"
      "  ms_per_frame median=T min=T max=T\n"
      "\n"
      "  --frames N            the frames timed after the first, 1 to 1000000 (default 200)\n",
      stdout);
  PrintSharedOptionsHelp();
  std::fputs(
      "  -h, --help            this text\n"
      "\n"
      "The scene's own messages are printed as render prints them, and counted in a last line on\n"
      "the standard error stream.\n"
      "\n"
      "Exit status: 0 when every frame was drawn, 1 when the scene could not be opened or a frame\n"
      "not drawn, 2 for a usage error.\n",
      stdout);
}

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --frames N, N from 1 to kMaxFrames.
OptionTaken TakeFrames(const Arguments& args, std::size_t* i, int* frames, std::string* problem) {
  if (args[*i] != "--frames") return OptionTaken::kNotMine;
  if (*i + 1 >= args.size()) {
    *problem = "--frames needs a value";
    return OptionTaken::kBad;
  }
  const std::string& v = args[++*i];
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *frames);
  if (ec != std::errc() || end != v.data() + v.size() || *frames < 1 || *frames > kMaxFrames) {
    *problem =
        "--frames " + ShellWord(v) + ": a whole number from 1 to " + std::to_string(kMaxFrames);
    return OptionTaken::kBad;
  }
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

// Opens the scene, draws the first frame, times the others and prints the figures.
int Measure(SceneRun& run, const SceneRunOptions& options, int frames) {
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

int Bench(const Arguments& args) {
  SceneRunOptions options;
  int frames = kDefaultFrames;
  std::string problem;
  const auto takeFrames = [&frames](const Arguments& a, std::size_t* i, std::string* why) {
    return TakeFrames(a, i, &frames, why);
  };
  if (!ParseSceneArguments(args, &options, takeFrames, &problem))
    return Usage(kBenchCommand, problem);
  if (!SceneFileIsText("bench", options.scene)) return kExitFailure;

  SceneRun run(options);
  if (!run.Start()) return kExitFailure;
  const int status = Measure(run, options, frames);
  run.ReportSceneMessages("bench");
  return status;
}

}  // namespace

const Command kBenchCommand = {
    "bench",
    "bench SCENE.cfg [--frames N] [--size 1|2|3] [--still] [--keys K,K,...] [--debug-out] "
    "[--texture-memory MIB]",
    "ms per frame of one view of a scene", Bench, PrintHelp};

}  // namespace gyrovue::tool
