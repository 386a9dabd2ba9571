// What the render and bench commands share: their common options, and a viewer on the headless
// backend with a scene opened and the keys applied.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "app/window_procedure.h"
#include "commands.h"
#include "platform/headless/headless_window.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace gyrovue::tool {

struct KeyPress {
  platform::Key key = platform::Key::kOther;
  bool control = false;
};

struct SceneRunOptions {
  std::string scene;
  platform::SizeChoice size = app::kStartSize;
  bool still = false;
  std::vector<KeyPress> keys;
  bool debugOut = false;
  std::uint64_t textureMemoryMiB = app::kDefaultTextureMemoryBytes >> 20;
};

// Parses "left,ctrl+up,..." ("" is no keys); false for an unknown or empty name.
bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys);

// Takes one option shared by the commands at args[*i] (moving *i past its value); answers 1 when
// it was one, 0 when it is not a shared option, -1 when its value is missing or bad.
int TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options);

// A headless window driven by the window procedure, as the desktop viewer's is: the viewer
// started at the chosen size, the scene opened, the keys given as key-down messages.
class SceneRun {
 public:
  explicit SceneRun(const SceneRunOptions& options);
  ~SceneRun();
  SceneRun(const SceneRun&) = delete;
  SceneRun& operator=(const SceneRun&) = delete;

  // StartViewer; false (after the message boxes, on stderr) when it failed.
  bool Start();
  // Opens the scene and sends the keys; false when the scene could not be opened.
  bool OpenScene();
  bool Open() { return Start() && OpenScene(); }

  // The first frame of the view the keys led to, where the place the viewer stands in is
  // loaded: a paint message, or with the still option a timer tick with the pointer at rest.
  // Answers what the frame cycle did.
  app::FrameOutcome FirstFrame();

  app::Viewer& GetViewer() { return *viewer_; }
  platform::headless::HeadlessWindow& GetWindow() { return window_; }

 private:
  SceneRunOptions options_;
  platform::headless::HeadlessWindow window_;
  std::unique_ptr<app::Viewer> viewer_;
  std::unique_ptr<app::WindowProcedure> procedure_;
};

}  // namespace gyrovue::tool
