#include "app/window_procedure.h"

#include <utility>
#include <vector>

#include "app/picking.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

using platform::CommandId;
using platform::Message;
using platform::MessageKind;

const std::vector<platform::FileFilter>& SceneFileFilters() {
  static const std::vector<platform::FileFilter> filters = {
      {"Orbiscope CFG Files (*.cfg)", "*.cfg"}, {"All Files (*.*)", "*.*"}};
  return filters;
}

}  // namespace

WindowProcedure::WindowProcedure(Viewer& viewer, SiblingLookup siblingLookup)
    : viewer_(viewer), window_(viewer.GetWindow()), siblingLookup_(std::move(siblingLookup)) {
  limitTransform_.Reset();
}

void WindowProcedure::HandleMessage(const Message& message) {
  ++depth_;
  if (MustWait(message)) {
    deferred_.push_back(message);
  } else {
    Handle(message);
  }
  --depth_;
  if (depth_ == 0) RunDeferred();
}

bool WindowProcedure::MustWait(const Message& message) const {
  bool replacing = false;
  switch (message.kind) {
    case MessageKind::kCommand:
      replacing = message.commandId == CommandId::kOpen || message.commandId == CommandId::kClose ||
                  message.commandId == CommandId::kSize;
      break;
    case MessageKind::kFilesDropped:
    case MessageKind::kDestroyed:
      replacing = true;
      break;
    default:
      break;
  }
  return replacing && (depth_ > 1 || viewer_.Busy() || !deferred_.empty());
}

void WindowProcedure::RunDeferred() {
  while (!deferred_.empty() && !viewer_.Busy() && !destroyed_) {
    const Message message = std::move(deferred_.front());
    deferred_.pop_front();
    ++depth_;
    Handle(message);
    --depth_;
  }
  if (destroyed_) deferred_.clear();
}

bool WindowProcedure::HandleIdle() {
  if (depth_ > 0 || destroyed_) return false;
  return viewer_.IdleStep();
}

void WindowProcedure::OpenSceneFile(const std::string& path) {
  HandleMessage(Message::FilesDropped({path}));
}

void WindowProcedure::Handle(const Message& message) {
  if (destroyed_) return;
  switch (message.kind) {
    case MessageKind::kPaint:
      Paint();
      break;
    case MessageKind::kTimer:
      if (!viewer_.Busy() && viewer_.SceneOpen()) viewer_.TimerTick();
      break;
    case MessageKind::kMenuOpening:
      window_.EnableMenuItem(CommandId::kClose, viewer_.SceneOpen());
      window_.EnableMenuItem(CommandId::kSize, !viewer_.SceneOpen());
      break;
    case MessageKind::kCommand:
      Command(message.commandId);
      break;
    case MessageKind::kKeyDown:
      Key(message.key, message.control);
      break;
    case MessageKind::kMouseMove:
      MouseMove(message.point, message.buttons);
      break;
    case MessageKind::kLeftDoubleClick:
      Launch(message.point);
      break;
    case MessageKind::kFilesDropped:
      // Only the first of several files is opened.
      if (!message.paths.empty()) OpenScenePath(message.paths.front());
      break;
    case MessageKind::kMoved:
      viewer_.UpdateClientScreenRect();
      break;
    case MessageKind::kDestroyed:
      Destroyed();
      break;
    case MessageKind::kCloseRequest:
      // The window closes itself after this.
      break;
  }
}

void WindowProcedure::Paint() {
  // A paint inside a frame (a message box during a load) would move the camera under it; the
  // frame under way shows itself.
  if (viewer_.FrameBusy()) return;
  if (!viewer_.SceneOpen()) {
    viewer_.ShowSplash();
    return;
  }
  if (viewer_.GetSettings().LimitToVisible) ApplyVisibilityLimit();
  viewer_.DrawFrame(false);
}

void WindowProcedure::ApplyVisibilityLimit() {
  scene::SceneManager* scene = viewer_.Scene();
  render::Projector* projector = viewer_.MainProjector();
  if (!scene || !projector) return;
  limitTransform_.Reset();
  const std::uint32_t record = scene->FindObjectAt(*projector, limitTransform_);
  viewer_.SetCurrentRecord(record);
  // A step out of every object's range is taken back before it is drawn.
  if (record == 0) {
    projector->SetPosition(savedPosition_);
  } else {
    projector->GetPosition(savedPosition_);
  }
}

void WindowProcedure::Command(CommandId command) {
  switch (command) {
    case CommandId::kOpen:
      ChooseAndOpen();
      break;
    case CommandId::kClose:
      viewer_.CloseScene();
      ForgetPick();
      window_.Invalidate();
      break;
    case CommandId::kSize:
      Resize();
      break;
    case CommandId::kExit:
      window_.RequestClose();
      break;
    case CommandId::kAbout:
      window_.RunAboutDialog();
      break;
  }
}

void WindowProcedure::ChooseAndOpen() {
  std::optional<std::string> path = window_.ChooseOpenFile(SceneFileFilters());
  if (path) OpenScenePath(*path);
}

void WindowProcedure::OpenScenePath(const std::string& path) {
  // A failed open has shown its messages and left the viewer without a scene: the splash shows.
  viewer_.OpenScene(path);
  ForgetPick();
  window_.Invalidate();
  window_.SetFocus();
}

void WindowProcedure::Resize() {
  // Restarting the display replaces the texture memory the scene's stores live in; the menu
  // offers Size only without a scene, and a Size that waited is checked again here.
  if (viewer_.SceneOpen()) return;
  const platform::SizeChoice choice = window_.RunSizeDialog(viewer_.CurrentSize());
  if (!viewer_.StartViewer(choice)) {
    window_.ShowMessageBox(kCannotStartMessage, kErrorCaption);
    restartFailed_ = true;
    window_.Destroy();
    return;
  }
  viewer_.UpdateClientScreenRect();
  window_.Invalidate();
}

void WindowProcedure::Key(platform::Key key, bool control) {
  if (viewer_.Busy()) return;
  render::Projector* projector = viewer_.MainProjector();
  if (!projector) return;
  switch (ApplyNavigationKey(*projector, key, control)) {
    case KeyEffect::kClose:
      window_.RequestClose();
      break;
    case KeyEffect::kViewChanged:
      window_.HideToolTip();
      window_.Invalidate();
      break;
    case KeyEffect::kNone:
      break;
  }
}

void WindowProcedure::MouseMove(platform::Point p, platform::MouseButtons buttons) {
  if (viewer_.Busy()) return;
  render::Projector* projector = viewer_.MainProjector();
  if (!projector) return;
  if (SteerWithMouse(*projector, viewer_.GetSettings(), steering_, p, buttons)) {
    window_.Invalidate();
  }
  if (buttons.Any()) {
    window_.HideToolTip();
  } else {
    HoverPick(p);
  }
}

void WindowProcedure::HoverPick(platform::Point p) {
  imaging::PixmapStore* store = CurrentStore();
  picked_ = PickRectangle(store, p.x, p.y);
  // Without a store the cursor stays as it is.
  if (store) {
    window_.SetCursorShape(picked_ ? platform::CursorShape::kPick : platform::CursorShape::kArrow);
  }
  if (picked_) {
    window_.ShowToolTip(store->Record(picked_)->rectangle->objectName.get(), p);
  } else {
    window_.HideToolTip();
  }
}

void WindowProcedure::Launch(platform::Point p) {
  if (viewer_.Busy() || !viewer_.SceneOpen() || picked_ == 0) return;
  // The hover may be stale: the object may have been unloaded or the view moved since.
  imaging::PixmapStore* store = CurrentStore();
  if (!StillPicked(store, picked_, p.x, p.y)) return;
  const std::string name = store->Record(picked_)->rectangle->objectName.get();
  // The user is told nothing when the sibling cannot be started; a developer line says why.
  std::optional<std::vector<std::string>> argv = SiblingLaunchArguments(name, siblingLookup_);
  if (!argv) {
    window_.DebugOutput(IsLaunchableName(name)
                            ? "rotaview: not found next to the program or on PATH"
                            : "rotaview: object name refused");
    return;
  }
  if (!window_.StartProgram(*argv)) window_.DebugOutput("rotaview: cannot be started");
}

void WindowProcedure::Destroyed() {
  destroyed_ = true;
  ForgetPick();
  viewer_.ShutDownViewer();
  window_.StopTimer();
  window_.PostQuit(restartFailed_ ? kExitStartFailed : kExitNormal);
}

imaging::PixmapStore* WindowProcedure::CurrentStore() {
  scene::SceneManager* scene = viewer_.Scene();
  const std::uint32_t record = viewer_.CurrentRecord();
  if (!scene || record == 0) return nullptr;
  return scene->TextureStoreOf(record);
}

void WindowProcedure::ForgetPick() {
  picked_ = 0;
  window_.HideToolTip();
}

}  // namespace gyrovue::app
