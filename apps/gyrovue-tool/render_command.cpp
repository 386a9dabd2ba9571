// `render`: opens a scene in a viewer without a display, sends it the keys, draws one frame (the
// repaint after the keys, or with --still the timer's still frame) and writes what the window
// shows as an 8-bit RGB PNG.
#include "render_command.h"

#include <cstdio>
#include <string>

#include "scene_run.h"

namespace gyrovue::tool {
namespace {

const Command kRender = {"render", kRenderSynopsis, nullptr};

}  // namespace

int Render(const Arguments& args) {
  SceneRunOptions options;
  std::string out;
  const auto takeOutput = [&out](const Arguments& a, std::size_t* i) {
    if (a[*i] != "-o" || *i + 1 >= a.size() || !out.empty()) return OptionTaken::kNotMine;
    out = a[++*i];
    return OptionTaken::kTaken;
  };
  if (!ParseSceneArguments(args, &options, takeOutput) || out.empty()) return Usage(kRender);

  SceneRun run(options);
  if (!run.Open()) return kExitFailure;
  if (run.FirstFrame() != app::FrameOutcome::kPresented) {
    std::fprintf(stderr, "render: no frame was presented\n");
    return kExitFailure;
  }
  std::string error;
  if (!run.GetWindow().SavePrimaryPng(out, &error)) {
    std::fprintf(stderr, "render: %s\n", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace gyrovue::tool
