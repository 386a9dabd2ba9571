#include "app/collision.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/sample_scene.h"
#include "app/main_window.h"
#include "app/viewer.h"
#include "app/window_procedure.h"
#include "platform/headless/headless_window.h"
#include "render/projector.h"

namespace gyrovue::app {
namespace {

using platform::CommandId;
using platform::Key;
using platform::Message;
using platform::MouseButtons;
using platform::Point;

// A 200 x 160 wall in the plane y = 100 whose front faces the start (-y).
std::vector<CollisionWall> WallAhead(bool twoSided = false) {
  CollisionWall wall;
  wall.corners = {{{-100, 100, -80}, {-100, 100, 80}, {100, 100, 80}, {100, 100, -80}}};
  wall.count = 4;
  wall.normal = {0, -1, 0};
  wall.offset = -100;
  wall.twoSided = twoSided;
  return {wall};
}

TEST(AllowedStepFraction, StopsAtTheMarginOverTheWallAndNowhereElse) {
  struct Case {
    const char* name;
    Vertex3D eye;
    Vector3D step;
    float allowed;
  };
  const Case cases[] = {
      {"head on, stops 15 short", {0, 0, 0}, {0, 100, 0}, 0.85f},
      {"a long step does not jump through", {0, 0, 0}, {0, 100000, 0}, 85.0f / 100000},
      {"short of the margin", {0, 0, 0}, {0, 50, 0}, 1.0f},
      {"away from it", {0, 0, 0}, {0, -100, 0}, 1.0f},
      {"along it", {0, 90, 0}, {50, 0, 0}, 1.0f},
      {"already within the margin, towards it", {0, 90, 0}, {0, 5, 0}, 0.0f},
      {"oblique, stops where it comes within the margin", {0, 0, 0}, {100, 100, 0}, 0.85f},
      {"beside the wall, past its edge", {130, 0, 0}, {0, 200, 0}, 1.0f},
      {"within the margin of its edge", {110, 0, 0}, {0, 200, 0}, 85.0f / 200},
      {"from beside into the middle", {200, 0, 0}, {-200, 200, 0}, 0.425f},
      {"pitched, over the top edge by more than the margin", {0, 0, 100}, {0, 200, 0}, 1.0f},
      {"from behind", {0, 200, 0}, {0, -200, 0}, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(AllowedStepFraction(WallAhead(), c.eye, c.eye, c.step, 15.0f), c.allowed, 1e-5f);
  }
  // A wall without normals stops a visitor from behind too.
  const Vertex3D behind{0, 200, 0};
  EXPECT_NEAR(AllowedStepFraction(WallAhead(true), behind, behind, {0, -200, 0}, 15.0f), 0.425f,
              1e-5f);
  EXPECT_EQ(AllowedStepFraction({}, {0, 0, 0}, {0, 0, 0}, {0, 1000, 0}, 15.0f), 1.0f);
  // Turned round 5 units before the wall, the eye is past its plane; backing up goes no further,
  // stepping away does.
  const Vertex3D eye{0, 105, 0};
  const Vertex3D position{0, 95, 0};
  EXPECT_EQ(AllowedStepFraction(WallAhead(), eye, position, {0, 10, 0}, 15.0f), 0.0f);
  EXPECT_EQ(AllowedStepFraction(WallAhead(), eye, position, {0, -10, 0}, 15.0f), 1.0f);
}

// The sample hall: x from -200 to 200, y from -100 to 1300, floor and ceiling at -80 and 80, a
// gate in the right wall between y 600 and 700 with an alcove behind it.
constexpr float kX0 = -200, kX1 = 200, kY0 = -100, kY1 = 1300, kFloor = -80, kCeiling = 80;

class GalleryWalkTest : public ::testing::Test {
 public:
  void SetUp() override {
    viewer_ = std::make_unique<Viewer>(window_);
    procedure_ = std::make_unique<WindowProcedure>(*viewer_, SiblingLookup{"", ""});
    ASSERT_TRUE(CreateMainWindow(*viewer_, *procedure_, nullptr));
    Deliver(Message::FilesDropped({test_support::GalleryFolder() + "/gallery.cfg"}));
    ASSERT_TRUE(viewer_->SceneOpen());
    Deliver(Message::Command(CommandId::kCollide));
    ASSERT_TRUE(procedure_->CollisionOn());
  }
  void TearDown() override { window_.SetHandler(nullptr); }

  void Deliver(Message m) {
    window_.Post(std::move(m));
    window_.PumpMessages();
  }
  void Keys(Key key, bool control, int times) {
    for (int i = 0; i < times; ++i) {
      Deliver(Message::KeyDown(key, control));
      ExpectInside();
    }
  }
  // A left drag from the middle by `dy` pixels up, held for `moves` reports.
  void Drive(int dy, int moves) {
    const MouseButtons left{true, false, false};
    Deliver(Message::MouseMove({240, 300}, left));
    for (int i = 0; i < moves; ++i) {
      Deliver(Message::MouseMove({240, 300 - dy}, left));
      ExpectInside();
    }
    Deliver(Message::MouseMove({240, 300 - dy}, MouseButtons{}));
  }
  Vertex3D Eye() {
    Vertex3D eye;
    viewer_->MainProjector()->GetEyePosition(eye);
    return eye;
  }
  // Steps leave the eye a margin of 15 before every wall, so the view's position, 10 ahead of
  // it, keeps at least 5; turns swing the eye about the position and never move that. Every
  // frame shows the hall.
  void ExpectInside() {
    Vertex3D at;
    viewer_->MainProjector()->GetPosition(at);
    constexpr float kLeft = 4.9f;
    EXPECT_GT(at.x, kX0 + kLeft);
    EXPECT_LT(at.x, kX1 - kLeft);
    EXPECT_GT(at.y, kY0 + kLeft);
    EXPECT_LT(at.y, kY1 - kLeft);
    EXPECT_GT(at.z, kFloor + kLeft);
    EXPECT_LT(at.z, kCeiling - kLeft);
    EXPECT_NE(viewer_->CurrentRecord(), 0u);
    EXPECT_EQ(viewer_->LastFrameOutcome(), FrameOutcome::kPresented);
  }

  platform::headless::HeadlessWindow window_;
  std::unique_ptr<Viewer> viewer_;
  std::unique_ptr<WindowProcedure> procedure_;
};

TEST_F(GalleryWalkTest, AVisitorWalksThroughEveryPlaceAndStaysInsideTheHall) {
  std::vector<std::uint32_t> places;
  for (int i = 0; i < 200; ++i) {
    Deliver(Message::KeyDown(Key::kUp, false));
    ExpectInside();
    if (places.empty() || places.back() != viewer_->CurrentRecord())
      places.push_back(viewer_->CurrentRecord());
  }
  EXPECT_EQ(places, (std::vector<std::uint32_t>{1, 2, 3}));
  EXPECT_NEAR(Eye().y, kY1 - kWallMarginInNears * 10, 0.5f) << "stopped by the far wall";
  // Turned round, back down the hall and into the wall behind the start.
  Keys(Key::kLeft, false, 60);
  Keys(Key::kUp, false, 200);
  EXPECT_NEAR(Eye().y, kY0 + 15, 0.5f);
  // Backwards into the far wall again: the eye leads there, not the window.
  Keys(Key::kDown, false, 200);
  EXPECT_NEAR(Eye().y, kY1 - 15, 0.5f);
}

TEST_F(GalleryWalkTest, LongObliqueAndPitchedStepsStopAtWallsCornersFloorAndGate) {
  struct Walk {
    const char* name;
    std::function<void(GalleryWalkTest&)> steps;
  };
  const Walk walks[] = {
      {"a long drag down the hall", [](GalleryWalkTest& t) { t.Drive(2000, 3); }},
      {"oblique into the right wall",
       [](GalleryWalkTest& t) {
         t.Keys(Key::kRight, false, 10);
         t.Keys(Key::kUp, false, 120);
       }},
      {"into the far left corner",
       [](GalleryWalkTest& t) {
         t.Keys(Key::kUp, false, 100);
         t.Keys(Key::kLeft, false, 12);
         t.Drive(300, 20);
       }},
      {"pitched down into the floor",
       [](GalleryWalkTest& t) {
         t.Keys(Key::kUp, true, 15);
         t.Keys(Key::kUp, false, 60);
       }},
      {"pitched up into the ceiling",
       [](GalleryWalkTest& t) {
         t.Keys(Key::kDown, true, 20);
         t.Drive(500, 5);
       }},
      {"at the gate",
       [](GalleryWalkTest& t) {
         t.Keys(Key::kUp, false, 65);
         t.Keys(Key::kRight, false, 30);
         t.Keys(Key::kUp, false, 40);
         t.Drive(1000, 4);
       }},
  };
  for (const Walk& walk : walks) {
    SCOPED_TRACE(walk.name);
    Deliver(Message::Command(CommandId::kHome));
    walk.steps(*this);
    ExpectInside();
  }
  // At the gate the eye stopped a margin before the right wall, short of the alcove.
  EXPECT_NEAR(Eye().x, kX1 - 15, 0.5f);
  EXPECT_GT(Eye().y, 600.0f);
  EXPECT_LT(Eye().y, 700.0f);
}

TEST_F(GalleryWalkTest, WithoutCollisionTheSameWalkGoesThroughTheFarWall) {
  Deliver(Message::Command(CommandId::kCollide));
  ASSERT_FALSE(procedure_->CollisionOn());
  for (int i = 0; i < 140; ++i)
    Deliver(Message::KeyDown(Key::kUp, false));
  EXPECT_GT(Eye().y, kY1);
}

}  // namespace
}  // namespace gyrovue::app
