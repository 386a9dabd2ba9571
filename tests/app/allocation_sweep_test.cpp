// Every allocation of a walk through the sample scene failed in turn: the viewer starts, opens the
// scene, draws two frames, walks into the next place and draws again, with the k-th allocation
// refused. Each run must end cleanly (the sanitizer build finds the leaks), every frame must be
// the fault-free one unless the failure visibly dropped a place, left a texture out or skipped
// a frame, and the same viewer, once the scene is closed, must open it again and draw exactly the
// fault-free frames: nothing of the failure may stay behind.
//
// GYROVUE_ALLOCATION_SWEEP=all fails every allocation; by default the first ones (starting up)
// and then an even spread of the rest, which keeps the test fast enough for every build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "app/viewer.h"
#include "foundation/allocation.h"
#include "imaging/list_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "platform/headless/headless_window.h"
#include "render/projector.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

using platform::SizeChoice;
using platform::headless::HeadlessWindow;

// What a failure may visibly do; a frame may differ from the fault-free one only after one of
// these was seen.
enum class Effect {
  kNone,
  kStartRefused,    // the viewer could not start (its message box)
  kOpenRefused,     // the scene could not be opened (its message box)
  kPlaceDropped,    // a place could not be loaded and was taken out of the scene
  kTextureLeftOut,  // a texture could not be had: its walls show their colours
  kFrameSkipped,    // a frame could not be drawn or presented
  // The failure struck while a frame was drawn (the frame's own tables, a mesh's transformed
  // corners): that frame lacks some of its walls, and the rest of that place's frames may show
  // a flashing texture out of step, until the next place is loaded.
  kFrameIncomplete,
};

const char* NameOf(Effect effect) {
  switch (effect) {
    case Effect::kNone:
      return "no visible effect";
    case Effect::kStartRefused:
      return "start refused";
    case Effect::kOpenRefused:
      return "open refused";
    case Effect::kPlaceDropped:
      return "place dropped";
    case Effect::kTextureLeftOut:
      return "texture left out";
    case Effect::kFrameSkipped:
      return "frame skipped";
    case Effect::kFrameIncomplete:
      return "frame incomplete";
  }
  return "?";
}

constexpr std::uint32_t kPlaces = 4;
constexpr int kStepsToTheGallery = 65;

struct Walk {
  std::vector<std::vector<std::uint16_t>> frames;
  std::vector<FrameOutcome> outcomes;
  // The effects seen by the time each frame was drawn.
  std::vector<std::vector<Effect>> effectsByFrame;
  std::vector<Effect> effects;
  // The first effect of the walk, which names its case.
  Effect first = Effect::kNone;
  // The place each frame showed, and the frame (from 0) while which the failure struck.
  std::vector<std::uint32_t> places;
  std::size_t struckInFrame = SIZE_MAX;
  std::vector<std::string> boxes;
};

std::vector<std::uint16_t> Shown(const HeadlessWindow& window) {
  const auto primary = window.Primary();
  if (!primary) return {};
  std::vector<std::uint16_t> pixels;
  for (int y = 0; y < primary->height; ++y)
    for (int x = 0; x < primary->width; ++x)
      pixels.push_back(primary->At(x, y));
  return pixels;
}

void Note(Walk& walk, Effect effect) {
  if (std::find(walk.effects.begin(), walk.effects.end(), effect) == walk.effects.end())
    walk.effects.push_back(effect);
  if (walk.first == Effect::kNone) walk.first = effect;
}

// A texture of the current place whose pixels could not be had when it was drawn.
bool TextureMissing(Viewer& viewer) {
  scene::SceneManager* scene = viewer.Scene();
  if (scene == nullptr || viewer.CurrentRecord() == 0) return false;
  const imaging::JpegPixmapStore* store = scene->TextureStoreOf(viewer.CurrentRecord());
  if (store == nullptr) return false;
  for (imaging::ImageId id = 1; id <= store->Capacity(); ++id) {
    const imaging::ImageRecord* record = store->Record(id);
    if (record != nullptr && !record->IsFree() && record->restoreFailedFrame != 0) return true;
  }
  return false;
}

class Walker {
 public:
  // `fault`, when given, is the fault of this walk.
  Walker(HeadlessWindow& window, Viewer& viewer, models::StringSink& lines,
         const AllocationFaultScope* fault = nullptr, std::int64_t failAt = 0)
      : window_(window), viewer_(viewer), lines_(lines), fault_(fault), failAt_(failAt) {}

  // Opens the sample scene (starting the viewer first unless it runs) and walks it.
  Walk Run(bool start) {
    Walk walk;
    if (start && !viewer_.StartViewer(SizeChoice::kSmall)) {
      Note(walk, Effect::kStartRefused);
    } else if (!viewer_.OpenScene(test_support::GalleryFolder() + "/gallery.cfg")) {
      Note(walk, Effect::kOpenRefused);
    } else {
      Draw(walk);
      Draw(walk);
      const float step[3] = {0, 0, 10};
      for (int k = 0; k < kStepsToTheGallery; ++k)
        viewer_.MainProjector()->MoveAlongAxes(step);
      Draw(walk);
    }
    for (const auto& box : window_.MessageBoxes())
      walk.boxes.push_back(box.text);
    return walk;
  }

 private:
  void Draw(Walk& walk) {
    const std::int64_t before = fault_ != nullptr ? fault_->Attempts() : 0;
    const FrameOutcome outcome = viewer_.DrawFrame(false);
    const std::int64_t after = fault_ != nullptr ? fault_->Attempts() : 0;
    walk.places.push_back(viewer_.CurrentRecord());
    if (fault_ != nullptr && failAt_ > before && failAt_ <= after)
      walk.struckInFrame = walk.frames.size();
    walk.outcomes.push_back(outcome);
    walk.frames.push_back(Shown(window_));
    if (outcome != FrameOutcome::kPresented) Note(walk, Effect::kFrameSkipped);
    scene::SceneManager* scene = viewer_.Scene();
    for (std::uint32_t i = 1; i <= kPlaces; ++i) {
      if (scene != nullptr && !scene->IsRegistered(i)) Note(walk, Effect::kPlaceDropped);
    }
    if (lines_.text.find(":ERROR:") != std::string::npos || TextureMissing(viewer_))
      Note(walk, Effect::kTextureLeftOut);
    walk.effectsByFrame.push_back(walk.effects);
  }

  HeadlessWindow& window_;
  Viewer& viewer_;
  models::StringSink& lines_;
  const AllocationFaultScope* fault_;
  std::int64_t failAt_;
};

class AllocationSweep : public ::testing::Test {
 protected:
  ViewerOptions Options() {
    ViewerOptions options;
    options.modelMessages = &lines_;
    options.splashFolder = folder_.Path();
    return options;
  }

  // The allocation numbers to fail, out of `total` in a fault-free walk.
  static std::vector<std::int64_t> Sweep(std::int64_t total) {
    const char* all = std::getenv("GYROVUE_ALLOCATION_SWEEP");
    const bool every = all != nullptr && std::string(all) == "all";
    constexpr std::int64_t kFirst = 40;
    constexpr std::int64_t kSpread = 160;
    const std::int64_t stride = every ? 1 : std::max<std::int64_t>(1, total / kSpread);
    std::vector<std::int64_t> ks;
    for (std::int64_t k = 1; k <= total; k += k < kFirst ? 1 : stride)
      ks.push_back(k);
    if (ks.back() != total) ks.push_back(total);
    return ks;
  }

  models::StringSink lines_;
  test_support::TempDir folder_;
};

TEST_F(AllocationSweep, EveryFailedAllocationIsSurvivedAndLeavesNothingBehind) {
  Walk reference;
  std::int64_t total = 0;
  {
    HeadlessWindow window;
    Viewer viewer(window, Options());
    Walker walker(window, viewer, lines_);
    AllocationFaultScope count(-1);
    reference = walker.Run(true);
    total = count.Attempts();
  }
  ASSERT_EQ(reference.frames.size(), 3u);
  ASSERT_TRUE(reference.effects.empty());
  ASSERT_TRUE(reference.boxes.empty());
  ASSERT_EQ(lines_.text, "");
  ASSERT_GT(total, 0);

  std::map<Effect, std::vector<std::int64_t>> byEffect;
  for (const std::int64_t k : Sweep(total)) {
    SCOPED_TRACE("allocation " + std::to_string(k) + " of " + std::to_string(total) + " fails");
    lines_.text.clear();
    HeadlessWindow window;
    Viewer viewer(window, Options());
    Walker walker(window, viewer, lines_);
    Walk faulted;
    {
      AllocationFaultScope fault(k);
      faulted = Walker(window, viewer, lines_, &fault, k).Run(true);
      ASSERT_GE(fault.Attempts(), k) << "the walk made fewer allocations than without a fault";
    }
    Effect effect = faulted.first;
    for (std::size_t f = 0; f < faulted.frames.size(); ++f) {
      if (faulted.frames[f] == reference.frames[f] || !faulted.effectsByFrame[f].empty()) continue;
      // Struck while this place was drawn, and nothing more to show for it.
      const std::size_t struck = faulted.struckInFrame;
      if (struck <= f && faulted.places[struck] == faulted.places[f]) {
        effect = Effect::kFrameIncomplete;
        continue;
      }
      ADD_FAILURE() << "frame " << f + 1 << " differs with nothing to show why";
    }
    byEffect[effect].push_back(k);

    // Closed and opened again without faults, the scene draws the fault-free frames.
    viewer.CloseScene();
    if (imaging::ListMemoryManager* memory = viewer.MemoryManager()) {
      EXPECT_EQ(memory->BytesInUse(), 0u);
      EXPECT_TRUE(memory->CheckConsistency());
    }
    lines_.text.clear();
    HeadlessWindow& same = window;
    const std::size_t boxesBefore = same.MessageBoxes().size();
    const Walk again = walker.Run(viewer.MemoryManager() == nullptr || !viewer.Lights());
    EXPECT_EQ(same.MessageBoxes().size(), boxesBefore);
    EXPECT_EQ(again.first, Effect::kNone) << NameOf(again.first);
    EXPECT_EQ(again.frames, reference.frames);
    EXPECT_EQ(lines_.text, "");
  }
  for (const auto& [effect, ks] : byEffect) {
    std::string list;
    for (const std::int64_t k : ks)
      list += " " + std::to_string(k);
    std::printf("%s:%s\n", NameOf(effect), list.c_str());
  }
}

}  // namespace
}  // namespace gyrovue::app
