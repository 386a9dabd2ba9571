// Frames of the sample scene drawn in bands on several threads are the frames one thread draws,
// pixel for pixel: at every frame size, in several views, moving and still, and under a texture
// budget too small to hold all of one frame's textures at once, where the frame is drawn on one
// thread after all.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "../support/sample_scene.h"
#include "app/viewer.h"
#include "models/model_messages.h"
#include "platform/headless/headless_window.h"
#include "platform/surface.h"
#include "render/projector.h"

namespace gyrovue {
namespace {

using app::FrameOutcome;
using app::Viewer;
using app::ViewerOptions;
using platform::SizeChoice;
using platform::headless::HeadlessWindow;

// The back surface as the frame cycle left it, every pixel of every row.
std::vector<std::uint16_t> BackPixels(Viewer& viewer) {
  const display::Display& display = viewer.GetDisplay();
  int pitch = 0;
  const std::uint16_t* pixels =
      platform::SurfaceAccess::Pixels(*viewer.GetDisplay().BackSurface(), &pitch);
  std::vector<std::uint16_t> frame;
  if (pixels == nullptr) return frame;
  for (int y = 0; y < display.FrameHeight(); ++y)
    frame.insert(frame.end(), pixels + static_cast<std::ptrdiff_t>(y) * pitch,
                 pixels + static_cast<std::ptrdiff_t>(y) * pitch + display.FrameWidth());
  return frame;
}

// One step of a walk through the sample scene: a move, then a frame.
struct Step {
  float forward = 0;  // units along the view
  float yaw = 0;      // degrees
  float pitch = 0;    // degrees
  bool still = false;
};

// The hall from the entrance, turned towards the walls and the floor, into the gallery (the
// second place) and round it; still frames among them, where runs inside a texture are filtered.
const std::vector<Step> kWalk = {
    {0, 0, 0, false}, {0, 0, 0, true},      {0, 25, 0, false},  {0, -50, -20, false},
    {0, 0, 0, true},  {300, 25, 20, false}, {350, 0, 0, false}, {0, 90, 0, false},
    {0, 0, 0, true},  {0, 120, -10, false}, {0, 0, 0, true},    {150, 45, 30, false},
};

// A viewer on the sample scene, drawing with `threads` threads in `bytes` of texture memory.
class SceneViewer {
 public:
  SceneViewer(int threads, SizeChoice size, std::uint64_t bytes = app::kDefaultTextureMemoryBytes)
      : viewer_(window_, Options(threads, bytes)) {
    started_ = viewer_.StartViewer(size) &&
               viewer_.OpenScene(test_support::GalleryFolder() + "/gallery.cfg");
  }

  bool Started() const { return started_; }
  Viewer& Get() { return viewer_; }

  // The frame after the step; empty when none was presented.
  std::vector<std::uint16_t> Frame(const Step& step) {
    render::Projector& projector = *viewer_.MainProjector();
    projector.Yaw(step.yaw);
    projector.Pitch(step.pitch);
    const float along[3] = {0, 0, step.forward};
    projector.MoveAlongAxes(along);
    if (viewer_.DrawFrame(step.still) != FrameOutcome::kPresented) return {};
    return BackPixels(viewer_);
  }

  bool LastFrameInBands() { return viewer_.MainProjector()->LastFrameInBands(); }
  const std::string& Messages() const { return messages_.text; }

 private:
  ViewerOptions Options(int threads, std::uint64_t bytes) {
    ViewerOptions options;
    options.modelMessages = &messages_;
    options.drawThreads = threads;
    options.textureMemoryBytes = bytes;
    return options;
  }

  HeadlessWindow window_;
  models::StringSink messages_;
  Viewer viewer_;
  bool started_ = false;
};

struct Size {
  SizeChoice choice;
  const char* name;
};

constexpr Size kSizes[] = {{SizeChoice::kSmall, "320x240"},
                           {SizeChoice::kMedium, "480x360"},
                           {SizeChoice::kLarge, "640x480"}};

TEST(ThreadedFrames, EveryThreadCountDrawsTheFramesOfOneThreadAtEverySize) {
  for (const Size& size : kSizes) {
    SceneViewer one(1, size.choice);
    ASSERT_TRUE(one.Started()) << size.name;
    EXPECT_EQ(one.Get().DrawThreads(), 1);
    std::vector<std::vector<std::uint16_t>> expected;
    for (const Step& step : kWalk) {
      expected.push_back(one.Frame(step));
      ASSERT_FALSE(expected.back().empty()) << size.name;
      EXPECT_FALSE(one.LastFrameInBands());
    }
    // Every step shows something new, the still frames included.
    EXPECT_EQ(std::set(expected.begin(), expected.end()).size(), expected.size()) << size.name;
    for (const int threads : {2, 3, 8}) {
      SceneViewer many(threads, size.choice);
      ASSERT_TRUE(many.Started());
      EXPECT_EQ(many.Get().DrawThreads(), threads);
      for (std::size_t i = 0; i < kWalk.size(); ++i) {
        const std::vector<std::uint16_t> frame = many.Frame(kWalk[i]);
        EXPECT_TRUE(many.LastFrameInBands()) << size.name << " frame " << i;
        EXPECT_TRUE(frame == expected[i])
            << size.name << ", " << threads << " threads: frame " << i << " differs";
      }
      EXPECT_EQ(many.Messages(), one.Messages());
    }
  }
}

TEST(ThreadedFrames, AFrameWhoseTexturesDoNotFitTogetherIsDrawnOnOneThreadAsBefore) {
  // Room for every texture of the start view one at a time, not for all of them at once.
  constexpr std::uint64_t kTight = 192 << 10;
  SceneViewer reference(1, SizeChoice::kMedium);
  SceneViewer one(1, SizeChoice::kMedium, kTight);
  SceneViewer many(8, SizeChoice::kMedium, kTight);
  ASSERT_TRUE(reference.Started() && one.Started() && many.Started());
  bool fellBack = false, inBands = false;
  for (std::size_t i = 0; i < kWalk.size(); ++i) {
    const std::vector<std::uint16_t> expected = reference.Frame(kWalk[i]);
    const std::vector<std::uint16_t> alone = one.Frame(kWalk[i]);
    const std::vector<std::uint16_t> frame = many.Frame(kWalk[i]);
    ASSERT_FALSE(expected.empty());
    fellBack = fellBack || !many.LastFrameInBands();
    inBands = inBands || many.LastFrameInBands();
    // Nothing is left out for want of memory: each texture is held on its own.
    EXPECT_TRUE(alone == expected) << "frame " << i;
    EXPECT_TRUE(frame == expected) << "frame " << i;
  }
  // The walk meets frames of both kinds.
  EXPECT_TRUE(fellBack);
  EXPECT_TRUE(inBands);
  EXPECT_EQ(many.Messages(), one.Messages());
}

}  // namespace
}  // namespace gyrovue
