/*
 * Runs the viewer's life cycle: it starts the display and texture memory, opens scenes, draws
 * frames into the window and shows a start picture when asked. StartViewer must succeed before
 * OpenScene can, because the scene's stores take blocks from the memory manager and refer to the
 * lights made there. A frame passes from the scene through the projector into the locked back
 * surface, which is then copied to the primary one. Loading a model can handle window events in
 * the middle of a call, so frameBusy_ and opening_ make re-entrant calls that would draw, replace
 * or close the scene return early.
 */
#include "app/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/navigation.h"
#include "app/scene_config.h"
#include "app/splash_picture.h"
#include "foundation/allocation.h"
#include "foundation/path_resolution.h"
#include "foundation/transform3d.h"
#include "geometry/lights3d.h"
#include "imaging/flat_memory_manager.h"
#include "platform/pixel_packing.h"
#include "platform/texts.h"
#include "platform/window.h"
#include "render/band_workers.h"
#include "render/projector.h"
#include "render/scan_conversion.h"
#include "scene/load_scene_object.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

// Divides out of the view scale in MakeMainProjector, so changing it leaves the horizontal field
// of view as it was.
constexpr float kNear = 10.0f;
constexpr float kStartFieldOfView = 26.0f;
// A lock that keeps failing is given up after this many tries: the frame is then skipped.
constexpr int kLockAttempts = 3;

// Sets a flag for as long as it lives.
class FlagScope {
 public:
  // The destructor writes false instead of the earlier value, so two scopes must not nest on one
  // flag; the callers test Busy() first.
  explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~FlagScope() { flag_ = false; }
  FlagScope(const FlagScope&) = delete;
  FlagScope& operator=(const FlagScope&) = delete;

 private:
  bool& flag_;
};

// The horizontal field of view in degrees, or the start value when the file's would make no view
// (zero, straight or reflex angles, or not a number).
float UsableFieldOfView(float degrees) {
  // At 180 degrees the half angle would be 90, where the tangent used for the view scale has no
  // finite value; at 0 that scale would divide by zero.
  return std::isfinite(degrees) && degrees > 0.0f && degrees < 180.0f ? degrees : kStartFieldOfView;
}

// A negative total becomes 0; a plain conversion to unsigned would turn -1 into a huge buffer
// request.
unsigned Count(int total) {
  return total > 0 ? static_cast<unsigned>(total) : 0u;
}

std::uint16_t Pack(const std::uint8_t* rgb, display::SurfaceLayout layout) {
  const unsigned r = rgb[0], g = rgb[1], b = rgb[2];
  return display::StoresAs555(layout) ? platform::PackColor555(r, g, b)
                                      : platform::PackColor(r, g, b);
}

}  // namespace

int DisplayModeOfSize(platform::SizeChoice size) {
  switch (size) {
    case platform::SizeChoice::kSmall:
      return display::kMode320x240;
    case platform::SizeChoice::kMedium:
      return display::kMode480x360;
    case platform::SizeChoice::kLarge:
      return display::kMode640x480;
  }
  // Reached by a value outside the three choices; StartViewer treats 0 as a failed start and
  // leaves the display untouched.
  return 0;
}

Viewer::Viewer(platform::Window& window, ViewerOptions options)
    : window_(window), options_(std::move(options)) {
  // A budget of 0 is replaced here, so the memory manager is started with at least one byte.
  if (options_.textureMemoryBytes == 0) options_.textureMemoryBytes = kDefaultTextureMemoryBytes;
  if (!options_.debugOutPath.empty())
    debugOut_.SwitchOn(options_.debugOutPath.c_str(), options_.debugOutFolder);
  const int threads =
      options_.drawThreads > 0 ? options_.drawThreads : render::DefaultDrawThreads();
  // A non-null bands_ means at least two threads. If the workers cannot be made, or fewer than two
  // run, drawing falls back to the calling thread and DrawThreads answers 1.
  if (threads > 1) {
    bands_ = TryMakeUnique<render::BandWorkers>(threads);
    if (bands_ && bands_->Threads() < 2) bands_.reset();
  }
}

Viewer::~Viewer() {
  // Whatever is under way, nothing runs after the viewer is gone.
  frameBusy_ = false;
  opening_ = false;
  // ShutDownViewer returns at once while Busy(), so both flags have to be down before this call or
  // the ordered release would be skipped.
  ShutDownViewer();
}

int Viewer::DrawThreads() const {
  return bands_ ? bands_->Threads() : 1;
}

bool Viewer::StartViewer(platform::SizeChoice size) {
  if (Busy()) return false;
  DestroyScene();
  settings_.ResetSwingAndTilt();

  const int mode = DisplayModeOfSize(size);
  if (mode == 0 || display_.StartDisplay(window_, mode) == 0) {
    window_.ShowMessageBox(texts::kCannotStartScreen, texts::kErrorCaption);
    return false;
  }
  size_ = size;
  // The packed picture depends on the surface layout as well as the size, but the later checks
  // compare only the size, so it is dropped whenever the display starts.
  splashFrame_.reset();
  UpdateClientScreenRect();

  // The old manager goes before the new one is made, so two budgets are never held together.
  // DestroyScene above has already removed the stores that held its blocks.
  memoryManager_.reset();
  memoryManager_ = imaging::StartMemoryManager(kMemoryHandles, options_.textureMemoryBytes);
  if (!memoryManager_) {
    window_.ShowMessageBox(texts::kCannotStartMemoryManager, texts::kErrorCaption);
    return false;
  }

  lights_ = TryMakeUnique<geometry::Lights3D>(1u);
  if (lights_ && !lights_->IsValid()) lights_.reset();
  if (!lights_) {
    window_.ShowMessageBox(texts::kCannotCreateLights, texts::kErrorCaption);
    return false;
  }
  lights_->AddLight(Vertex3D{10000.0f, -1000.0f, 10000.0f}, ColorRGB{127, 127, 127});

  // The context holds plain pointers into this viewer, and the manager and lights are new after
  // each start, so they are set again here. The progress callback captures this, which stays valid
  // because the viewer cannot be copied.
  loadContext_.files = &files_;
  loadContext_.memoryManager = memoryManager_.get();
  loadContext_.lights = lights_.get();
  loadContext_.pixelFormat = display_.PixelFormatCode();
  loadContext_.window = &window_;
  loadContext_.debugOut = &debugOut_;
  loadContext_.modelMessages = options_.modelMessages;
  loadContext_.progress = [this](std::string_view path, std::size_t done, std::size_t total) {
    return LoadProgress(path, done, total);
  };
  return true;
}

bool Viewer::OpenScene(const std::string& path) {
  if (Busy()) return false;
  DestroyScene();
  abandonLoad_ = false;
  if (!display_.IsStarted() || !memoryManager_ || !lights_) return false;
  // Busy() is true from here until the return, so a message box or an event handled during the
  // load cannot open, close or draw a scene that is half made.
  FlagScope opening(opening_);

  // The load callback reads the context when an object is loaded, by then filled for this file.
  SceneMessageBoxes boxes(window_);
  if (!ReadSceneConfig(files_, path, boxes, settings_, scene::SceneObjectLoader(loadContext_),
                       scene_) ||
      !scene_) {
    // A file without "objectstotal" makes no scene manager: there would be nothing to draw.
    DestroyScene();
    return false;
  }
  FillSceneLoadContext(settings_, path, loadContext_);

  projector_ = MakeMainProjector(settings_.UserInitRotateBias, Vertex3D{0, 0, 0});
  if (!projector_) {
    window_.ShowMessageBox(texts::kCannotInitProjector, texts::kErrorCaption);
    DestroyScene();
    return false;
  }
  sceneOpen_ = true;
  return true;
}

std::unique_ptr<render::Projector> Viewer::MakeMainProjector(float heading,
                                                             const Vertex3D& position) {
  const int halfW = display_.FrameWidth() / 2;
  const int halfH = display_.FrameHeight() / 2;
  const int sx = halfW - 1;
  const int sy = halfH - 1;
  std::unique_ptr<render::Projector> projector =
      TryMakeUnique<render::Projector>(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0},
                                       Vertex3D{0, 0, 0}, kNear, sx, sy, halfW, halfH);
  if (!projector) return nullptr;
  const double halfAngle = UsableFieldOfView(settings_.FullScreenViewDeg) / 2.0 * 3.14159 / 180.0;
  // Chosen so that the edge of the view at the near distance lands sx pixels from the centre. For
  // a frame 480 pixels wide and 26 degrees, sx is 239 and tan(13 degrees) about 0.2309, giving c
  // of about 103.5. The same scale serves both axes, so the vertical angle follows from the
  // frame's height.
  const auto c = static_cast<float>(sx / (std::tan(halfAngle) * kNear));
  projector->SetViewScale(c, c);
  projector->Yaw(heading);
  projector->SetPosition(position);
  return projector;
}

bool Viewer::ResetView() {
  if (!sceneOpen_ || Busy() || !projector_) return false;
  // The replacement is built first, so when memory is short the present view stays in use.
  std::unique_ptr<render::Projector> fresh =
      MakeMainProjector(settings_.UserInitRotateBias, Vertex3D{0, 0, 0});
  if (!fresh) return false;
  // The scene holds the projector only while a frame is drawn, which is not now.
  projector_ = std::move(fresh);
  return true;
}

bool Viewer::LevelView() {
  if (!sceneOpen_ || Busy() || !projector_) return false;
  Vector3D right, up, forward;
  projector_->GetAxes(right, up, forward);
  Vertex3D position;
  projector_->GetPosition(position);
  // Only the heading and the position are carried over. The new projector begins at the start
  // axes, so pitch and roll vanish without being undone one by one.
  std::unique_ptr<render::Projector> fresh = MakeMainProjector(HeadingOf(up, forward), position);
  if (!fresh) return false;
  projector_ = std::move(fresh);
  return true;
}

// Answering false tells the reader to stop. A report with done at 0 restarts the clock, so each
// model has its own delay. With the default 500 ms delay and 40 ms period, a report at 520 ms
// shows the progress, one at 540 ms is passed over and one at 565 ms updates it.
bool Viewer::LoadProgress(std::string_view path, std::size_t done, std::size_t size) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point now = Clock::now();
  if (done == 0 || !loadStarted_) {
    loadStarted_ = now;
    progressShown_ = false;
  }
  const bool finished = done >= size;
  if (!abandonLoad_ && !finished && now - *loadStarted_ >= options_.progressDelay &&
      (!progressShown_ || now - lastPump_ >= options_.progressPeriod)) {
    if (!progressShown_) ShowSplashOnPrimary();
    progressShown_ = true;
    window_.ShowProgress(std::string(path), done, size);
    lastPump_ = now;
    // A close arriving here sets abandonLoad_ through the window procedure.
    window_.ProcessPendingEvents();
  }
  // abandonLoad_ is read again because the events handled just above may have set it. Clearing
  // loadStarted_ lets the next model begin its own delay even if its first report is not at 0.
  if (finished || abandonLoad_) {
    if (progressShown_) window_.HideProgress();
    progressShown_ = false;
    loadStarted_.reset();
  }
  return !abandonLoad_;
}

void Viewer::CloseScene() {
  if (Busy()) return;
  DestroyScene();
}

void Viewer::DestroyScene() {
  // Lowered first, so Scene() and MainProjector() answer null while the objects are being
  // destroyed.
  sceneOpen_ = false;
  currentRecord_ = 0;
  // The scene's stores hold blocks of the memory manager and refer to the lights; the projector
  // is only referred to by the scene's view, which goes with it.
  scene_.reset();
  projector_.reset();
}

// A refused call also overwrites lastOutcome_, but when it came from inside a running frame, the
// outer call stores its own result afterwards.
FrameOutcome Viewer::DrawFrame(bool still) {
  if (!sceneOpen_ || Busy() || !scene_ || !projector_ || !display_.IsStarted())
    return lastOutcome_ = FrameOutcome::kNotDrawn;
  lastOutcome_ = DrawSceneFrame(still);
  return lastOutcome_;
}

FrameOutcome Viewer::DrawSceneFrame(bool still) {
  FlagScope busy(frameBusy_);
  frame_.stillFrame = still;

  platform::Surface* primary = display_.PrimarySurface();
  platform::Surface* back = display_.BackSurface();
  if (primary->IsLost()) primary->Restore();
  if (back->IsLost()) back->Restore();
  // Drawn in bands, a frame that covers the whole back surface is cleared band by band by the
  // threads that draw it, rather than all at once here before they start.
  const bool clearInBands = bands_ != nullptr && bands_->Threads() > 1 &&
                            display_.FrameWidth() == back->Width() &&
                            display_.FrameHeight() == back->Height();
  if (!clearInBands) back->Fill(0);

  Transform3D outer;
  outer.Reset();
  scene::SceneManager& scene = *scene_;
  render::Projector& projector = *projector_;
  scene.SetView(projector, outer);
  // The totals must come before BeginFrame, which sizes its buffers from them. This call may load
  // an object, so the current record is read after it.
  const ItemTotals totals = scene.GetTotals();
  currentRecord_ = scene.CurrentIndex();

  FrameOutcome outcome = FrameOutcome::kPresented;
  if (!projector.BeginFrame(Count(totals.items), Count(totals.vertices),
                            Count(totals.verticesPerItem), totals.colorBytesPerItem)) {
    outcome = FrameOutcome::kNoFrameBuffers;
    // The fill at the top was left to the bands, which will not run now.
    if (clearInBands) back->Fill(0);
  } else {
    scene.Draw(projector, outer);
    bool locked = false;
    // Each try restores a lost surface again, since it can be lost between the restore above and
    // the lock.
    for (int attempt = 0; attempt < kLockAttempts && !locked; ++attempt) {
      if (back->IsLost()) back->Restore();
      locked = display_.LockFrame(&frame_);
    }
    bool cleared = !clearInBands;
    if (locked) {
      projector.SetFrameTarget(frame_);
      // The bands may do the clearing only if the locked frame is drawable and as large as the
      // whole surface; otherwise cleared stays false and the surface is filled after the unlock.
      const bool clearFrame = clearInBands && render::FrameDrawable(frame_) &&
                              frame_.width == back->Width() && frame_.height == back->Height();
      projector.RenderPolygons(render::SortMode::VisibleMean, bands_.get(), clearFrame);
      cleared = cleared || clearFrame;
      display_.UnlockFrame(&frame_);
    } else {
      outcome = FrameOutcome::kLockFailed;
    }
    // A frame the projector could not draw into is cleared as the surface, nothing drawn on it.
    if (!cleared) back->Fill(0);
    // No address of the back surface may outlive its lock.
    projector.SetFrameTarget(frame_);
    projector.EndFrame();
    if (locked && !primary->CopyFrom(*back)) outcome = FrameOutcome::kPresentFailed;
  }
  // Pairs with SetView and ends the scene's reference to the projector, which is what lets
  // ResetView and LevelView replace it between frames.
  scene.ClearView();
  debugOut_.EndFrame();
  return outcome;
}

FrameOutcome Viewer::TimerTick() {
  if (!sceneOpen_) return FrameOutcome::kNotDrawn;
  const platform::Point cursor = window_.CursorPosition();
  FrameOutcome outcome = FrameOutcome::kNotDrawn;
  // If the cursor moves from A to B between ticks, the next tick only records B, and the one after
  // it draws if the cursor still rests at B. The position is recorded even when DrawFrame refuses.
  if (cursor == lastTimerCursor_) outcome = DrawFrame(true);
  lastTimerCursor_ = cursor;
  return outcome;
}

bool Viewer::IdleStep() {
  if (!sceneOpen_ || Busy() || currentRecord_ == 0 || !scene_) return false;
  imaging::JpegPixmapStore* store = scene_->TextureStoreOf(currentRecord_);
  // A non-zero answer means an image was brought back, so the caller should ask again; 0 ends the
  // background work for now.
  return store != nullptr && store->SwapInOne() != 0;
}

void Viewer::ShowSplash() {
  if (!display_.IsStarted()) return;
  platform::Surface* back = display_.BackSurface();
  back->Restore();
  const int width = display_.FrameWidth();
  const int height = display_.FrameHeight();
  if (!splashFrame_ || splashWidth_ != width || splashHeight_ != height) {
    // Without a picture the window shows black rather than stale pixels.
    if (!MakeSplashFrame(width, height)) back->Fill(0);
  }
  display::FrameTarget target;
  if (splashFrame_ && display_.LockFrame(&target)) {
    for (int y = 0; y < target.height; ++y) {
      std::uint16_t* to = target.RowAddress(0, y);
      const std::uint16_t* from = splashFrame_.get() + std::size_t(y) * splashWidth_;
      std::copy(from, from + std::min(target.width, splashWidth_), to);
    }
    display_.UnlockFrame(&target);
  }
  display_.PrimarySurface()->CopyFrom(*back);
}

void Viewer::ShowSplashOnPrimary() {
  if (!display_.IsStarted()) return;
  const int width = display_.FrameWidth();
  const int height = display_.FrameHeight();
  if (!splashFrame_ || splashWidth_ != width || splashHeight_ != height) {
    // Without a picture the window keeps what it shows, unlike ShowSplash, which blackens the back
    // surface.
    if (!MakeSplashFrame(width, height)) return;
  }
  // Straight to the window: the back surface holds the frame being drawn.
  display_.PrimarySurface()->PutBitmap16(0, 0, splashFrame_.get(), width, height);
}

bool Viewer::MakeSplashFrame(int width, int height) {
  // Dropped first, so after any failure splashFrame_ is null and the callers' tests of it hold.
  // The stored size changes only on success.
  splashFrame_.reset();
  RgbPicture picture;
  const std::string file = options_.splashFolder.empty()
                               ? kSplashFileName
                               : options_.splashFolder + "/" + kSplashFileName;
  std::string why;
  // A missing or refused file is no error for the user: the reason in why is dropped and the
  // built-in picture takes its place.
  if (!ReadBmpFile(file, &picture, &why)) picture = BuiltInSplash(width, height);
  if (picture.Empty()) return false;
  const display::SurfaceLayout layout = display_.Layout();
  splashFrame_ = TryMakeUniqueArray<std::uint16_t>(std::size_t(width) * std::size_t(height));
  if (!splashFrame_) return false;
  // Stretched over the whole frame, nearest pixel.
  for (int y = 0; y < height; ++y) {
    // Since y is below height, py stays below picture.height. For a picture 480 rows high in a
    // frame of 360, row 359 gives 359 * 480 / 360 = 478 after truncation. The 64-bit product
    // cannot overflow.
    const int py = static_cast<int>(std::int64_t{y} * picture.height / height);
    std::uint16_t* row = splashFrame_.get() + std::size_t(y) * width;
    for (int x = 0; x < width; ++x) {
      const int px = static_cast<int>(std::int64_t{x} * picture.width / width);
      row[x] = Pack(picture.Pixel(px, py), layout);
    }
  }
  splashWidth_ = width;
  splashHeight_ = height;
  return true;
}

void Viewer::ShutDownViewer() {
  // The scene goes before the lights and the memory manager because its stores use both. The
  // context's pointers to those two are then cleared so that none dangles until the next start;
  // the resets make a second call harmless.
  if (Busy()) return;
  DestroyScene();
  display_.ReleaseDisplay();
  lights_.reset();
  memoryManager_.reset();
  loadContext_.memoryManager = nullptr;
  loadContext_.lights = nullptr;
  splashFrame_.reset();
  debugOut_.SwitchOff();
}

void Viewer::UpdateClientScreenRect() {
  clientScreenRect_ = window_.ClientScreenRect();
}

}  // namespace gyrovue::app
