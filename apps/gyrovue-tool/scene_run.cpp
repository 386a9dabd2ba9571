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

int TakeSharedOption(const Arguments& args, std::size_t* i, SceneRunOptions* options) {
  const std::string& a = args[*i];
  const bool hasValue = *i + 1 < args.size();
  if (a == "--still") {
    options->still = true;
    return 1;
  }
  if (a == "--debug-out") {
    options->debugOut = true;
    return 1;
  }
  if (a != "--size" && a != "--keys" && a != "--texture-memory") return 0;
  if (!hasValue) return -1;
  const std::string& value = args[++*i];
  if (a == "--keys") return ParseKeys(value, &options->keys) ? 1 : -1;
  std::uint64_t n = 0;
  if (!ParseWhole(value, &n)) return -1;
  if (a == "--size") {
    if (n < static_cast<std::uint64_t>(platform::SizeChoice::kSmall) ||
        n > static_cast<std::uint64_t>(platform::SizeChoice::kLarge))
      return -1;
    options->size = static_cast<platform::SizeChoice>(n);
    return 1;
  }
  // Whole MiB, at least one, and few enough that the byte count fits.
  if (n < 1 || n > (std::uint64_t{1} << 40)) return -1;
  options->textureMemoryMiB = n;
  return 1;
}

SceneRun::SceneRun(const SceneRunOptions& options) : options_(options) {
  app::ViewerOptions viewerOptions;
  viewerOptions.textureMemoryBytes = options.textureMemoryMiB << 20;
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
