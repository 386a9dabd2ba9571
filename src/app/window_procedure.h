// The main window's procedure: turns platform messages into commands and view changes of the
// viewer. It registers with the window as its message handler.
//
// Commands that replace the scene, the size or the window (Open, Close, Size, a drop, the
// window's destruction) never run under a frame or an opening that is still on the stack: a
// message box shown there runs a nested loop that may deliver them. They wait and run, in their
// order, once the outermost message is handled and the viewer is no longer busy.
#pragma once

#include <deque>
#include <string>

#include "app/navigation.h"
#include "app/sibling_launch.h"
#include "app/viewer.h"
#include "foundation/transform3d.h"
#include "imaging/pixmap/pixmap_store.h"
#include "platform/messages.h"
#include "platform/window.h"

namespace gyrovue::app {

inline constexpr const char* kErrorCaption = "ERROR";
inline constexpr const char* kCannotStartMessage = "Error, cannot start Orbiscope 95.\n";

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
  void ChooseAndOpen();
  void OpenScenePath(const std::string& path);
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
};

}  // namespace gyrovue::app
