/*
 * Turns the command line shared by commands that run a scene into options, then uses them to drive
 * a viewer on a headless window. Parsing goes argument by argument: the shared reader looks first,
 * then the command's own, and what neither takes must be the one scene file. A run then needs a
 * fixed order of calls: start the viewer, open the scene, which also sends the keys, draw the
 * first frame, and report messages last. Input reaches the viewer as window messages, apart from
 * the scene file, which goes to the window procedure directly.
 */
#include "scene_run.h"

#include <charconv>
#include <cstdio>

#include "platform/texts.h"
#include "render/band_workers.h"
#include "text_file.h"

namespace gyrovue::tool {
namespace {

using platform::CommandId;
using platform::Key;

constexpr const char* kSizes = "1 (320 x 240), 2 (480 x 360, the default) and 3 (640 x 480)";
// 2^40 MiB is 2^60 bytes, so the shift by 20 in the SceneRun constructor cannot overflow 64 bits
// for a value within this limit.
constexpr std::uint64_t kMaxTextureMemoryMiB = std::uint64_t{1} << 40;

static_assert(app::kDefaultTextureMemoryBytes == std::uint64_t{256} << 20,
              "the help below names the default texture memory");
static_assert(render::kDefaultMaxDrawThreads == 8 && render::kMaxDrawThreads == 64,
              "the help below names the thread counts");
constexpr const char* kSharedOptionsHelp =
    "  --size 1|2|3          the frame size: 1 is 320 x 240, 2 is 480 x 360 (the default),\n"
    "                        3 is 640 x 480\n"
    "  --still               draw the still frame, with filtered textures, as the viewer does\n"
    "                        while the pointer rests; without it the frame drawn while moving\n"
    "  --keys K,K,...        keys pressed, in order, once the scene is open: up and down walk\n"
    "                        10 units, left and right turn 3 degrees, ctrl+up and ctrl+down\n"
    "                        look 2 degrees down and up, ctrl+left and ctrl+right roll\n"
    "                        3 degrees, home goes back to the start view and level takes\n"
    "                        back pitch and roll\n"
    "  --debug-out           append the meshes' diagnostic lines to debug.out in the working\n"
    "                        folder\n"
    "  --texture-memory MIB  texture memory the scene may hold, in MiB (default 256); when it\n"
    "                        runs short, textures facing away are released\n"
    "  --threads N           threads that draw each frame, 1 to 64; by default one per core,\n"
    "                        at most 8; 1 draws on the frame cycle's thread alone\n";

// An entry with a command is sent as that command and its key is not used; one without is sent as
// a key-down.
struct KeyName {
  std::string_view name;
  Key key;
  std::optional<CommandId> command;
};

constexpr KeyName kKeys[] = {
    {"left", Key::kLeft, std::nullopt},      {"right", Key::kRight, std::nullopt},
    {"up", Key::kUp, std::nullopt},          {"down", Key::kDown, std::nullopt},
    {"home", Key::kOther, CommandId::kHome}, {"level", Key::kOther, CommandId::kLevel},
};

// Takes decimal digits alone: from_chars accepts no sign or leading space for an unsigned type,
// "12x" stops short of the end, and a number too big for 64 bits gives an error. On failure *value
// may stay as it was, so callers must look at the result before the number.
bool ParseWhole(const std::string& text, std::uint64_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

// One name of --keys; false with what was wrong.
bool ParseKey(std::string_view name, KeyPress* press, std::string* problem) {
  // Kept with its prefix for the messages, as `name` loses "ctrl+" below.
  const std::string_view written = name;
  // Matches at the start only, and takes off one prefix: "ctrl+ctrl+up" leaves "ctrl+up", which is
  // not in the table and is refused.
  if (name.rfind("ctrl+", 0) == 0) {
    press->control = true;
    name.remove_prefix(5);
  }
  for (const KeyName& k : kKeys) {
    if (k.name != name) continue;
    if (press->control && k.command) {
      *problem = "--keys: " + ShellWord(std::string(written)) + ": ctrl+ goes with the arrows only";
      return false;
    }
    press->key = k.key;
    press->command = k.command;
    return true;
  }
  *problem = written.empty() ? std::string("--keys: an empty key name between commas")
                             : "--keys: " + ShellWord(std::string(written)) + " is not a key";
  *problem += std::string("; the keys are ") + kKeyNames + ", separated by commas";
  return false;
}

}  // namespace

void PrintSharedOptionsHelp() {
  std::fputs(kSharedOptionsHelp, stdout);
}

// Clearing first makes a second --keys replace the earlier one. Each comma must have a name on
// both sides: "left,,up" and "left," both fail on an empty name. After a failure *keys still holds
// the names read before the bad one.
bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys, std::string* problem) {
  keys->clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view name = std::string_view(text).substr(
        start, comma == std::string::npos ? std::string::npos : comma - start);
    KeyPress press;
    if (!ParseKey(name, &press, problem)) return false;
    keys->push_back(press);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

OptionTaken TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options,
                             std::string* problem) {
  // Bound before *i moves, so `a` still names the option once its value has been read.
  const std::string& a = args[*i];
  if (a == "--still") {
    options->still = true;
    return OptionTaken::kTaken;
  }
  if (a == "--debug-out") {
    options->debugOut = true;
    return OptionTaken::kTaken;
  }
  // Answered before *i moves, so the next reader is shown the same argument.
  if (a != "--size" && a != "--keys" && a != "--texture-memory" && a != "--threads")
    return OptionTaken::kNotMine;
  if (*i + 1 >= args.size()) {
    *problem = a + " needs a value";
    return OptionTaken::kBad;
  }
  // Whatever follows is the value, even another option: "--threads --still" is refused as a bad
  // thread count.
  const std::string& value = args[++*i];
  if (a == "--keys")
    return ParseKeys(value, &options->keys, problem) ? OptionTaken::kTaken : OptionTaken::kBad;
  std::uint64_t n = 0;
  const bool whole = ParseWhole(value, &n);
  if (a == "--size") {
    // The range is checked before the cast, so `size` never holds a number outside the
    // enumeration's choices.
    if (!whole || n < static_cast<std::uint64_t>(platform::SizeChoice::kSmall) ||
        n > static_cast<std::uint64_t>(platform::SizeChoice::kLarge)) {
      *problem = "--size " + ShellWord(value) + ": the sizes are " + kSizes;
      return OptionTaken::kBad;
    }
    options->size = static_cast<platform::SizeChoice>(n);
    return OptionTaken::kTaken;
  }
  if (a == "--threads") {
    if (!whole || n < 1 || n > static_cast<std::uint64_t>(render::kMaxDrawThreads)) {
      *problem = "--threads " + ShellWord(value) + ": a whole number from 1 to " +
                 std::to_string(render::kMaxDrawThreads);
      return OptionTaken::kBad;
    }
    options->threads = static_cast<int>(n);
    return OptionTaken::kTaken;
  }
  // Whole MiB, at least one, and few enough that the byte count fits.
  if (!whole || n < 1 || n > kMaxTextureMemoryMiB) {
    *problem = "--texture-memory " + ShellWord(value) + ": a whole number of MiB from 1 to " +
               std::to_string(kMaxTextureMemoryMiB);
    return OptionTaken::kBad;
  }
  options->textureMemoryMiB = n;
  return OptionTaken::kTaken;
}

bool ParseSceneArguments(const Arguments& args, SceneRunOptions* options,
                         const OptionReader& takeOwn, std::string* problem) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A reader may move `i` on to the value; this reference keeps the option itself for the
    // message below.
    const std::string& a = args[i];
    OptionTaken taken = TakeSharedOption(args, &i, options, problem);
    if (taken == OptionTaken::kNotMine) taken = takeOwn(args, &i, problem);
    if (taken == OptionTaken::kBad) {
      if (problem->empty()) *problem = a + ": a missing or bad value";
      return false;
    }
    if (taken == OptionTaken::kTaken) continue;
    if (a.empty()) {
      *problem = "an empty scene file name";
    } else if (a[0] == '-') {
      *problem = "unknown option " + ShellWord(a);
    } else if (!options->scene.empty()) {
      *problem = "one scene file only, but " + ShellWord(options->scene) + " and " + ShellWord(a) +
                 " were given";
    } else {
      options->scene = a;
      continue;
    }
    return false;
  }
  if (options->scene.empty()) *problem = "no scene file given";
  return !options->scene.empty();
}

bool SceneFileIsText(const char* command, const std::string& path) {
  const std::string why = WhyFileIsNotText(path);
  if (why.empty()) return true;
  std::fprintf(stderr, "%s: %s\n", command, NotASceneFile(path, why).c_str());
  return false;
}

// Each object is built on the one before it: the viewer on the window, the procedure on the
// viewer. The handler is set last, once there is a procedure to receive messages.
SceneRun::SceneRun(const SceneRunOptions& options) : options_(options) {
  app::ViewerOptions viewerOptions;
  viewerOptions.textureMemoryBytes = options.textureMemoryMiB << 20;
  viewerOptions.modelMessages = &readerLines_;
  viewerOptions.drawThreads = options.threads;
  if (options.debugOut) viewerOptions.debugOutPath = geometry::DebugOutSink::kDefaultPath;
  viewer_ = std::make_unique<app::Viewer>(window_, viewerOptions);
  procedure_ = std::make_unique<app::WindowProcedure>(*viewer_);
  window_.SetHandler(procedure_.get());
}

SceneRun::~SceneRun() {
  // Members are destroyed in reverse order, the procedure before the window, so the window must
  // let go of its handler while that still exists.
  window_.SetHandler(nullptr);
}

bool SceneRun::Start() {
  if (viewer_->StartViewer(options_.size)) return true;
  window_.ShowMessageBox(texts::kCannotStartViewer, texts::kErrorCaption);
  return false;
}

bool SceneRun::OpenScene() {
  // Taken before opening, so that boxes from the start are left out: with 1 box now and 3 at the
  // end, ReportSceneMessages counts 2.
  boxesBeforeScene_ = window_.MessageBoxes().size();
  procedure_->OpenSceneFile(options_.scene);
  if (!viewer_->SceneOpen()) return false;
  for (const KeyPress& press : options_.keys) {
    window_.Send(press.command ? platform::Message::Command(*press.command)
                               : platform::Message::KeyDown(press.key, press.control));
  }
  // Asked again because the answer must hold for the state after the keys, not just after opening.
  return viewer_->SceneOpen();
}

app::FrameOutcome SceneRun::FirstFrame() {
  if (options_.still) {
    // The pointer is put where the last timer tick saw it, so this tick finds it unmoved. If no
    // still frame comes of it, the answer is kNotDrawn rather than the outcome of some earlier
    // frame.
    window_.SetCursorPosition(viewer_->LastTimerCursor());
    window_.Send(platform::Message::Timer());
    return viewer_->StillFrame() ? viewer_->LastFrameOutcome() : app::FrameOutcome::kNotDrawn;
  }
  window_.Send(platform::Message::Paint());
  return viewer_->LastFrameOutcome();
}

void SceneRun::EndReaderLine() {
  readerLines_.EndLine();
}

void SceneRun::ReportSceneMessages(const char* command) {
  EndReaderLine();
  const std::size_t boxes = window_.MessageBoxes().size() - boxesBeforeScene_;
  const std::size_t count = readerLines_.Messages() + boxes;
  if (count == 0) return;
  // Standard output may be buffered; flushing it puts the lines already printed ahead of this one
  // when both streams go to the same place.
  std::fflush(stdout);
  std::fprintf(stderr,
               "%s: %zu message%s from the scene; gyrovue-tool check %s tells the file and line "
               "of each\n",
               command, count, count == 1 ? "" : "s", ShellWord(options_.scene).c_str());
}

}  // namespace gyrovue::tool
