// What the render and bench commands share: their common options, and a viewer on the headless
// backend with a scene opened and the keys applied.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/viewer.h"
#include "app/window_procedure.h"
#include "commands.h"
#include "models/model_messages.h"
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

// What an option reader made of the argument it was shown.
enum class OptionTaken {
  kTaken,    // it was this reader's option, with a good value
  kNotMine,  // some other reader's business
  kBad,      // its value is missing or bad
};

// Takes one option shared by the commands at args[*i], moving *i past its value.
OptionTaken TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options);

// Reads the whole command line of a command that runs a scene: the shared options, the one scene
// file, and the command's own options, which `takeOwn` reads as TakeSharedOption does. False for
// anything else, a bad value, or no scene file.
using OptionReader = std::function<OptionTaken(const Arguments& args, std::size_t* i)>;
bool ParseSceneArguments(const Arguments& args, SceneRunOptions* options,
                         const OptionReader& takeOwn);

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
  // Ends the model readers' last line on the standard output when it has no line end, so that
  // a line the command prints next starts a line of its own.
  void EndReaderLine();
  platform::headless::HeadlessWindow& GetWindow() { return window_; }

 private:
  SceneRunOptions options_;
  models::LineEndTracker readerLines_{models::StandardOutput()};
  platform::headless::HeadlessWindow window_;
  std::unique_ptr<app::Viewer> viewer_;
  std::unique_ptr<app::WindowProcedure> procedure_;
};

}  // namespace gyrovue::tool
