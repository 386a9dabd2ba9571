// `render`: opens a scene in a viewer without a display, sends it the keys, draws one frame (the
// repaint after the keys, or with --still the timer's still frame) and writes what the window
// shows as an 8-bit RGB PNG.
#include "render_command.h"

#include <cstdio>
#include <string>

#include "scene_run.h"

namespace gyrovue::tool {
namespace {

// Saves one drawn frame of a scene as a PNG. Render checks all its arguments and the scene file
// before it builds a SceneRun, so a usage error costs no scene work. DrawAndWrite then opens the
// scene, draws the first frame and saves the window's picture, in that order, and stops at the
// first step that fails.
int Render(const Arguments& args);

void PrintHelp() {
  std::fputs(
      "Opens SCENE.cfg as the viewer does, presses the keys, draws one frame and writes what the\n"
      "window shows to OUT.png.\n"
      "\n"
      "  -o OUT.png            the picture to write; render writes PNG only\n",
      stdout);
  // Printed between the two texts so that the shared options join the same list, after -o and
  // before -h.
  PrintSharedOptionsHelp();
  std::fputs(
      "  -h, --help            this text\n"
      "\n"
      "The scene's own messages are printed as the viewer would show them: its message boxes on\n"
      "the standard error stream, the model readers' lines on the standard output. A last line on\n"
      "the standard error stream then counts them; gyrovue-tool check tells the file and line of\n"
      "each.\n"
      "\n"
      "Exit status: 0 when the picture was written (messages or not), 1 when the scene could not\n"
      "be opened or the frame not drawn or written, 2 for a usage error.\n",
      stdout);
}

// -o OUT.png, once.
OptionTaken TakeOutput(const Arguments& args, std::size_t* i, std::string* out,
                       std::string* problem) {
  if (args[*i] != "-o") return OptionTaken::kNotMine;
  // A filled `out` doubles as the sign that -o was seen, which works because an empty value is
  // refused below.
  if (!out->empty()) {
    *problem = "-o given twice";
    return OptionTaken::kBad;
  }
  // The size is tested first, so the element after the last is not read when -o ends the line.
  if (*i + 1 >= args.size() || args[*i + 1].empty()) {
    *problem = "-o needs the picture to write, OUT.png";
    return OptionTaken::kBad;
  }
  *out = args[++*i];
  return OptionTaken::kTaken;
}

// Opens the scene, draws its first frame and writes it.
int DrawAndWrite(SceneRun& run, const std::string& out) {
  if (!run.OpenScene()) return kExitFailure;
  if (run.FirstFrame() != app::FrameOutcome::kPresented) {
    std::fprintf(stderr, "render: no frame was presented\n");
    return kExitFailure;
  }
  std::string error;
  // Reached only after a presented frame, so a failed draw writes no picture.
  if (!run.GetWindow().SavePrimaryPng(out, &error)) {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

int Render(const Arguments& args) {
  SceneRunOptions options;
  std::string out;
  std::string problem;
  const auto takeOutput = [&out](const Arguments& a, std::size_t* i, std::string* why) {
    return TakeOutput(a, i, &out, why);
  };
  if (!ParseSceneArguments(args, &options, takeOutput, &problem))
    return Usage(kRenderCommand, problem);
  // TakeOutput runs only on arguments that are there, so a missing -o shows up here, as an `out`
  // still empty.
  if (out.empty()) return Usage(kRenderCommand, "no picture to write: -o OUT.png");
  if (!HasExtension(out, ".png"))
    return Usage(kRenderCommand,
                 ShellWord(out) + ": render writes PNG only, to a name ending in .png");
  // A file that is not text gives status 1, not 2: the command line itself was well formed.
  if (!SceneFileIsText("render", options.scene)) return kExitFailure;

  SceneRun run(options);
  if (!run.Start()) return kExitFailure;
  const int status = DrawAndWrite(run, out);
  // The status is kept first, so the messages are reported after a failed draw as well as after a
  // good one.
  run.ReportSceneMessages("render");
  return status;
}

}  // namespace

const Command kRenderCommand = {
    "render",
    "render SCENE.cfg -o OUT.png [--size 1|2|3] [--still] [--keys K,K,...] [--debug-out] "
    "[--texture-memory MIB] [--threads N]",
    "one frame of a scene, as the viewer draws it, into a PNG", Render, PrintHelp};

}  // namespace gyrovue::tool
