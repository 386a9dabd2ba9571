// The viewer: what the program owns while it runs (the display, the texture memory, the lights,
// the open scene and its main projector) and the frame cycle that draws the scene into the
// window. The window procedure turns messages into calls of this class; nothing here reads input.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "display/display.h"
#include "display/frame.h"
#include "foundation/file_source.h"
#include "foundation/geometry_values.h"
#include "geometry/debug_out.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "scene/scene_load_context.h"

// The other types named here are declared with the load context.
namespace gyrovue::render {
class BandWorkers;
class Projector;
}  // namespace gyrovue::render

namespace gyrovue::scene {
class SceneManager;
}  // namespace gyrovue::scene

namespace gyrovue::app {

// The size a new window and the viewer start at: 480 x 360.
inline constexpr platform::SizeChoice kStartSize = platform::SizeChoice::kMedium;

// The display mode code of a size choice; 0 for anything else.
int DisplayModeOfSize(platform::SizeChoice size);

inline constexpr std::uint32_t kMemoryHandles = 900;
// Texture memory the stores may hold together unless told otherwise. Without a cap, memory
// never runs short under overcommit and the stores would never release anything.
inline constexpr std::uint64_t kDefaultTextureMemoryBytes = std::uint64_t{256} << 20;
// Period of the timer whose ticks with a resting mouse draw still frames.
inline constexpr int kStillFrameTimerMs = 500;
// The start picture's file name, looked up in the working directory.
inline constexpr const char* kSplashFileName = "Gyrovue.bmp";

struct ViewerOptions {
  // Byte budget of the memory manager, counting every block; at least 1.
  std::uint64_t textureMemoryBytes = kDefaultTextureMemoryBytes;
  // Where the shown meshes' diagnostic lines go; empty for nowhere.
  std::string debugOutPath;
  // Whether a missing folder of debugOutPath is made (readable by the user alone).
  geometry::DebugOutSink::MissingFolder debugOutFolder =
      geometry::DebugOutSink::MissingFolder::kRefuse;
  // Where the model readers' lines go; null for the standard output. Not owned.
  models::ModelMessageSink* modelMessages = nullptr;
  // The directory searched for kSplashFileName; empty for the working directory.
  std::string splashFolder;
  // A model whose reading takes longer than this shows its progress over the start picture, and
  // the window handles its events meanwhile (a close stops the load).
  std::chrono::milliseconds progressDelay{500};
  // How often, at most, the progress is updated and the window's events handled after that.
  std::chrono::milliseconds progressPeriod{40};
  // Threads that rasterise each frame, in bands; 0 for the machine's cores (at most 8), 1 for the
  // frame cycle's thread alone.
  int drawThreads = 0;
};

// What a DrawFrame call did.
enum class FrameOutcome {
  kPresented,       // the new frame is in the window
  kNotDrawn,        // no scene is open, or a frame (or an opening) is under way
  kNoFrameBuffers,  // BeginFrame failed: the back surface was cleared, the window unchanged
  kLockFailed,      // the back surface could not be locked: nothing rasterised or presented
  kPresentFailed,   // the frame was drawn but could not be copied to the window
};

class Viewer {
 public:
  // `window` must outlive the viewer. Nothing is started until StartViewer.
  explicit Viewer(platform::Window& window, ViewerOptions options = {});
  ~Viewer();
  Viewer(const Viewer&) = delete;
  Viewer& operator=(const Viewer&) = delete;

  // Starts (or, for another size, restarts) the display at the size choice, then makes the
  // memory manager and the lights anew. Any open scene is closed first. True when ready; false
  // after its message box ("Cannot start screen.\n" and the others), leaving what was made before
  // for ShutDownViewer. The caller shows "Error, cannot start Orbiscope 95.\n" itself.
  bool StartViewer(platform::SizeChoice size = kStartSize);

  // Closes any open scene, reads the scene file at `path` (relative names in it resolve against
  // its folder) and makes the main projector. True when opened. False when it failed: the
  // file's or the projector's message was shown, and nothing half made is kept: the viewer is
  // back without a scene (the splash shows). Refused (false, nothing changes) while Busy().
  bool OpenScene(const std::string& path);

  // Destroys the scene manager and the main projector. Ignored while Busy().
  void CloseScene();

  // Home: the view as opening the scene made it, at the start position turned by the scene's
  // initial rotation. False, nothing changed, without a scene or while Busy().
  bool ResetView();
  // Level: pitch and roll taken back, the position and the heading kept. False, nothing
  // changed, without a scene or while Busy().
  bool LevelView();

  // The window is going: a model being read stops at its next progress report, and nothing of it
  // is kept. Every later load of this scene stops at once too.
  void AbandonLoad() { abandonLoad_ = true; }
  bool LoadAbandoned() const { return abandonLoad_; }

  // A scene and its projector exist and may be drawn, steered and picked in.
  bool SceneOpen() const { return sceneOpen_; }

  // One frame of the open scene: clear, totals (the viewer's object may be loaded here),
  // BeginFrame, draw, lock, render, unlock, EndFrame, present. `still` selects the filtered span
  // renderer. Does nothing while a frame is under way (a message box inside a load dispatches
  // repaints) and while no scene is open.
  FrameOutcome DrawFrame(bool still = false);
  // What the last DrawFrame call answered (kNotDrawn before the first).
  FrameOutcome LastFrameOutcome() const { return lastOutcome_; }

  // The still-frame rule of the timer: when the cursor has not moved since the previous tick,
  // draws a still frame. Answers what DrawFrame did, kNotDrawn when it was not called.
  FrameOutcome TimerTick();

  // One turn of background work: the current object's store restores one released image.
  // Answers whether there may be more to do.
  bool IdleStep();

  // The start picture over the whole back surface, presented.
  void ShowSplash();

  // Releases the scene manager, the main projector, the display, the lights and the memory
  // manager, in this order; safe to call more than once.
  void ShutDownViewer();

  // A frame is being drawn or a scene is being opened. The window procedure keeps commands that
  // replace the scene, the size or the window until this is false again.
  bool Busy() const { return frameBusy_ || opening_; }
  bool FrameBusy() const { return frameBusy_; }

  // What the window procedure reads and steers. Projector() and Scene() are null unless
  // SceneOpen().
  render::Projector* MainProjector() { return sceneOpen_ ? projector_.get() : nullptr; }
  scene::SceneManager* Scene() { return sceneOpen_ ? scene_.get() : nullptr; }
  Settings& GetSettings() { return settings_; }
  const Settings& GetSettings() const { return settings_; }
  platform::Window& GetWindow() { return window_; }
  display::Display& GetDisplay() { return display_; }
  geometry::DebugOutSink& DebugOut() { return debugOut_; }

  // The scene manager's current record as of the last frame or visibility limit; 0 for none
  // (also after every open and close).
  std::uint32_t CurrentRecord() const { return currentRecord_; }
  void SetCurrentRecord(std::uint32_t record) { currentRecord_ = record; }

  platform::SizeChoice CurrentSize() const { return size_; }
  // Whether the frame drawn last (or being drawn) is a still frame.
  bool StillFrame() const { return frame_.stillFrame; }

  // Where the frames show, in screen coordinates; the window procedure updates it when the
  // window moves or is resized.
  platform::Rect ClientScreenRect() const { return clientScreenRect_; }
  void UpdateClientScreenRect();

  // The cursor position seen at the previous timer tick, screen coordinates; (0, 0) at start.
  platform::Point LastTimerCursor() const { return lastTimerCursor_; }

  // For tests and tools.
  imaging::ListMemoryManager* MemoryManager() { return memoryManager_.get(); }
  // The threads that rasterise a frame: 1 when no other could be started.
  int DrawThreads() const;
  geometry::Lights3D* Lights() { return lights_.get(); }
  const scene::SceneLoadContext& LoadContext() const { return loadContext_; }

 private:
  FrameOutcome DrawSceneFrame(bool still);
  // The main projector for the frame size, looking along the start axes turned by `heading`
  // degrees, at `position`; null when it cannot be made.
  std::unique_ptr<render::Projector> MakeMainProjector(float heading, const Vertex3D& position);
  // The load context's progress callback.
  bool LoadProgress(std::string_view path, std::size_t done, std::size_t size);
  void DestroyScene();
  // The start picture straight onto the window, leaving the back surface alone.
  void ShowSplashOnPrimary();
  // Packs the start picture for the frame size into splashFrame_; false without a picture.
  bool MakeSplashFrame(int width, int height);

  platform::Window& window_;
  ViewerOptions options_;
  display::Display display_;
  std::unique_ptr<imaging::ListMemoryManager> memoryManager_;
  std::unique_ptr<geometry::Lights3D> lights_;
  std::unique_ptr<scene::SceneManager> scene_;
  std::unique_ptr<render::Projector> projector_;
  Settings settings_;
  SystemFileSource files_;
  scene::SceneLoadContext loadContext_;
  geometry::DebugOutSink debugOut_;
  display::FrameTarget frame_;
  // Started with the viewer and kept until it goes; null for one thread.
  std::unique_ptr<render::BandWorkers> bands_;
  FrameOutcome lastOutcome_ = FrameOutcome::kNotDrawn;
  bool sceneOpen_ = false;
  bool frameBusy_ = false;
  bool opening_ = false;
  bool abandonLoad_ = false;
  // When the model being read started, and whether its progress shows.
  std::optional<std::chrono::steady_clock::time_point> loadStarted_;
  std::chrono::steady_clock::time_point lastPump_;
  bool progressShown_ = false;
  std::uint32_t currentRecord_ = 0;
  platform::SizeChoice size_ = kStartSize;
  platform::Rect clientScreenRect_;
  platform::Point lastTimerCursor_;
  // The start picture packed for the frame size it was made for; empty until first shown.
  std::unique_ptr<std::uint16_t[]> splashFrame_;
  int splashWidth_ = 0;
  int splashHeight_ = 0;
};

}  // namespace gyrovue::app
