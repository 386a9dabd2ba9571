// What the render and bench commands share: their common options, and a viewer on the headless
// backend with a scene opened and the keys applied.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/viewer.h"
#include "app/window_procedure.h"
#include "commands.h"
#include "models/model_messages.h"
#include "platform/headless/headless_window.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace gyrovue::tool {

// One name of --keys: an arrow key, with Control or not, or the viewer's Home or Level command
// (menu commands there, with keys of their own).
struct KeyPress {
  platform::Key key = platform::Key::kOther;
  bool control = false;
  std::optional<platform::CommandId> command;
};

// The names --keys takes, as help and usage errors list them.
inline constexpr const char* kKeyNames =
    "left, right, up, down (ctrl+ before them for Control), home and level";

struct SceneRunOptions {
  std::string scene;
  platform::SizeChoice size = app::kStartSize;
  bool still = false;
  std::vector<KeyPress> keys;
  bool debugOut = false;
  std::uint64_t textureMemoryMiB = app::kDefaultTextureMemoryBytes >> 20;
  int threads = 0;  // 0: the machine's cores, at most 8
};

// Prints the lines of --help for the shared options.
void PrintSharedOptionsHelp();

// Parses "left,ctrl+up,home,..." ("" is no keys); false with what was wrong in *problem for an
// unknown or empty name.
bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys, std::string* problem);

// What an option reader made of the argument it was shown.
enum class OptionTaken {
  kTaken,    // it was this reader's option, with a good value
  kNotMine,  // some other reader's business
  kBad,      // its value is missing or bad; the reader may say why in *problem
};

// Takes one option shared by the commands at args[*i], moving *i past its value.
OptionTaken TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options,
                             std::string* problem);

// Reads the whole command line of a command that runs a scene: the shared options, the one scene
// file, and the command's own options, which `takeOwn` reads as TakeSharedOption does. False for
// anything else, a bad value, or no scene file, with what was wrong in *problem.
using OptionReader =
    std::function<OptionTaken(const Arguments& args, std::size_t* i, std::string* problem)>;
bool ParseSceneArguments(const Arguments& args, SceneRunOptions* options,
                         const OptionReader& takeOwn, std::string* problem);

// A scene file is text. A picture or any other binary file given in its place would be read as
// words, each shown as an unknown command; false, after saying so on stderr as `command`, for a
// file whose first kilobytes are not text. A file that cannot be read passes: opening it says why.
bool SceneFileIsText(const char* command, const std::string& path);

// A headless window driven by the window procedure, as the desktop viewer's is: the viewer
// started at the chosen size, the scene opened, the keys given as key-down messages and the
// Home and Level commands.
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

  // The first frame of the view the keys led to, where the place the viewer stands in is
  // loaded: a paint message, or with the still option a timer tick with the pointer at rest.
  // Answers what the frame cycle did.
  app::FrameOutcome FirstFrame();

  // Ends the model readers' last line on the standard output when it has no line end, so that
  // a line the command prints next starts a line of its own.
  void EndReaderLine();
  // After OpenScene and everything else, one line on stderr that counts the scene's own messages
  // (its message boxes and the model readers' lines) and points to `check`, which tells where each
  // comes from. Nothing when there were none.
  void ReportSceneMessages(const char* command);

  app::Viewer& GetViewer() { return *viewer_; }
  platform::headless::HeadlessWindow& GetWindow() { return window_; }

 private:
  SceneRunOptions options_;
  models::LineEndTracker readerLines_{models::StandardOutput()};
  platform::headless::HeadlessWindow window_;
  std::unique_ptr<app::Viewer> viewer_;
  std::unique_ptr<app::WindowProcedure> procedure_;
  // The message boxes shown before the scene was opened are the viewer's, not the scene's.
  std::size_t boxesBeforeScene_ = 0;
};

}  // namespace gyrovue::tool
