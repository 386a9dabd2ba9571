// The viewer end to end on the headless backend: start-up, opening scenes, the frame cycle with
// its failure paths, the timer's still frames, the idle step and the start picture.
#include "app/viewer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "../support/golden_picture.h"
#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "models/model_messages.h"
#include "platform/headless/headless_window.h"
#include "platform/png_writer.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue {

using app::FrameOutcome;
using app::kSplashFileName;
using app::Viewer;
using app::ViewerOptions;
using platform::SizeChoice;

using scene::SceneManager;

using render::Projector;

namespace {

namespace fs = std::filesystem;
using platform::headless::HeadlessWindow;

std::string GalleryScene() {
  return test_support::GalleryFolder() + "/gallery.cfg";
}

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  bool operator==(const Picture&) const = default;
};

// What the window shows, unpacked the way the display unpacks its pixels.
Picture Shown(const HeadlessWindow& window) {
  Picture p;
  const std::string path =
      (fs::temp_directory_path() / ("gyrovue-shown-" + std::to_string(::getpid()) + ".png"))
          .string();
  std::string error;
  EXPECT_TRUE(window.SavePrimaryPng(path, &error)) << error;
  EXPECT_TRUE(platform::ReadPngRgb8(path, &p.width, &p.height, &p.rgb, &error)) << error;
  fs::remove(path);
  return p;
}

// Compares what the window shows with tests/data/app/<name>; GYROVUE_REGENERATE_GOLDENS=1
// (scripts/regenerate-goldens) rewrites the file instead.
void ExpectGolden(const HeadlessWindow& window, const std::string& name) {
  const std::string path = std::string(GYROVUE_TEST_DATA) + "/app/" + name;
  if (test_support::RegeneratingGoldens()) {
    std::string error;
    ASSERT_TRUE(window.SavePrimaryPng(path, &error)) << error;
    return;
  }
  const Picture shown = Shown(window);
  test_support::ExpectSameAsGolden(path, shown.width, shown.height, shown.rgb, name);
}

// Black as the display unpacks it: the dropped low bits come back as ones.
bool AllBlack(const Picture& p) {
  for (std::size_t i = 0; i < p.rgb.size(); i += 3) {
    if (p.rgb[i] != 7 || p.rgb[i + 1] != 3 || p.rgb[i + 2] != 7) return false;
  }
  return !p.rgb.empty();
}

void Forward(Projector& projector, int steps) {
  const float step[3] = {0, 0, 10};
  for (int k = 0; k < steps; ++k)
    projector.MoveAlongAxes(step);
}

class ViewerTest : public ::testing::Test {
 protected:
  ViewerTest() {
    // One wall ahead of the start, in a place of its own.
    fs::copy_file(test_support::GalleryFolder() + "/stone.pcx", folder_.File("pic.pcx"));
    folder_.Write("wall.mdl",
                  "texture pic.pcx object Pic 10 20 100 50\n"
                  "texturerectangle 200 200 200 100 100 100\n"
                  "  -150 0 100 0 -1 0 0 0\n"
                  "  -150 0 -100 0 -1 0 0 63\n"
                  "  150 0 -100 0 -1 0 63 63\n"
                  "  150 0 100 0 -1 0 63 0\n");
    folder_.Write("wall.cfg", "objectstotal 2\nobjectwallstotal 4\nobject wall.mdl 0 200 0\n");
  }

  ViewerOptions Options() {
    ViewerOptions options;
    options.modelMessages = &messages_;
    // No start picture of the user's from the working directory.
    options.splashFolder = folder_.Path();
    return options;
  }

  HeadlessWindow window_;
  models::StringSink messages_;
  test_support::TempDir folder_;
};

TEST_F(ViewerTest, TheSampleSceneDrawsItsStartViewAMovedViewAndAStillFrame) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  ASSERT_TRUE(viewer.OpenScene(GalleryScene()));
  ASSERT_TRUE(viewer.SceneOpen());

  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_EQ(viewer.CurrentRecord(), 1u);
  ExpectGolden(window_, "gallery_start.png");
  const Picture moving = Shown(window_);

  {
    // The neon sign flashes from one frame to the next, so the still frame is compared as the
    // first frame of a viewer of its own.
    HeadlessWindow stillWindow;
    Viewer still(stillWindow, Options());
    ASSERT_TRUE(still.StartViewer(SizeChoice::kSmall));
    ASSERT_TRUE(still.OpenScene(GalleryScene()));
    EXPECT_EQ(still.DrawFrame(true), FrameOutcome::kPresented);
    EXPECT_TRUE(still.StillFrame());
    ExpectGolden(stillWindow, "gallery_start_still.png");
    // Only runs inside a texture are filtered; the pictures on the walls are.
    EXPECT_NE(Shown(stillWindow), moving);
  }

  // 650 units down the hall: into the gallery, the second place. Only one place is loaded at a
  // time, so the entrance has gone.
  Forward(*viewer.MainProjector(), 65);
  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_EQ(viewer.CurrentRecord(), 2u);
  EXPECT_FALSE(viewer.Scene()->IsLoaded(1));
  EXPECT_TRUE(viewer.Scene()->IsLoaded(2));
  ExpectGolden(window_, "gallery_place2.png");

  EXPECT_EQ(messages_.text, "");
  EXPECT_TRUE(window_.MessageBoxes().empty());
}

TEST_F(ViewerTest, TheProjectorFollowsTheFrameSizeAndAFieldOfViewThatMakesSense) {
  folder_.Write("wide.cfg", "fullscreenviewdeg 0\nobjectstotal 1\nobject wall.mdl 0 200 0\n");
  folder_.Write("yawed.cfg", "userinitrotatebias 90\nobjectstotal 1\nobject wall.mdl 0 200 0\n");
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kMedium));
  ASSERT_TRUE(viewer.OpenScene(folder_.File("wall.cfg")));
  Projector* p = viewer.MainProjector();
  EXPECT_EQ(p->GetScaleX(), 239);
  EXPECT_EQ(p->GetScaleY(), 179);
  EXPECT_EQ(p->GetCentreX(), 240);
  EXPECT_EQ(p->GetCentreY(), 180);
  Vertex3D at26{50, 200, 30};
  p->ProjectPoint(at26, nullptr);

  // A field of view of 0 would make no view at all; the start value of 26 degrees is used.
  ASSERT_TRUE(viewer.OpenScene(folder_.File("wide.cfg")));
  Vertex3D at0{50, 200, 30};
  viewer.MainProjector()->ProjectPoint(at0, nullptr);
  EXPECT_EQ(at0.x, at26.x);
  EXPECT_EQ(at0.y, at26.y);

  ASSERT_TRUE(viewer.OpenScene(folder_.File("yawed.cfg")));
  Vector3D right, up, forward;
  viewer.MainProjector()->GetAxes(right, up, forward);
  EXPECT_NEAR(forward.x, -1, 1e-5);
  EXPECT_NEAR(forward.y, 0, 1e-5);
}

TEST_F(ViewerTest, AFailedBeginFrameLeavesThePreviousPictureShown) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  ASSERT_TRUE(viewer.OpenScene(GalleryScene()));
  ASSERT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  const Picture before = Shown(window_);
  ASSERT_FALSE(AllBlack(before));

  viewer.MainProjector()->Yaw(30);
  {
    AllocationFaultScope fault(1, true);
    EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kNoFrameBuffers);
  }
  EXPECT_EQ(Shown(window_), before);
  // The back surface was cleared, and nothing was drawn into it.
  const auto back = window_.Back();
  ASSERT_NE(back, nullptr);
  bool cleared = true;
  for (int y = 0; y < back->height && cleared; ++y) {
    for (int x = 0; x < back->width && cleared; ++x)
      cleared = back->At(x, y) == 0;
  }
  EXPECT_TRUE(cleared);
  EXPECT_FALSE(viewer.FrameBusy());

  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_NE(Shown(window_), before);
}

TEST_F(ViewerTest, ABackSurfaceThatCannotBeLockedSkipsTheFrame) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  ASSERT_TRUE(viewer.OpenScene(GalleryScene()));
  ASSERT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  const Picture before = Shown(window_);

  viewer.MainProjector()->Yaw(30);
  window_.Back()->locked = true;
  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kLockFailed);
  EXPECT_EQ(Shown(window_), before);
  EXPECT_EQ(viewer.MainProjector()->CurrentFrameTarget().address, nullptr);
  window_.Back()->locked = false;

  // A lost back surface is restored before it is cleared.
  window_.Back()->lost = true;
  window_.Primary()->lost = true;
  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_NE(Shown(window_), before);
}

TEST_F(ViewerTest, AFailedOpeningLeavesNothingHalfMade) {
  folder_.Write("empty.cfg", "// nothing but a comment\n");
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));

  auto expectNoScene = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_FALSE(viewer.SceneOpen());
    EXPECT_EQ(viewer.Scene(), nullptr);
    EXPECT_EQ(viewer.MainProjector(), nullptr);
    EXPECT_EQ(viewer.CurrentRecord(), 0u);
    EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kNotDrawn);
    EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kNotDrawn);
    EXPECT_FALSE(viewer.IdleStep());
  };
  EXPECT_FALSE(viewer.OpenScene(folder_.File("absent.cfg")));
  expectNoScene("a file that is not there");
  // Comments only: no scene manager is made, so there is nothing to show.
  EXPECT_FALSE(viewer.OpenScene(folder_.File("empty.cfg")));
  expectNoScene("a file without objects");

  // Every allocation of an opening may fail; each failure leaves no scene behind.
  // Every allocation of an opening may fail; each failure that fails the opening leaves no scene
  // behind (a record that cannot be registered only loses that object).
  bool projectorFailed = false;
  bool sweptAll = false;
  for (int k = 1; k < 1000 && !sweptAll; ++k) {
    bool opened = false;
    {
      AllocationFaultScope fault(k);
      opened = viewer.OpenScene(folder_.File("wall.cfg"));
      sweptAll = fault.Attempts() < k;
    }
    if (opened) {
      EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
      viewer.CloseScene();
      continue;
    }
    expectNoScene("an allocation failed");
    for (const auto& box : window_.MessageBoxes())
      projectorFailed = projectorFailed || box.text == "Error Initializing Main Projector.\n";
  }
  EXPECT_TRUE(sweptAll);
  EXPECT_TRUE(projectorFailed);
}

TEST_F(ViewerTest, MessageBoxesInsideAFrameCannotStartAnotherOrReplaceTheScene) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  ASSERT_TRUE(viewer.OpenScene(folder_.File("wall.cfg")));
  SceneManager* scene = viewer.Scene();
  int nested = 0;
  window_.SetWhileModal([&] {
    ++nested;
    EXPECT_TRUE(viewer.Busy());
    EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kNotDrawn);
    EXPECT_FALSE(viewer.OpenScene(folder_.File("wall.cfg")));
    viewer.CloseScene();
    viewer.ShutDownViewer();
    EXPECT_FALSE(viewer.StartViewer(SizeChoice::kLarge));
  });
  {
    // The wall's texture store is the first allocation of the frame: its failure is shown.
    AllocationFaultScope fault(1);
    EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  }
  EXPECT_EQ(nested, 1);
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0].text, "Error Generate Pixmap Table.\n");
  EXPECT_TRUE(viewer.SceneOpen());
  EXPECT_EQ(viewer.Scene(), scene);
  EXPECT_FALSE(viewer.Busy());
  EXPECT_EQ(viewer.CurrentRecord(), 0u);
  EXPECT_FALSE(scene->IsRegistered(1));
  EXPECT_TRUE(AllBlack(Shown(window_)));
}

TEST_F(ViewerTest, TimerTicksWithARestingCursorDrawStillFrames) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kNotDrawn) << "no scene";
  ASSERT_TRUE(viewer.OpenScene(folder_.File("wall.cfg")));

  window_.SetCursorPosition({100, 80});
  EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kNotDrawn);
  EXPECT_EQ(viewer.LastTimerCursor(), (platform::Point{100, 80}));
  EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kPresented);
  EXPECT_TRUE(viewer.StillFrame());
  window_.SetCursorPosition({101, 80});
  EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kNotDrawn);
  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_FALSE(viewer.StillFrame());
  EXPECT_EQ(viewer.TimerTick(), FrameOutcome::kPresented);
  EXPECT_TRUE(viewer.StillFrame());
}

TEST_F(ViewerTest, TheIdleStepRestoresReleasedTexturesUntilNoneIsLeft) {
  ViewerOptions options = Options();
  // Less than the entrance's textures need: some are released while the frame is drawn.
  options.textureMemoryBytes = std::uint64_t{1} << 20;
  Viewer viewer(window_, options);
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  EXPECT_FALSE(viewer.IdleStep()) << "no scene";
  ASSERT_TRUE(viewer.OpenScene(GalleryScene()));
  EXPECT_FALSE(viewer.IdleStep()) << "nothing loaded yet";
  ASSERT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  int turns = 0;
  while (viewer.IdleStep() && turns < 10000)
    ++turns;
  EXPECT_LT(turns, 10000) << "the idle work must come to an end";
  EXPECT_LE(viewer.MemoryManager()->BytesInUse(), options.textureMemoryBytes);
}

TEST_F(ViewerTest, ClosingGoesBackToTheStartPicture) {
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  viewer.ShowSplash();
  ExpectGolden(window_, "splash.png");
  const Picture splash = Shown(window_);

  ASSERT_TRUE(viewer.OpenScene(folder_.File("wall.cfg")));
  ASSERT_EQ(viewer.DrawFrame(false), FrameOutcome::kPresented);
  EXPECT_EQ(viewer.CurrentRecord(), 1u);
  viewer.CloseScene();
  EXPECT_FALSE(viewer.SceneOpen());
  EXPECT_EQ(viewer.CurrentRecord(), 0u);
  EXPECT_EQ(viewer.DrawFrame(false), FrameOutcome::kNotDrawn);
  viewer.ShowSplash();
  EXPECT_EQ(Shown(window_), splash);
}

// A bitmap of 2 x 2 pixels, 24 bits, bottom-up: red and green below, blue and white above.
std::string TinyBmp() {
  std::string b = "BM";
  auto u32 = [&](std::uint32_t v) {
    for (int k = 0; k < 4; ++k)
      b.push_back(static_cast<char>(v >> (8 * k)));
  };
  auto u16 = [&](std::uint16_t v) {
    b.push_back(static_cast<char>(v));
    b.push_back(static_cast<char>(v >> 8));
  };
  u32(14 + 40 + 16);
  u32(0);
  u32(14 + 40);
  u32(40);
  u32(2);
  u32(2);
  u16(1);
  u16(24);
  for (int k = 0; k < 6; ++k)
    u32(0);
  const unsigned char rows[16] = {0, 0, 255, 0, 255, 0, 0, 0, 255, 0, 0, 255, 255, 255, 0, 0};
  b.append(reinterpret_cast<const char*>(rows), 16);
  return b;
}

TEST_F(ViewerTest, AStartPictureFileReplacesTheBuiltInOneOnlyWhenItReads) {
  folder_.Write(kSplashFileName, TinyBmp());
  {
    Viewer viewer(window_, Options());
    ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
    viewer.ShowSplash();
    const Picture shown = Shown(window_);
    ASSERT_EQ(shown.width, 320);
    auto at = [&](int x, int y) {
      const std::uint8_t* p = &shown.rgb[(static_cast<std::size_t>(y) * 320 + x) * 3];
      return std::vector<int>{p[0] >> 3, p[1] >> 2, p[2] >> 3};
    };
    EXPECT_EQ(at(10, 10), (std::vector<int>{0, 0, 31}));
    EXPECT_EQ(at(310, 10), (std::vector<int>{31, 63, 31}));
    EXPECT_EQ(at(10, 230), (std::vector<int>{31, 0, 0}));
    EXPECT_EQ(at(310, 230), (std::vector<int>{0, 63, 0}));
  }
  // Cut short, the file is not used.
  folder_.Write(kSplashFileName, TinyBmp().substr(0, 60));
  Viewer viewer(window_, Options());
  ASSERT_TRUE(viewer.StartViewer(SizeChoice::kSmall));
  viewer.ShowSplash();
  ExpectGolden(window_, "splash.png");
}

TEST_F(ViewerTest, StartUpFailuresAreReportedAndLeaveNothingUsable) {
  {
    window_.FailPrimarySurfaces(2);
    Viewer viewer(window_, Options());
    EXPECT_FALSE(viewer.StartViewer(SizeChoice::kMedium));
    ASSERT_EQ(window_.MessageBoxes().size(), 1u);
    EXPECT_EQ(window_.MessageBoxes()[0].text, "Cannot start screen.\n");
    EXPECT_EQ(window_.MessageBoxes()[0].caption, "ERROR");
    EXPECT_FALSE(viewer.OpenScene(folder_.File("wall.cfg")));
    viewer.ShowSplash();
  }
  // The surfaces come from the window; what the viewer allocates itself is swept here.
  const std::set<std::string> expected = {"Cannot even start convential memory manager.\n",
                                          "Cannot create Lights3D (may be out of memory).\n"};
  bool sweptAll = false;
  std::set<std::string> seen;
  for (int k = 1; k < 1000 && !sweptAll; ++k) {
    HeadlessWindow w;
    Viewer viewer(w, Options());
    bool started = false;
    {
      // From the k-th on, every allocation fails: retries and fallbacks fail too.
      AllocationFaultScope fault(k, true);
      started = viewer.StartViewer(SizeChoice::kMedium);
      sweptAll = fault.Attempts() < k;
    }
    if (started) continue;
    ASSERT_EQ(w.MessageBoxes().size(), 1u) << k;
    seen.insert(w.MessageBoxes()[0].text);
    EXPECT_FALSE(viewer.OpenScene(folder_.File("wall.cfg")));
  }
  EXPECT_TRUE(sweptAll);
  EXPECT_EQ(seen, expected);
}

}  // namespace
}  // namespace gyrovue
