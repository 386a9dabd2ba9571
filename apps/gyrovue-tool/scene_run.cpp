#include "scene_run.h"

#include <charconv>

namespace gyrovue::tool {
namespace {

bool ParseWhole(const std::string& text, std::uint64_t* value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, *value);
  return ec == std::errc() && ptr == end && !text.empty();
}

}  // namespace

bool ParseKeys(const std::string& text, std::vector<KeyPress>* keys) {
  keys->clear();
  if (text.empty()) return true;
  std::size_t start = 0;
  for (;;) {
    const std::size_t comma = text.find(',', start);
    std::string name =
        text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    KeyPress press;
    if (name.rfind("ctrl+", 0) == 0) {
      press.control = true;
      name.erase(0, 5);
    }
    if (name == "left") {
      press.key = platform::Key::kLeft;
    } else if (name == "right") {
      press.key = platform::Key::kRight;
    } else if (name == "up") {
      press.key = platform::Key::kUp;
    } else if (name == "down") {
      press.key = platform::Key::kDown;
    } else {
      return false;
    }
    keys->push_back(press);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

OptionTaken TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options) {
  const std::string& a = args[*i];
  if (a == "--still") {
    options->still = true;
    return OptionTaken::kTaken;
  }
  if (a == "--debug-out") {
    options->debugOut = true;
    return OptionTaken::kTaken;
  }
  if (a != "--size" && a != "--keys" && a != "--texture-memory") return OptionTaken::kNotMine;
  if (*i + 1 >= args.size()) return OptionTaken::kBad;
  const std::string& value = args[++*i];
  if (a == "--keys")
    return ParseKeys(value, &options->keys) ? OptionTaken::kTaken : OptionTaken::kBad;
  std::uint64_t n = 0;
  if (!ParseWhole(value, &n)) return OptionTaken::kBad;
  if (a == "--size") {
    if (n < static_cast<std::uint64_t>(platform::SizeChoice::kSmall) ||
        n > static_cast<std::uint64_t>(platform::SizeChoice::kLarge))
      return OptionTaken::kBad;
    options->size = static_cast<platform::SizeChoice>(n);
    return OptionTaken::kTaken;
  }
  // Whole MiB, at least one, and few enough that the byte count fits.
  if (n < 1 || n > (std::uint64_t{1} << 40)) return OptionTaken::kBad;
  options->textureMemoryMiB = n;
  return OptionTaken::kTaken;
}

bool ParseSceneArguments(const Arguments& args, SceneRunOptions* options,
                         const OptionReader& takeOwn) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    OptionTaken taken = TakeSharedOption(args, &i, options);
    if (taken == OptionTaken::kNotMine) taken = takeOwn(args, &i);
    if (taken == OptionTaken::kBad) return false;
    if (taken == OptionTaken::kTaken) continue;
    if (args[i].empty() || args[i][0] == '-' || !options->scene.empty()) return false;
    options->scene = args[i];
  }
  return !options->scene.empty();
}

SceneRun::SceneRun(const SceneRunOptions& options) : options_(options) {
  app::ViewerOptions viewerOptions;
  viewerOptions.textureMemoryBytes = options.textureMemoryMiB << 20;
  viewerOptions.modelMessages = &readerLines_;
  if (options.debugOut) viewerOptions.debugOutPath = geometry::DebugOutSink::kDefaultPath;
  viewer_ = std::make_unique<app::Viewer>(window_, viewerOptions);
  procedure_ = std::make_unique<app::WindowProcedure>(*viewer_);
  window_.SetHandler(procedure_.get());
}

SceneRun::~SceneRun() {
  window_.SetHandler(nullptr);
}

bool SceneRun::Start() {
  if (viewer_->StartViewer(options_.size)) return true;
  window_.ShowMessageBox("Error, cannot start Orbiscope 95.\n", "ERROR");
  return false;
}

bool SceneRun::OpenScene() {
  procedure_->OpenSceneFile(options_.scene);
  if (!viewer_->SceneOpen()) return false;
  for (const KeyPress& press : options_.keys)
    window_.Send(platform::Message::KeyDown(press.key, press.control));
  return viewer_->SceneOpen();
}

void SceneRun::EndReaderLine() {
  if (!readerLines_.MidLine()) return;
  readerLines_.Write("\n", 0);
}

app::FrameOutcome SceneRun::FirstFrame() {
  if (options_.still) {
    window_.SetCursorPosition(viewer_->LastTimerCursor());
    window_.Send(platform::Message::Timer());
    return viewer_->StillFrame() ? viewer_->LastFrameOutcome() : app::FrameOutcome::kNotDrawn;
  }
  window_.Send(platform::Message::Paint());
  return viewer_->LastFrameOutcome();
}

}  // namespace gyrovue::tool
