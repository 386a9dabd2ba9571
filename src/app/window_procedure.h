// The main window's procedure: turns platform messages into commands and view changes of the
// viewer. It registers with the window as its message handler.
//
// Commands that replace the scene, the size or the window (Open, Close, Size, a drop, the
// window's destruction) never run under a frame or an opening that is still on the stack: a
// message box shown there runs a nested loop that may deliver them. They wait and run, in their
// order, once the outermost message is handled and the viewer is no longer busy.
#pragma once

#include <deque>
#include <optional>
#include <string>

#include "app/collision.h"
#include "app/navigation.h"
#include "app/recent_files.h"
#include "app/sibling_launch.h"
#include "app/viewer.h"
#include "foundation/transform3d.h"
#include "imaging/pixmap/pixmap_store.h"
#include "platform/messages.h"
#include "platform/settings_store.h"
#include "platform/window.h"

namespace gyrovue::app {

// The keys of the remembered view settings.
inline constexpr const char* kZoomKey = "view/zoom";        // "1" to "4", or "fit"
inline constexpr const char* kCollideKey = "view/collide";  // "1" or "0"
// The first zoom on a screen this dense, when nothing else says: 2.
inline constexpr int kDenseScreenDotsPerInch = 144;

// What the message loop ends with: a normal quit, or a viewer that could not be (re)started.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitStartFailed = 1;

class WindowProcedure final : public platform::MessageHandler {
 public:
  // Works on `viewer` and its window; both must outlive the procedure.
  explicit WindowProcedure(Viewer& viewer,
                           SiblingLookup siblingLookup = SiblingLookup::OfThisProcess());

  void HandleMessage(const platform::Message& message) override;
  // The viewer's idle step, never under a message still being handled.
  bool HandleIdle() override;

  // Opens the scene file at `path` as a dropped file is opened (later, when busy).
  void OpenSceneFile(const std::string& path);

  // Remembers the zoom, wall collision and the recent files in `store` from now on (not owned;
  // null remembers nothing), and takes what it remembers: the zoom (unless `zoom` names one),
  // collision and the list. Without a remembered zoom the first is 2 on a dense screen, else 1.
  void UseSettings(platform::SettingsStore* store, std::optional<int> zoom = std::nullopt);

  // For tests and tools.
  bool CollisionOn() const { return collide_; }
  const RecentFiles& Recent() const { return recent_; }

  // For tests and tools.
  const SteeringState& Steering() const { return steering_; }
  imaging::ImageId Picked() const { return picked_; }
  const Vertex3D& SavedPosition() const { return savedPosition_; }
  std::size_t DeferredCount() const { return deferred_.size(); }

 private:
  bool MustWait(const platform::Message& message) const;
  void Handle(const platform::Message& message);
  void RunDeferred();

  void Paint();
  void ApplyVisibilityLimit();
  void Command(platform::CommandId command);
  void ViewCommand(platform::CommandId command);
  void ChooseAndOpen();
  void OpenScenePath(const std::string& path);
  void OpenRecent(int index);
  void SetZoom(int zoom, bool fit);
  void SetCollision(bool on);
  void HomeOrLevel(bool home);
  // Enables the commands for what is open now and names the scene in the title.
  void UpdateCommands();
  void RememberRecent();
  StepLimit CurrentStepLimit();
  void Resize();
  void Key(platform::Key key, bool control);
  void MouseMove(platform::Point p, platform::MouseButtons buttons);
  void HoverPick(platform::Point p);
  void Launch(platform::Point p);
  void Destroyed();

  // The store of the object the viewer is in, or null.
  imaging::PixmapStore* CurrentStore();
  // Forgets what the pointer was over (the scene changed, the view moved under it).
  void ForgetPick();

  Viewer& viewer_;
  platform::Window& window_;
  SiblingLookup siblingLookup_;
  SteeringState steering_;
  imaging::ImageId picked_ = 0;
  Transform3D limitTransform_;
  Vertex3D savedPosition_{0.0f, 0.0f, 0.0f};
  std::deque<platform::Message> deferred_;
  int depth_ = 0;  // messages being handled: above 1 inside a nested loop
  bool destroyed_ = false;
  bool restartFailed_ = false;  // the program ends as a failed start
  platform::SettingsStore* store_ = nullptr;
  RecentFiles recent_;
  bool collide_ = false;
  WallCollision collision_;
  std::string scenePath_;  // of the scene open now, as it was opened
  std::optional<bool> commandsFor_;
  int index_ = 0;  // of the command being handled  // whether UpdateCommands last saw a scene open
};

}  // namespace gyrovue::app
