/*
 * Dispatches the window's messages to painting, steering, picking and the menu commands, and keeps
 * the menu marks, title, settings and recent list in step with the viewer. HandleMessage is the
 * way in: it counts how many messages are on the stack and either handles one at once or queues it
 * when it would replace something still in use. The queue is drained in arrival order after the
 * outermost message, and the commands are then brought up to date. Mouse moves record the object
 * under the pointer, which a later double click checks again before launching. Once the window's
 * destruction has been handled, later messages are dropped.
 */
#include "app/window_procedure.h"

#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#include "app/picking.h"
#include "foundation/fill_gaps.h"
#include "platform/texts.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

using platform::CommandId;
using platform::Message;
using platform::MessageKind;

const std::vector<platform::FileFilter>& SceneFileFilters() {
  static const std::vector<platform::FileFilter> filters = {
      {texts::kSceneFilesLabel, texts::kSceneFilesPattern},
      {texts::kAllFilesLabel, texts::kAllFilesPattern}};
  return filters;
}

// The name of a scene file as the title shows it.
std::string FileNameOf(const std::string& path) {
  return std::filesystem::path(path).filename().string();
}

// Where a scene is remembered: a name opened from the working folder still finds the file from
// another one.
std::string AbsoluteOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? path : absolute.lexically_normal().string();
}

// Accepts exactly one digit within the zoom range, so "3" gives 3, while an empty text, "12" or
// "x" gives nothing and the caller falls back to its default.
std::optional<int> ZoomOfText(const std::string& text) {
  if (text.size() == 1 && text[0] >= '0' + platform::kMinZoom &&
      text[0] <= '0' + platform::kMaxZoom)
    return text[0] - '0';
  return std::nullopt;
}

// Commands that replace the scene, the size or the view the frame under way draws with.
bool Replaces(CommandId command) {
  // A command missing from this list is run at once, even under a frame or a load, so a new one
  // that replaces what a frame uses has to be added here.
  switch (command) {
    case CommandId::kOpen:
    case CommandId::kClose:
    case CommandId::kSize:
    case CommandId::kOpenRecent:
    case CommandId::kHome:
    case CommandId::kLevel:
      return true;
    default:
      return false;
  }
}

}  // namespace

WindowProcedure::WindowProcedure(Viewer& viewer, SiblingLookup siblingLookup)
    : viewer_(viewer), window_(viewer.GetWindow()), siblingLookup_(std::move(siblingLookup)) {
  limitTransform_.Reset();
  // commandsFor_ is still empty here, so this first call is sure to set the menu items and the
  // title.
  UpdateCommands();
}

void WindowProcedure::UseSettings(platform::SettingsStore* store, std::optional<int> zoom) {
  store_ = store;
  bool fit = false;
  if (store_ != nullptr) {
    recent_ = RecentFiles::LoadFrom(*store_);
    const std::optional<std::string> collide = store_->Value(kCollideKey);
    collide_ = collide && *collide == "1";
    // A zoom named by the caller wins, and the remembered one is then not even read.
    if (!zoom) {
      const std::optional<std::string> remembered = store_->Value(kZoomKey);
      fit = remembered && *remembered == "fit";
      if (remembered && !fit) zoom = ZoomOfText(*remembered);
    }
  }
  window_.SetRecentFiles(recent_.Paths());
  window_.CheckMenuItem(CommandId::kCollide, collide_);
  if (fit) {
    // The fitting zoom is worked out afresh for the present screen; only the word "fit" is
    // remembered, not a number.
    SetZoom(window_.FittingZoom(), true);
  } else if (zoom) {
    SetZoom(*zoom, false);
  } else {
    // At 144 dots per inch the first zoom is 2, at 143 it is 1. SetZoom also stores the choice, so
    // the next start finds it as a remembered zoom.
    SetZoom(window_.ScreenDotsPerInch() >= kDenseScreenDotsPerInch ? 2 : 1, false);
  }
}

void WindowProcedure::HandleMessage(const Message& message) {
  // Raised before MustWait looks at it: the outermost message sees 1, one delivered by a nested
  // loop sees 2 or more.
  ++depth_;
  if (MustWait(message)) {
    // A window closed while a model is read need not wait for the whole file.
    if (message.kind == MessageKind::kDestroyed) viewer_.AbandonLoad();
    deferred_.push_back(message);
  } else {
    Handle(message);
  }
  --depth_;
  // Only the outermost message drains the queue; a nested one returning here still has its
  // caller's work on the stack.
  if (depth_ == 0) {
    RunDeferred();
    if (!destroyed_) UpdateCommands();
  }
}

bool WindowProcedure::MustWait(const Message& message) const {
  bool replacing = false;
  switch (message.kind) {
    case MessageKind::kCommand:
      replacing = Replaces(message.commandId);
      break;
    case MessageKind::kFilesDropped:
    case MessageKind::kDestroyed:
      replacing = true;
      break;
    default:
      break;
  }
  // The last condition keeps the order: if an Open is already queued, a Close arriving afterwards
  // queues behind it even when nothing else holds it back.
  return replacing && (depth_ > 1 || viewer_.Busy() || !deferred_.empty());
}

void WindowProcedure::RunDeferred() {
  // Each condition is read again on every pass, since handling one message can make the viewer
  // busy, queue more or destroy the window. What is left while busy is tried again after the next
  // outermost message.
  while (!deferred_.empty() && !viewer_.Busy() && !destroyed_) {
    // Taken off the queue before it is handled, because a nested loop inside Handle may append to
    // the same queue.
    const Message message = std::move(deferred_.front());
    deferred_.pop_front();
    // Counts as a message on the stack, so a replacing command delivered inside it waits instead
    // of running beneath it.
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

// Sent as a message rather than opened directly, so that it obeys the same waiting rule and order
// as a drop.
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
      // Emptying commandsFor_ forces the items to be set again even if a scene is open or closed
      // just as before.
      commandsFor_.reset();
      UpdateCommands();
      break;
    case MessageKind::kCommand:
      // Command receives only the id; OpenRecent takes its list position from here.
      index_ = message.index;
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
  // Runs before the draw, so that a position outside every object is corrected before it can be
  // seen.
  if (viewer_.GetSettings().LimitToVisible) ApplyVisibilityLimit();
  viewer_.DrawFrame(false);
}

// Looks up the object the camera is in and makes it current. savedPosition_ holds the last
// position at which one was found, and the origin until then.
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

StepLimit WindowProcedure::CurrentStepLimit() {
  if (!collide_) return {};
  // The limit reads the scene and the current record when it is called, not when it is made. It
  // holds a pointer to this procedure and must not outlive it.
  return [this](render::Camera3D& camera, float units) {
    return collision_.Limit(camera, units, viewer_.Scene(), viewer_.CurrentRecord());
  };
}

void WindowProcedure::Command(CommandId command) {
  switch (command) {
    case CommandId::kOpen:
      ChooseAndOpen();
      break;
    case CommandId::kClose:
      viewer_.CloseScene();
      collision_.Forget();
      // Makes the UpdateCommands call at the end of HandleMessage apply the state without a scene.
      commandsFor_.reset();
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
    case CommandId::kOpenRecent:
      OpenRecent(index_);
      break;
    case CommandId::kKeysHelp:
      window_.ShowKeysHelp(KeysAndMouseHelp());
      break;
    default:
      ViewCommand(command);
      break;
  }
}

void WindowProcedure::ViewCommand(CommandId command) {
  switch (command) {
    case CommandId::kZoom1:
    case CommandId::kZoom2:
    case CommandId::kZoom3:
    case CommandId::kZoom4:
      // Relies on the four zoom ids being consecutive: kZoom3 lies 2 past kZoom1, which gives zoom
      // 3. SetZoom reverses this to find the item to check.
      SetZoom(static_cast<int>(command) - static_cast<int>(CommandId::kZoom1) + 1, false);
      break;
    case CommandId::kZoomFit:
      SetZoom(window_.FittingZoom(), true);
      break;
    case CommandId::kFullScreen:
      window_.SetFullScreen(!window_.IsFullScreen());
      // The mark is taken from the window's state after the change, not from what was asked for.
      window_.CheckMenuItem(CommandId::kFullScreen, window_.IsFullScreen());
      break;
    case CommandId::kHome:
      HomeOrLevel(true);
      break;
    case CommandId::kLevel:
      HomeOrLevel(false);
      break;
    case CommandId::kCollide:
      SetCollision(!collide_);
      break;
    default:
      break;
  }
}

void WindowProcedure::SetZoom(int zoom, bool fit) {
  // A zoom the window refuses leaves the marks, the pick and the remembered value as they were.
  if (!window_.SetZoom(zoom)) return;
  for (int z = platform::kMinZoom; z <= platform::kMaxZoom; ++z) {
    const auto id = static_cast<CommandId>(static_cast<int>(CommandId::kZoom1) + z - 1);
    window_.CheckMenuItem(id, z == zoom);
  }
  viewer_.UpdateClientScreenRect();
  ForgetPick();
  if (store_ != nullptr) store_->SetValue(kZoomKey, fit ? "fit" : std::to_string(zoom));
}

void WindowProcedure::SetCollision(bool on) {
  collide_ = on;
  window_.CheckMenuItem(CommandId::kCollide, on);
  if (store_ != nullptr) store_->SetValue(kCollideKey, on ? "1" : "0");
}

void WindowProcedure::HomeOrLevel(bool home) {
  if (!(home ? viewer_.ResetView() : viewer_.LevelView())) return;
  ForgetDrags(steering_);
  ForgetPick();
  window_.Invalidate();
}

void WindowProcedure::OpenRecent(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= recent_.Paths().size()) return;
  // A copy, because both Remove and a successful open change the list this string comes from.
  const std::string path = recent_.Paths()[static_cast<std::size_t>(index)];
  std::error_code error;
  // The error_code form does not throw; a path that cannot be examined also yields false and is
  // dropped from the list like a missing file.
  if (!std::filesystem::exists(path, error)) {
    recent_.Remove(path);
    RememberRecent();
    window_.ShowMessageBox(FillGaps(texts::kRecentFileGone, {path}), texts::kOpenRecentCaption);
    return;
  }
  OpenScenePath(path);
}

void WindowProcedure::RememberRecent() {
  window_.SetRecentFiles(recent_.Paths());
  if (store_ != nullptr) recent_.SaveTo(*store_);
}

void WindowProcedure::UpdateCommands() {
  const bool open = viewer_.SceneOpen();
  // An empty commandsFor_ equals neither true nor false, so a reset always gets past this test;
  // otherwise unchanged state costs no menu or title calls.
  if (commandsFor_ == open) return;
  commandsFor_ = open;
  window_.EnableMenuItem(CommandId::kClose, open);
  window_.EnableMenuItem(CommandId::kSize, !open);
  window_.EnableMenuItem(CommandId::kHome, open);
  window_.EnableMenuItem(CommandId::kLevel, open);
  window_.SetDocumentName(open ? FileNameOf(scenePath_) : std::string());
}

void WindowProcedure::ChooseAndOpen() {
  std::optional<std::string> path = window_.ChooseOpenFile(SceneFileFilters());
  if (path) OpenScenePath(*path);
}

void WindowProcedure::OpenScenePath(const std::string& path) {
  // A failed open has shown its messages and left the viewer without a scene: the splash shows.
  collision_.Forget();
  if (viewer_.OpenScene(path)) {
    // Kept as given for the title, while the recent list gets the absolute form. After a failed
    // open the old value stays, but UpdateCommands uses it only with a scene open.
    scenePath_ = path;
    recent_.Add(AbsoluteOf(path));
    RememberRecent();
  }
  // The title and the commands follow the scene, whether it opened or not.
  commandsFor_.reset();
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
    window_.ShowMessageBox(texts::kCannotStartViewer, texts::kErrorCaption);
    // Set before Destroy, since Destroyed chooses the exit code by it, whenever that message is
    // handled.
    restartFailed_ = true;
    window_.Destroy();
    return;
  }
  viewer_.UpdateClientScreenRect();
  window_.Invalidate();
}

void WindowProcedure::Key(platform::Key key, bool control) {
  // Escape leaves full screen first, with a scene or without; only then does it close.
  if (key == platform::Key::kEscape && window_.IsFullScreen()) {
    window_.SetFullScreen(false);
    window_.CheckMenuItem(CommandId::kFullScreen, false);
    return;
  }
  if (viewer_.Busy()) return;
  render::Projector* projector = viewer_.MainProjector();
  if (!projector) return;
  switch (ApplyNavigationKey(*projector, key, control, CurrentStepLimit())) {
    case KeyEffect::kClose:
      window_.RequestClose();
      break;
    case KeyEffect::kViewChanged:
      // Only the tooltip goes; picked_ stays, and Launch tests it against the moved view.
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
  if (SteerWithMouse(*projector, viewer_.GetSettings(), steering_, p, buttons,
                     CurrentStepLimit())) {
    window_.Invalidate();
  }
  // While a button is held nothing is picked anew, so picked_ keeps the object from the last
  // hover.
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
    // The store is used without a null test, so PickRectangle has to return 0 when it is given
    // none.
    window_.ShowToolTip(store->Record(picked_)->rectangle->objectName.get(), p);
  } else {
    window_.HideToolTip();
  }
}

void WindowProcedure::Launch(platform::Point p) {
  if (viewer_.Busy() || !viewer_.SceneOpen() || picked_ == 0) return;
  // The hover may be stale: the object may have been unloaded or the view moved since.
  imaging::PixmapStore* store = CurrentStore();
  // Tests the remembered id at the click's own point before its record is read.
  if (!StillPicked(store, picked_, p.x, p.y)) return;
  const std::string name = store->Record(picked_)->rectangle->objectName.get();
  // The user is told nothing when the sibling cannot be started; a developer line says why.
  std::optional<std::vector<std::string>> argv = SiblingLaunchArguments(name, siblingLookup_);
  if (!argv) {
    window_.DebugOutput(IsLaunchableName(name) ? texts::kSiblingNotFound
                                               : texts::kSiblingNameRefused);
    return;
  }
  if (!window_.StartProgram(*argv)) window_.DebugOutput(texts::kSiblingNotStarted);
}

void WindowProcedure::Destroyed() {
  // Set first, so that messages delivered during the shutdown below are ignored by Handle.
  destroyed_ = true;
  ForgetPick();
  viewer_.ShutDownViewer();
  window_.StopTimer();
  window_.PostQuit(restartFailed_ ? kExitStartFailed : kExitNormal);
}

imaging::PixmapStore* WindowProcedure::CurrentStore() {
  scene::SceneManager* scene = viewer_.Scene();
  const std::uint32_t record = viewer_.CurrentRecord();
  // Record 0 means the camera is in no object, so there is no store to pick from.
  if (!scene || record == 0) return nullptr;
  return scene->TextureStoreOf(record);
}

void WindowProcedure::ForgetPick() {
  // With 0 here a double click launches nothing until the pointer has hovered over an object
  // again.
  picked_ = 0;
  window_.HideToolTip();
}

}  // namespace gyrovue::app
