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

// Reports how long frames of one scene view take. Bench parses the shared scene options together
// with its own two, starts a SceneRun and passes it to Measure. Measure opens the scene, draws the
// first frame, and only then lets TimeFrames collect one duration per further frame. The same
// vector of durations is then sorted in place, and the median, minimum and maximum are read from
// it. A failing step ends the measurement with kExitFailure before any figures are printed.
constexpr int kDefaultFrames = 200;
// TimeFrames reserves one double per frame, so this limit also bounds that allocation: about 8 MB
// with 8-byte doubles.
constexpr int kMaxFrames = 1'000'000;

void PrintHelp() {
  // The text below spells both numbers out, so changing a constant stops the build until the text
  // is changed with it.
  static_assert(kDefaultFrames == 200 && kMaxFrames == 1'000'000, "the help names them");
  std::fputs(
      "Times whole frames of one view of SCENE.cfg as the viewer draws them. It opens the scene,\n"
      "presses the keys and draws the first frame, which loads the place the viewer stands in,\n"
      "then times N frames more of the same view, and prints\n"
      "\n"
      "  frames=N size=WxH still=0|1 open_ms=T open_to_first_frame_ms=T\n"
      "  ms_per_frame median=T min=T max=T\n"
      "\n"
      "  --frames N            the frames timed after the first, 1 to 1000000 (default 200)\n"
      "  --walk UNITS          moves the viewer UNITS along its view before each timed frame and\n"
      "                        adds a line: walk units=U ms_per_frame mean=T median=T worst=T\n"
      "                        (the worst is a frame that loads a place)\n",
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

// The clock is steady, so a change of the system time cannot make a result negative. The double
// representation keeps fractions: 16,667,000 ns become 16.667.
double MillisecondsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// --frames N, N from 1 to kMaxFrames.
OptionTaken TakeFrames(const Arguments& args, std::size_t* i, int* frames, std::string* problem) {
  // *i stays put here, so the next parser can look at the same argument.
  if (args[*i] != "--frames") return OptionTaken::kNotMine;
  if (*i + 1 >= args.size()) {
    *problem = "--frames needs a value";
    return OptionTaken::kBad;
  }
  // Leaves *i on the value, not past it.
  const std::string& v = args[++*i];
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *frames);
  // from_chars stops at the first character it cannot use, so "20x" parses as 20 and is refused
  // only by the end test. An empty value or one too large for an int sets ec.
  if (ec != std::errc() || end != v.data() + v.size() || *frames < 1 || *frames > kMaxFrames) {
    *problem =
        "--frames " + ShellWord(v) + ": a whole number from 1 to " + std::to_string(kMaxFrames);
    return OptionTaken::kBad;
  }
  return OptionTaken::kTaken;
}

// --walk UNITS, a positive distance.
OptionTaken TakeWalk(const Arguments& args, std::size_t* i, float* walk, std::string* problem) {
  if (args[*i] != "--walk") return OptionTaken::kNotMine;
  if (*i + 1 >= args.size()) {
    *problem = "--walk needs a value";
    return OptionTaken::kBad;
  }
  const std::string& v = args[++*i];
  auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), *walk);
  // from_chars also reads "inf" and "nan". The negated comparison refuses NaN, which a plain *walk
  // <= 0 would let through, and isfinite refuses infinity.
  if (ec != std::errc() || end != v.data() + v.size() || !(*walk > 0) || !std::isfinite(*walk)) {
    *problem = "--walk " + ShellWord(v) + ": a distance greater than 0";
    return OptionTaken::kBad;
  }
  return OptionTaken::kTaken;
}

// Moves the viewer `units` along its view, as a walk would between two frames.
void StepForward(app::Viewer& viewer, float units) {
  render::Projector* projector = viewer.MainProjector();
  // Zero units means that --walk was not given, and the position is then not touched at all.
  if (projector == nullptr || units == 0) return;
  Vector3D right, up, forward;
  projector->GetAxes(right, up, forward);
  Vertex3D at;
  projector->GetPosition(at);
  // The whole forward vector is used, so a tilted view also changes the height. With forward (0,
  // 0, 1) and 2.5 units, only z changes, by 2.5.
  projector->SetPosition(
      {at.x + units * forward.x, at.y + units * forward.y, at.z + units * forward.z});
}

// Times `frames` frames after the first, each `walk` units further on; empty (after saying
// which) when one is not presented.
std::vector<double> TimeFrames(app::Viewer& viewer, int frames, bool still, float walk) {
  std::vector<double> times;
  times.reserve(static_cast<std::size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    // Moved before the clock starts, so the step itself is not part of the frame's time.
    StepForward(viewer, walk);
    const Clock::time_point start = Clock::now();
    if (viewer.DrawFrame(still) != app::FrameOutcome::kPresented) {
      std::fprintf(stderr, "bench: frame %d was not presented\n", f + 1);
      // Times already collected are dropped too. Empty can stand for failure because TakeFrames
      // guarantees at least one frame, so a full run never returns an empty vector.
      return {};
    }
    times.push_back(MillisecondsSince(start));
  }
  return times;
}

// Needs a sorted vector with at least one element, since n / 2 - 1 would wrap around for n = 0.
// {4, 5, 9} gives 5; {4, 5, 9, 12} gives (5 + 9) / 2 = 7.
double Median(const std::vector<double>& sorted) {
  const std::size_t n = sorted.size();
  return n % 2 == 1 ? sorted[n / 2] : (sorted[n / 2 - 1] + sorted[n / 2]) / 2;
}

// Opens the scene, draws the first frame, times the others and prints the figures.
int Measure(SceneRun& run, const SceneRunOptions& options, int frames, float walk) {
  // The first frame loads the place the viewer stands in; it is timed apart from the others.
  const Clock::time_point opened = Clock::now();
  if (!run.OpenScene()) return kExitFailure;
  const double openMs = MillisecondsSince(opened);
  app::Viewer& viewer = run.GetViewer();
  if (run.FirstFrame() != app::FrameOutcome::kPresented) {
    std::fprintf(stderr, "bench: no frame was presented\n");
    return kExitFailure;
  }
  // Counted from the same start as openMs, so it includes the opening: 120 ms to open and 45 ms
  // for the frame give 165.
  const double firstFrameMs = MillisecondsSince(opened);

  std::vector<double> sorted = TimeFrames(viewer, frames, options.still, walk);
  if (sorted.empty()) return kExitFailure;
  // The 0.0 makes accumulate add in double; an integer 0 would cut the fraction off at each
  // addition.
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

int Bench(const Arguments& args) {
  SceneRunOptions options;
  int frames = kDefaultFrames;
  float walk = 0;
  std::string problem;
  const auto takeOwn = [&frames, &walk](const Arguments& a, std::size_t* i, std::string* why) {
    const OptionTaken taken = TakeFrames(a, i, &frames, why);
    // TakeWalk is asked only when TakeFrames did not know the argument. A kBad goes straight back,
    // so its message is not overwritten.
    return taken != OptionTaken::kNotMine ? taken : TakeWalk(a, i, &walk, why);
  };
  if (!ParseSceneArguments(args, &options, takeOwn, &problem)) return Usage(kBenchCommand, problem);
  if (!SceneFileIsText("bench", options.scene)) return kExitFailure;

  SceneRun run(options);
  if (!run.Start()) return kExitFailure;
  const int status = Measure(run, options, frames, walk);
  // Runs whatever the status, so a failed measurement still reports the scene's messages.
  run.ReportSceneMessages("bench");
  return status;
}

}  // namespace

const Command kBenchCommand = {
    "bench",
    "bench SCENE.cfg [--frames N] [--size 1|2|3] [--still] [--keys K,K,...] [--debug-out] "
    "[--texture-memory MIB] [--threads N] [--walk UNITS]",
    "ms per frame of one view of a scene", Bench, PrintHelp};

}  // namespace gyrovue::tool
