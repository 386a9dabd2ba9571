/*
 * Drives the window procedure with messages and checks what the headless window, the viewer and
 * the camera show afterwards. The fixture writes scene files into a temporary folder and builds
 * window, viewer and procedure anew on each start, so a test can run a second program over the
 * same files. Most messages are posted and pumped until the queue is empty, which includes the
 * repaint they ask for; those that must arrive inside a message box or a load are sent straight
 * from callbacks of the window. Steering is checked against a second camera to which the expected
 * calls are applied by hand. Settings live in a store outside the fixture, so they outlast a
 * restart.
 */
#include "app/window_procedure.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "app/main_window.h"
#include "foundation/allocation.h"
#include "models/model_messages.h"
#include "platform/headless/headless_window.h"
#include "platform/settings_store.h"
#include "render/projector.h"
#include "room_fixture.h"
#include "scene/scene_manager.h"

namespace gyrovue {

using app::CreateMainWindow;
using app::kExitNormal;
using app::kExitStartFailed;
using app::kSiblingViewerName;
using app::SiblingLookup;
using app::Viewer;
using app::WindowProcedure;

using render::Camera3D;
using render::Projector;

namespace {

namespace fs = std::filesystem;
using platform::Key;
using platform::Message;
using platform::MouseButtons;
using platform::Point;
using platform::SizeChoice;
using platform::headless::HeadlessWindow;

constexpr MouseButtons kNone{};
constexpr MouseButtons kLeft{true, false, false};
constexpr MouseButtons kRight{false, true, false};

// The camera the procedure steers, and a second one the expected calls are applied to.
struct CameraPose {
  // The order of the fields matters: ExpectSamePose reads the struct as twelve floats in a row, 0
  // to 8 for the three axes and 9 to 11 for the position.
  Vector3D right, up, forward;
  Vertex3D position;
};

CameraPose PoseOf(Camera3D& camera) {
  CameraPose pose;
  camera.GetAxes(pose.right, pose.up, pose.forward);
  camera.GetPosition(pose.position);
  return pose;
}

// Walks both poses as flat arrays starting at right.x, so a failure names a component by number: 7
// is forward.y, 10 is position.y. The tolerance absorbs the rounding of repeated rotations and is
// the same for axes and position.
void ExpectSamePose(const CameraPose& a, const CameraPose& b) {
  const float* fa = &a.right.x;
  const float* fb = &b.right.x;
  // Stops the build when padding or a new field would make the loop below miss part of a pose or
  // read the wrong floats.
  static_assert(sizeof(CameraPose) == 12 * sizeof(float));
  for (int i = 0; i < 12; ++i)
    EXPECT_NEAR(fa[i], fb[i], 1e-4f) << "component " << i;
}

// Starts at the origin, looking along +y with +z up, the pose that Home is expected to restore.
// Because it turns with the same Camera3D code as the real camera, a comparison checks which calls
// the procedure made, with which amounts and in which order, and not the rotation arithmetic.
class ReferenceCamera : public Camera3D {
 public:
  ReferenceCamera()
      : Camera3D(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 10.0f,
                 1.0f, 1.0f) {}
  // The third amount is the one along the forward axis; the other two stay 0, so the camera
  // neither slides sideways nor rises.
  void Forward(float units) {
    const float amounts[3] = {0, 0, units};
    MoveAlongAxes(amounts);
  }
};

class WindowProcedureTest : public ::testing::Test {
 protected:
  // The folders and scene files come first because Start only builds the program. If writing them
  // fails, the assertion leaves before Start and the test body is not run; TearDown then finds
  // null pointers, which Stop accepts.
  void SetUp() override {
    fs::create_directories(dir_ / "bin");
    ASSERT_TRUE(test_fixtures::WriteRoomScene(dir_));
    Start();
  }
  void TearDown() override { Stop(); }
  // A fresh program: window, viewer and procedure, started.
  void Start(app::ViewerOptions options = {}) {
    // Lets a test call Start again at any point: the old program is taken down first, while the
    // files in dir_ stay. Callbacks, scripted dialogs and counters belong to the old window and go
    // with it, so they must be set up again after each Start.
    Stop();
    window_ = std::make_unique<HeadlessWindow>();
    // The viewer refers to the window and the procedure to the viewer, so they are made in this
    // order and taken down in reverse.
    viewer_ = std::make_unique<Viewer>(*window_, std::move(options));
    procedure_ = std::make_unique<WindowProcedure>(*viewer_, SiblingLookup{Bin(), ""});
    shows_ = 0;
    // The callback counts how often the window is shown. A failed assertion here leaves only
    // Start, not the test that called it.
    ASSERT_TRUE(CreateMainWindow(*viewer_, *procedure_, [this] { ++shows_; }));
    // Whatever the creation queued is handled now, so that counters and pictures a test reads
    // first are not still waiting in the queue.
    window_->PumpMessages();
  }
  void Stop() {
    // The handler goes first, so that nothing delivered during the teardown can reach a procedure
    // that no longer exists. The window may be null: the first Start of a test calls Stop with
    // nothing built yet.
    if (window_) window_->SetHandler(nullptr);
    procedure_.reset();
    viewer_.reset();
    window_.reset();
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  std::string Bin() const { return (dir_ / "bin").string(); }
  // Puts an executable file where SiblingLookup is told to look. Tests that do not call this run
  // without a sibling.
  void PutSibling() {
    const fs::path path = dir_ / "bin" / kSiblingViewerName;
    ASSERT_TRUE(test_fixtures::WriteTextFile(path, "#!/bin/sh\n"));
    ::chmod(path.c_str(), 0755);
  }
  // Returns only when the queue is empty, so follow-up messages such as a repaint have been
  // handled too. Tests that need several messages handled before the first repaint must post them
  // all and pump once instead.
  void Deliver(Message m) {
    window_->Post(std::move(m));
    window_->PumpMessages();
  }
  // Goes through a file drop, so the procedure's own work around an opening runs as well, and the
  // first frame is drawn before this returns. A failed opening is not reported here; callers check
  // SceneOpen.
  void Open(const std::string& name) { Deliver(Message::FilesDropped({Path(name)})); }
  void Move(Point p, MouseButtons b) { Deliver(Message::MouseMove(p, b)); }
  // Needs an open scene: without one the viewer has no projector and this would dereference null.
  // Opening another scene may replace the projector, so tests ask for it afresh instead of keeping
  // the reference.
  Projector& Camera() { return *viewer_->MainProjector(); }
  // A point of the Door rectangle's inside as the last frame placed it.
  Point DoorCentre() {
    // Needs a frame that has loaded a place, since record 0 has no texture store. Corners 0 and 2
    // span the width and corners 0 and 1 the height, so the two averages give the middle. After
    // the camera moves, the result is right only once a new frame has been drawn.
    imaging::JpegPixmapStore* store = viewer_->Scene()->TextureStoreOf(viewer_->CurrentRecord());
    const Vertex3D* c = store->Rectangle(1)->screenCorners;
    return {static_cast<int>((c[0].x + c[2].x) / 2), static_cast<int>((c[0].y + c[1].y) / 2)};
  }

  // Declared before dir_, which is initialised from it, and destroyed after all the members below.
  test_support::TempDir temp_{"gyrovue-procedure"};
  fs::path dir_ = temp_.Path();
  std::unique_ptr<HeadlessWindow> window_;
  std::unique_ptr<Viewer> viewer_;
  std::unique_ptr<WindowProcedure> procedure_;
  int shows_ = 0;
};

TEST_F(WindowProcedureTest, StartShowsTheWindowWithTheTimerAndTheSplash) {
  EXPECT_EQ(shows_, 1);
  EXPECT_TRUE(window_->TimerRunning());
  EXPECT_EQ(window_->TimerPeriodMs(), 500);
  // The client area of the medium size, which is the size a program starts with.
  EXPECT_EQ(window_->ClientSize(), (Point{480, 360}));
  EXPECT_EQ(viewer_->ClientScreenRect(), window_->ClientScreenRect());
  EXPECT_FALSE(viewer_->SceneOpen());
  EXPECT_TRUE(window_->MessageBoxes().empty());
}

// The two entries exclude each other: closing needs a scene, while a change of size restarts the
// viewer and is allowed only without one. The state is read after MenuOpening each time.
TEST_F(WindowProcedureTest, MenuEnablesCloseOnlyWithASceneAndSizeOnlyWithout) {
  Deliver(Message::MenuOpening());
  EXPECT_FALSE(window_->MenuItemEnabled(platform::CommandId::kClose));
  EXPECT_TRUE(window_->MenuItemEnabled(platform::CommandId::kSize));
  Open("room.cfg");
  ASSERT_TRUE(viewer_->SceneOpen());
  Deliver(Message::MenuOpening());
  EXPECT_TRUE(window_->MenuItemEnabled(platform::CommandId::kClose));
  EXPECT_FALSE(window_->MenuItemEnabled(platform::CommandId::kSize));
  Deliver(Message::Command(platform::CommandId::kClose));
  EXPECT_FALSE(viewer_->SceneOpen());
  Deliver(Message::MenuOpening());
  EXPECT_FALSE(window_->MenuItemEnabled(platform::CommandId::kClose));
  EXPECT_TRUE(window_->MenuItemEnabled(platform::CommandId::kSize));
}

TEST_F(WindowProcedureTest, ADropOpensItsFirstFileOnly) {
  Deliver(Message::FilesDropped({Path("room.cfg"), Path("missing1.cfg"), Path("missing2.cfg")}));
  // If the other two paths were tried as well, the missing files would close this scene and show
  // boxes.
  EXPECT_TRUE(viewer_->SceneOpen());
  EXPECT_TRUE(window_->MessageBoxes().empty());
  EXPECT_GE(window_->FocusRequests(), 1);

  // Now the missing file is first. Its failure also costs the scene that was open, and the good
  // second path is not used as a fallback.
  Deliver(Message::FilesDropped({Path("missing1.cfg"), Path("room.cfg")}));
  EXPECT_FALSE(viewer_->SceneOpen()) << "a failed open leaves no scene";
  ASSERT_EQ(window_->MessageBoxes().size(), 1u);
  // A drop without paths has no first file to take; it must pass without an access to the empty
  // list and without another effect.
  Deliver(Message::FilesDropped({}));
  EXPECT_FALSE(viewer_->SceneOpen());
}

TEST_F(WindowProcedureTest, OpenCommandUsesTheFileDialogAndChecksTheResult) {
  // No value stands for a cancelled dialog: the call is recorded, but nothing is opened.
  window_->ScriptOpenFile(std::nullopt);
  Deliver(Message::Command(platform::CommandId::kOpen));
  ASSERT_EQ(window_->OpenFileCalls().size(), 1u);
  EXPECT_EQ(window_->OpenFileCalls()[0],
            (std::vector<platform::FileFilter>{{"Orbiscope CFG Files (*.cfg)", "*.cfg"},
                                               {"All Files (*.*)", "*.*"}}));
  EXPECT_FALSE(viewer_->SceneOpen());

  window_->ScriptOpenFile(Path("room.cfg"));
  Deliver(Message::Command(platform::CommandId::kOpen));
  EXPECT_TRUE(viewer_->SceneOpen());

  // A file without a scene in it is no scene: nothing may be steered or drawn afterwards.
  window_->ScriptOpenFile(Path("empty.cfg"));
  Deliver(Message::Command(platform::CommandId::kOpen));
  EXPECT_FALSE(viewer_->SceneOpen());
  // Taken after the failed opening, which may itself ask for a repaint. From here each message
  // that steers would raise the count if it were not ignored.
  const int invalidations = window_->Invalidations();
  Deliver(Message::KeyDown(Key::kUp, false));
  Move({10, 10}, kLeft);
  Move({10, 40}, kLeft);
  Deliver(Message::LeftDoubleClick({10, 40}));
  Deliver(Message::Timer());
  EXPECT_EQ(window_->Invalidations(), invalidations);
  EXPECT_TRUE(window_->ProgramStarts().empty());
}

TEST_F(WindowProcedureTest, KeysSteerOnlyWithASceneAndEscapeOrF12Close) {
  Deliver(Message::KeyDown(Key::kEscape, false));
  EXPECT_EQ(window_->CloseRequests(), 0) << "keys do nothing without a scene";
  Open("room.cfg");
  ReferenceCamera expected;
  expected.Yaw(0);
  const int before = window_->Invalidations();
  // The flag picks the second action of an arrow key: Left rolls by 3 with it and turns by 3
  // without it, Up drives 10 units, Down with it pitches by 2. Rotations do not commute, so the
  // expected calls must be made in the same order as the keys.
  Deliver(Message::KeyDown(Key::kLeft, true));
  expected.Roll(3);
  Deliver(Message::KeyDown(Key::kLeft, false));
  expected.Yaw(3);
  Deliver(Message::KeyDown(Key::kUp, false));
  expected.Forward(10);
  Deliver(Message::KeyDown(Key::kDown, true));
  expected.Pitch(2);
  Deliver(Message::KeyDown(Key::kOther, false));
  ExpectSamePose(PoseOf(Camera()), PoseOf(expected));
  // Five keys were sent but only four repaints are due, because a key without a meaning must not
  // ask for one.
  EXPECT_EQ(window_->Invalidations(), before + 4);

  // One key runs the whole chain: close request, destruction, the quit message with the normal
  // exit code, the timer stopped and the display shut down.
  Deliver(Message::KeyDown(Key::kF12, true));
  EXPECT_EQ(window_->CloseRequests(), 1);
  EXPECT_TRUE(window_->Destroyed());
  EXPECT_TRUE(window_->QuitPosted());
  EXPECT_EQ(window_->ExitCode(), kExitNormal);
  EXPECT_FALSE(window_->TimerRunning());
  EXPECT_FALSE(viewer_->GetDisplay().IsStarted());
}

// One row of the drag test: the pointer positions and buttons to send in order, and the calls on
// the reference camera that must give the same pose.
struct DragCase {
  std::string name;
  std::string scene;
  std::vector<std::pair<Point, MouseButtons>> moves;
  std::function<void(ReferenceCamera&)> expected;
};

TEST_F(WindowProcedureTest, DragsProduceTheCameraTheyMust) {
  const DragCase cases[] = {
      {"right drag of 40 pixels down with tilt limit 7",
       "room.cfg",
       {{{100, 100}, kRight}, {{100, 120}, kRight}, {{100, 140}, kRight}},
       [](ReferenceCamera& c) { c.Pitch(7); }},
      {"the next right drag first takes the tilt back",
       "room.cfg",
       {{{100, 100}, kRight},
        {{100, 140}, kRight},
        {{100, 140}, kNone},
        {{50, 50}, kRight},
        {{50, 51}, kRight}},
       [](ReferenceCamera& c) {
         // Half a degree a pixel would make 20 degrees of 40 pixels; the limit cuts it to 7. The
         // tilt is measured from where the drag began, so in the case above the stop at 20 pixels
         // already gives 7 and the next 20 add nothing.
         c.Pitch(7);
         // The second drag moves one pixel, worth 0.5 degrees, but the 7 degrees of the first are
         // still applied. The single call is therefore a pitch of -6.5, which leaves 0.5 in all.
         c.Pitch(0.5f - 7);
       }},
      {"auto-level off rolls 5 for (10, 3) and pitches 5 for (3, 10)",
       "free.cfg",
       {{{0, 0}, kRight}, {{10, 3}, kRight}, {{10, 3}, kNone}, {{0, 0}, kRight}, {{3, 10}, kRight}},
       [](ReferenceCamera& c) {
         // The larger part of the movement chooses the axis and the smaller one is dropped: (10,
         // 3) rolls 10 * 0.5 = 5 and (3, 10) pitches 5. With auto-level off the roll stays when
         // the second drag begins.
         c.Roll(5);
         c.Pitch(5);
       }},
      {"left drag turns and drives on every move",
       "room.cfg",
       {{{200, 200}, kLeft}, {{180, 200}, kLeft}, {{180, 200}, kLeft}, {{200, 170}, kLeft}},
       [](ReferenceCamera& c) {
         // Offsets count from the point of the press, not from the previous move. At x = 180 that
         // is 20 pixels, or 0.2 at 0.01 a pixel, and the repeated position turns by 0.2 again. The
         // last move is back at x = 200, so it does not turn, and lies 30 pixels higher, so it
         // drives 30 units.
         c.Yaw(0.2f);
         c.Yaw(0.2f);
         c.Forward(30);
       }},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a program of its own, because the tilt still to be taken back outlives the
    // drag that made it.
    Start();
    Open(c.scene);
    ASSERT_TRUE(viewer_->SceneOpen());
    ReferenceCamera expected;
    expected.Yaw(0);
    c.expected(expected);
    for (const auto& [p, buttons] : c.moves)
      Move(p, buttons);
    ExpectSamePose(PoseOf(Camera()), PoseOf(expected));
  }
}

TEST_F(WindowProcedureTest, HoverShowsThePickCursorAndTheNameOnlyInsideTheRectangle) {
  Open("room.cfg");
  ASSERT_NE(viewer_->CurrentRecord(), 0u) << "the first frame loads the room";
  const Point door = DoorCentre();
  Move(door, kNone);
  // The number of the picked rectangle in its texture store; 0 means that nothing is picked.
  EXPECT_EQ(procedure_->Picked(), 1u);
  EXPECT_EQ(window_->CurrentCursor(), platform::CursorShape::kPick);
  EXPECT_EQ(window_->ToolTip(), std::optional<std::string>("Door"));
  EXPECT_EQ(window_->ToolTipPoint(), std::optional<Point>(door));

  // Exactly on the left edge is outside, one pixel in is inside.
  const Vertex3D* c =
      viewer_->Scene()->TextureStoreOf(viewer_->CurrentRecord())->Rectangle(1)->screenCorners;
  // The corner is a fraction of a pixel while the pointer is whole. With an edge at 120.4, pixel
  // 120 lies left of it and 121 inside; with an edge at exactly 120.0, pixel 120 is on it and
  // still counts as outside.
  const int onOrLeftOfEdge = static_cast<int>(std::floor(c[0].x));
  Move({onOrLeftOfEdge, door.y}, kNone);
  EXPECT_EQ(procedure_->Picked(), 0u);
  Move({onOrLeftOfEdge + 1, door.y}, kNone);
  EXPECT_EQ(procedure_->Picked(), 1u);
  Move({2, 2}, kNone);
  EXPECT_EQ(procedure_->Picked(), 0u);
  EXPECT_EQ(window_->CurrentCursor(), platform::CursorShape::kArrow);
  EXPECT_EQ(window_->ToolTip(), std::nullopt);

  // A drag hides the name.
  Move(door, kNone);
  Move(door, kLeft);
  EXPECT_EQ(window_->ToolTip(), std::nullopt);
}

TEST_F(WindowProcedureTest, DoubleClickLaunchesTheSiblingForWhatIsStillPicked) {
  PutSibling();
  Open("room.cfg");
  const Point door = DoorCentre();
  // A double click does not pick by itself; it acts on what an earlier pointer move has picked.
  Deliver(Message::LeftDoubleClick(door));
  EXPECT_TRUE(window_->ProgramStarts().empty()) << "nothing picked yet";

  Move(door, kNone);
  Deliver(Message::LeftDoubleClick(door));
  ASSERT_EQ(window_->ProgramStarts().size(), 1u);
  EXPECT_EQ(window_->ProgramStarts()[0],
            (std::vector<std::string>{(dir_ / "bin" / kSiblingViewerName).string(), "Door"}));

  // The view turned away under a resting pointer: what was picked is no longer there.
  for (int i = 0; i < 30; ++i)
    Deliver(Message::KeyDown(Key::kLeft, false));
  // Thirty turns of 3 degrees make 90, so the Door is out of view. No pointer move followed, so
  // the old pick has not been replaced, and the double click has to check it against the current
  // view before it starts anything.
  Deliver(Message::LeftDoubleClick(door));
  EXPECT_EQ(window_->ProgramStarts().size(), 1u);

  // A closed scene takes the pick with it.
  for (int i = 0; i < 30; ++i)
    Deliver(Message::KeyDown(Key::kRight, false));
  // The thirty turns back restore the heading, so the centre computed at the start of the test
  // fits the picture again.
  Move(door, kNone);
  ASSERT_EQ(procedure_->Picked(), 1u);
  Deliver(Message::Command(platform::CommandId::kClose));
  EXPECT_EQ(procedure_->Picked(), 0u);
  Open("room.cfg");
  // The same file at the same place shows the Door under the pointer, but the pick was dropped
  // with the closed scene and only a move can make a new one.
  Deliver(Message::LeftDoubleClick(door));
  EXPECT_EQ(window_->ProgramStarts().size(), 1u);

  // Without a sibling nothing is started, and nothing is reported to the user.
  fs::remove(dir_ / "bin" / kSiblingViewerName);
  Move(door, kNone);
  Deliver(Message::LeftDoubleClick(door));
  EXPECT_EQ(window_->ProgramStarts().size(), 1u);
  EXPECT_TRUE(window_->MessageBoxes().empty());
}

TEST_F(WindowProcedureTest, VisibilityLimitTakesBackStepsOutOfEveryRange) {
  Open("limited.cfg");
  // Thirty steps of 10 units lead to y = 300, the last position of this walk inside the range.
  for (int i = 0; i < 30; ++i)
    Deliver(Message::KeyDown(Key::kUp, false));
  Vertex3D at;
  Camera().GetPosition(at);
  EXPECT_NEAR(at.y, 300.0f, 1e-3f);
  Deliver(Message::KeyDown(Key::kUp, false));
  Camera().GetPosition(at);
  EXPECT_NEAR(at.y, 300.0f, 1e-3f) << "310 is outside the range: moved back";
  // The position a rejected step returns to. It must still be the last good one, not the 310 that
  // was just refused.
  EXPECT_NEAR(procedure_->SavedPosition().y, 300.0f, 1e-3f);

  // Without the limit the viewer may leave.
  Start();
  Open("room.cfg");
  for (int i = 0; i < 31; ++i)
    Deliver(Message::KeyDown(Key::kUp, false));
  Camera().GetPosition(at);
  EXPECT_NEAR(at.y, 310.0f, 1e-3f);
}

TEST_F(WindowProcedureTest, VisibilityLimitAtTheFirstRepaintOutsideEveryRangeGoesToTheOrigin) {
  // Steps queued before the first repaint of a scene whose only range is far away.
  window_->Post(Message::FilesDropped({Path("far.cfg")}));
  // Posted together with the drop, so both steps are taken before any frame is drawn. No position
  // inside a range has been saved by then, which leaves the origin as the place to return to
  // instead of y = 20.
  window_->Post(Message::KeyDown(Key::kUp, false));
  window_->Post(Message::KeyDown(Key::kUp, false));
  window_->PumpMessages();
  Vertex3D at;
  Camera().GetPosition(at);
  EXPECT_EQ(at.x, 0.0f);
  EXPECT_EQ(at.y, 0.0f);
  EXPECT_EQ(at.z, 0.0f);
  EXPECT_EQ(viewer_->CurrentRecord(), 0u);
}

TEST_F(WindowProcedureTest, SizeDialogRestartsTheViewerAtTheChosenSize) {
  window_->ScriptSizeDialog(SizeChoice::kLarge);
  Deliver(Message::Command(platform::CommandId::kSize));
  // The dialog is given the current size to start from; the second call further down must
  // therefore receive the large size chosen here.
  ASSERT_EQ(window_->SizeDialogCalls(), std::vector<SizeChoice>{SizeChoice::kMedium});
  EXPECT_EQ(window_->ClientSize(), (Point{640, 480}));
  EXPECT_EQ(viewer_->CurrentSize(), SizeChoice::kLarge);
  EXPECT_EQ(viewer_->ClientScreenRect(), window_->ClientScreenRect());
  window_->ScriptSizeDialog(SizeChoice::kSmall);
  Deliver(Message::Command(platform::CommandId::kSize));
  EXPECT_EQ(window_->SizeDialogCalls(),
            (std::vector<SizeChoice>{SizeChoice::kMedium, SizeChoice::kLarge}));
  EXPECT_EQ(window_->ClientSize(), (Point{320, 240}));

  // Not while a scene is open: its textures live in the memory a restart replaces.
  Open("room.cfg");
  Deliver(Message::Command(platform::CommandId::kSize));
  EXPECT_EQ(window_->SizeDialogCalls().size(), 2u);
  EXPECT_TRUE(viewer_->SceneOpen());
}

TEST_F(WindowProcedureTest, FailedRestartAfterTheSizeDialogEndsTheProgramAsAFailedStart) {
  window_->ScriptSizeDialog(SizeChoice::kSmall);
  window_->FailPrimarySurfaces(2);  // the display tries twice
  Deliver(Message::Command(platform::CommandId::kSize));
  // The viewer reports the display that did not start, then the procedure reports that the program
  // cannot go on. Both boxes are expected, in this order.
  ASSERT_EQ(window_->MessageBoxes().size(), 2u);
  EXPECT_EQ(window_->MessageBoxes()[0].text, "Cannot start screen.\n");
  EXPECT_EQ(window_->MessageBoxes()[1].text, "Error, cannot start Orbiscope 95.\n");
  EXPECT_EQ(window_->MessageBoxes()[1].caption, "ERROR");
  EXPECT_TRUE(window_->Destroyed());
  EXPECT_TRUE(window_->QuitPosted());
  EXPECT_EQ(window_->ExitCode(), kExitStartFailed);
}

TEST_F(WindowProcedureTest, AboutExitAndMoved) {
  Deliver(Message::Command(platform::CommandId::kAbout));
  EXPECT_EQ(window_->AboutDialogCalls(), 1);
  window_->SetWindowOrigin({30, 40});
  Deliver(Message::Moved());
  // Left, top, right and bottom on the screen: the origin (30, 40) plus the medium client area of
  // 480 x 360 gives 510 and 400.
  EXPECT_EQ(viewer_->ClientScreenRect(), (platform::Rect{30, 40, 510, 400}));
  Deliver(Message::Command(platform::CommandId::kExit));
  EXPECT_TRUE(window_->Destroyed());
  EXPECT_EQ(window_->ExitCode(), kExitNormal);
}

// Commands that replace the scene or end the window, delivered by the nested loop of a message
// box shown while the scene file is read, wait until the opening is over.
TEST_F(WindowProcedureTest, CommandsInsideAnOpeningWaitForItsEnd) {
  // The message goes in while the box is up; the check runs after the opening has returned and the
  // waiting message has been handled.
  struct Case {
    std::string name;
    Message inside;
    std::function<void()> check;
  };
  const Case cases[] = {
      {"close", Message::Command(platform::CommandId::kClose),
       [this] { EXPECT_FALSE(viewer_->SceneOpen()); }},
      {"drop", Message::FilesDropped({Path("room.cfg")}),
       [this] {
         EXPECT_TRUE(viewer_->SceneOpen());
         // The one box is from bad.cfg. It shows that the drop was carried out afterwards and
         // opened room.cfg without a complaint.
         EXPECT_EQ(window_->MessageBoxes().size(), 1u) << "room.cfg shows no message";
       }},
      {"size", Message::Command(platform::CommandId::kSize),
       [this] { EXPECT_TRUE(window_->SizeDialogCalls().empty()) << "not with a scene open"; }},
      {"window close", Message::CloseRequest(),
       [this] {
         EXPECT_TRUE(window_->Destroyed());
         EXPECT_TRUE(window_->QuitPosted());
         EXPECT_FALSE(viewer_->GetDisplay().IsStarted()) << "shut down after the opening";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start();
    int nested = 0;
    window_->SetWhileModal([&] {
      ++nested;
      // Sent, not posted: the procedure gets the message at once, inside the opening. It must
      // store it, since acting on it would replace the scene still being built.
      window_->Send(c.inside);
      EXPECT_TRUE(viewer_->Busy());
      EXPECT_EQ(procedure_->DeferredCount(), 1u);
    });
    Open("bad.cfg");
    EXPECT_EQ(nested, 1);
    EXPECT_EQ(procedure_->DeferredCount(), 0u);
    c.check();
  }
}

// The same for a message box inside a frame, shown when the object being loaded cannot get its
// texture store.
TEST_F(WindowProcedureTest, CommandsInsideAFrameWaitForItsEnd) {
  for (const bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "window close" : "close");
    bool shown = false;
    // The attempt that makes the store is not known here: try each in turn.
    for (std::int64_t k = 1; k < 200 && !shown; ++k) {
      // A failed allocation may leave a box or a missing object behind, so each attempt gets a
      // fresh program.
      Start();
      window_->SetWhileModal([&] {
        // Failures elsewhere can show other boxes. Those are left alone, and the search goes on
        // with the next k.
        if (window_->MessageBoxes().empty() ||
            window_->MessageBoxes().back().text != "Error Generate Pixmap Table.\n") {
          return;
        }
        shown = true;
        EXPECT_TRUE(viewer_->FrameBusy());
        window_->Send(closeWindow ? Message::CloseRequest()
                                  : Message::Command(platform::CommandId::kClose));
        window_->Send(Message::Paint());
        EXPECT_TRUE(viewer_->FrameBusy()) << "the frame is still under way";
        // Only the command waits. The paint sent after it is not stored and must not start a frame
        // inside this one.
        EXPECT_EQ(procedure_->DeferredCount(), 1u);
      });
      window_->Post(Message::FilesDropped({Path("room.cfg")}));
      // Opened after Start and the post, so the count covers only what happens while the messages
      // are pumped.
      AllocationFaultScope fault(k);
      window_->PumpMessages();
    }
    ASSERT_TRUE(shown);
    EXPECT_FALSE(viewer_->FrameBusy());
    EXPECT_FALSE(viewer_->SceneOpen());
    EXPECT_EQ(procedure_->DeferredCount(), 0u);
    EXPECT_EQ(window_->Destroyed(), closeWindow);
    EXPECT_EQ(window_->QuitPosted(), closeWindow);
  }
}

TEST_F(WindowProcedureTest, IdleWorkOnlyWithAScene) {
  EXPECT_FALSE(procedure_->HandleIdle());
  Open("room.cfg");
  // Up to ten turns are allowed, but the first already finds nothing to do and ends the idle work.
  EXPECT_EQ(window_->RunIdle(10), 1) << "no released image to restore";
}

CameraPose StartPose() {
  ReferenceCamera start;
  return PoseOf(start);
}

TEST_F(WindowProcedureTest, HomeBringsBackTheStartViewAndTheNextRightDragStartsLevel) {
  Open("room.cfg");
  Deliver(Message::KeyDown(Key::kLeft, false));
  Deliver(Message::KeyDown(Key::kUp, false));
  Deliver(Message::KeyDown(Key::kDown, true));
  // A right drag 40 pixels down leaves a tilt offset of 7 degrees to be taken back.
  Move({100, 100}, kRight);
  Move({100, 140}, kRight);
  // 40 pixels at half a degree would be 20; the tilt limit of the scene makes it 7.
  ASSERT_FLOAT_EQ(procedure_->Steering().tiltAccum, 7.0f);

  const int before = window_->Invalidations();
  Deliver(Message::Command(platform::CommandId::kHome));
  ExpectSamePose(PoseOf(Camera()), StartPose());
  EXPECT_GT(window_->Invalidations(), before);
  // If this stayed at 7, the next right drag would first pitch by -7 and leave the start view
  // looking the wrong way.
  EXPECT_EQ(procedure_->Steering().tiltAccum, 0.0f);
  EXPECT_FALSE(procedure_->Steering().lookAnchor.has_value());

  // Still pressed from before Home: the drag anchors afresh, and pitches from level.
  Move({100, 140}, kRight);
  // The move before it only sets the anchor, so this one counts 4 pixels and pitches by 2.
  // Measured from the old anchor at y = 100 it would be 44 pixels and reach the limit of 7.
  Move({100, 144}, kRight);
  ReferenceCamera expected;
  expected.Pitch(2);
  ExpectSamePose(PoseOf(Camera()), PoseOf(expected));
}

TEST_F(WindowProcedureTest, LevelTakesBackPitchAndRollAndKeepsPlaceAndHeading) {
  Open("room.cfg");
  // Turned directly on the camera, past the procedure, so these angles are not in its steering
  // state. Levelling has to work from the camera's axes and not merely undo the drag that follows.
  Camera().Yaw(30);
  Camera().Pitch(20);
  Camera().Roll(-15);
  const float forward[3] = {0, 0, 40};
  Camera().MoveAlongAxes(forward);
  Vertex3D at;
  Camera().GetPosition(at);
  Move({100, 100}, kRight);
  Move({100, 120}, kRight);
  ASSERT_NE(procedure_->Steering().tiltAccum, 0.0f);

  const CameraPose before = PoseOf(Camera());
  Deliver(Message::Command(platform::CommandId::kLevel));
  const CameraPose after = PoseOf(Camera());
  // Looking the same way over the ground, from the same place, with the horizon level.
  const float ground = std::hypot(before.forward.x, before.forward.y);
  CameraPose expected;
  expected.forward = {before.forward.x / ground, before.forward.y / ground, 0};
  expected.up = {0, 0, 1};
  // Forward crossed with up. For the start heading (0, 1, 0) this gives (1, 0, 0), the right axis
  // of the reference camera.
  expected.right = {expected.forward.y, -expected.forward.x, 0};
  expected.position = at;
  ExpectSamePose(after, expected);
  EXPECT_EQ(procedure_->Steering().tiltAccum, 0.0f);
  EXPECT_EQ(procedure_->Steering().swingAccum, 0.0f);
}

TEST_F(WindowProcedureTest, HomeAndLevelNeedASceneAndTheTitleNamesIt) {
  using platform::CommandId;
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kHome));
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kLevel));
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kClose));
  EXPECT_EQ(window_->DocumentName(), "");
  // As a shortcut would send them with nothing open: nothing happens.
  Deliver(Message::Command(CommandId::kHome));
  Deliver(Message::Command(CommandId::kLevel));
  EXPECT_FALSE(viewer_->SceneOpen());

  Open("room.cfg");
  // Without a menu opening: the shortcuts follow at once.
  EXPECT_TRUE(window_->MenuItemEnabled(CommandId::kHome));
  EXPECT_TRUE(window_->MenuItemEnabled(CommandId::kLevel));
  EXPECT_TRUE(window_->MenuItemEnabled(CommandId::kClose));
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kSize));
  EXPECT_EQ(window_->DocumentName(), "room.cfg");

  Open("empty.cfg");
  EXPECT_EQ(window_->DocumentName(), "") << "a failed open leaves no scene to name";
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kHome));
  Open("free.cfg");
  Deliver(Message::Command(CommandId::kClose));
  EXPECT_EQ(window_->DocumentName(), "");
  EXPECT_FALSE(window_->MenuItemEnabled(CommandId::kLevel));
}

TEST_F(WindowProcedureTest, EscapeLeavesFullScreenBeforeItCloses) {
  using platform::CommandId;
  for (const bool withScene : {false, true}) {
    SCOPED_TRACE(withScene);
    Start();
    if (withScene) Open("room.cfg");
    Deliver(Message::Command(CommandId::kFullScreen));
    EXPECT_TRUE(window_->IsFullScreen());
    EXPECT_TRUE(window_->MenuItemChecked(CommandId::kFullScreen));
    Deliver(Message::KeyDown(Key::kEscape, false));
    EXPECT_FALSE(window_->IsFullScreen());
    EXPECT_FALSE(window_->MenuItemChecked(CommandId::kFullScreen));
    EXPECT_EQ(window_->CloseRequests(), 0);
    // Full screen is over, so Escape now has its usual meaning: it asks to close with a scene open
    // and does nothing without one.
    Deliver(Message::KeyDown(Key::kEscape, false));
    EXPECT_EQ(window_->CloseRequests(), withScene ? 1 : 0);
  }
  // F12 closes in full screen too.
  Start();
  Open("room.cfg");
  Deliver(Message::Command(CommandId::kFullScreen));
  Deliver(Message::KeyDown(Key::kF12, false));
  EXPECT_EQ(window_->CloseRequests(), 1);
}

TEST_F(WindowProcedureTest, ZoomAndCollisionAreRememberedAndTheFirstZoomFollowsTheScreen) {
  using platform::CommandId;
  platform::MemorySettingsStore store;
  // Applies what the store holds at once and keeps the store for later changes. The window must
  // already exist, so this follows Start.
  procedure_->UseSettings(&store);
  EXPECT_EQ(window_->Zoom(), 1) << "nothing remembered, an ordinary screen";
  EXPECT_TRUE(window_->MenuItemChecked(CommandId::kZoom1));
  Deliver(Message::Command(CommandId::kZoom3));
  EXPECT_EQ(window_->Zoom(), 3);
  EXPECT_TRUE(window_->MenuItemChecked(CommandId::kZoom3));
  EXPECT_FALSE(window_->MenuItemChecked(CommandId::kZoom1));
  // The zoom changes how much of the screen the client area covers, and the viewer's own copy of
  // that rectangle has to follow.
  EXPECT_EQ(viewer_->ClientScreenRect(), window_->ClientScreenRect());
  EXPECT_EQ(store.Value(app::kZoomKey), "3");
  window_->SetFittingZoom(2);
  Deliver(Message::Command(CommandId::kZoomFit));
  EXPECT_EQ(window_->Zoom(), 2);
  // The choice is remembered, not the 2 it led to; that is why the next run, whose screen fits 4,
  // starts at 4.
  EXPECT_EQ(store.Value(app::kZoomKey), "fit");
  Deliver(Message::Command(CommandId::kCollide));
  EXPECT_TRUE(procedure_->CollisionOn());
  EXPECT_EQ(store.Value(app::kCollideKey), "1");

  // The next run fits again, on its own screen, with collision on.
  Start();
  // Set before UseSettings, which asks for the fitting zoom while it applies the remembered
  // choice.
  window_->SetFittingZoom(4);
  procedure_->UseSettings(&store);
  EXPECT_EQ(window_->Zoom(), 4);
  EXPECT_TRUE(procedure_->CollisionOn());
  EXPECT_TRUE(window_->MenuItemChecked(CommandId::kCollide));
  // A zoom from the command line wins over the remembered one.
  Start();
  procedure_->UseSettings(&store, 1);
  EXPECT_EQ(window_->Zoom(), 1);

  // A dense screen starts at 2; a remembered zoom that makes no sense is not taken.
  for (const char* remembered : {"", "0", "5", "22", "x"}) {
    SCOPED_TRACE(remembered);
    platform::MemorySettingsStore fresh;
    if (remembered[0] != '\0') fresh.SetValue(app::kZoomKey, remembered);
    Start();
    // Set after Start, because the new window does not know the value of the old one, and before
    // UseSettings, which chooses the first zoom.
    window_->SetScreenDotsPerInch(144);
    procedure_->UseSettings(&fresh);
    EXPECT_EQ(window_->Zoom(), 2);
  }
  // Without a store nothing is remembered and nothing breaks.
  Start();
  procedure_->UseSettings(nullptr);
  Deliver(Message::Command(CommandId::kZoom2));
  EXPECT_EQ(window_->Zoom(), 2);
}

TEST_F(WindowProcedureTest, OpenRecentListsWhatOpenedAndForgetsFilesThatAreGone) {
  using platform::CommandId;
  platform::MemorySettingsStore store;
  // Stored before UseSettings, so the list starts with an entry from an earlier run whose file
  // does not exist. It stays listed until someone tries to open it.
  store.SetList(app::kRecentFilesKey, {Path("missing.cfg")});
  procedure_->UseSettings(&store);
  EXPECT_EQ(window_->RecentFiles(), (std::vector<std::string>{Path("missing.cfg")}));
  Open("room.cfg");
  Open("empty.cfg");  // not a scene: not listed
  Open("free.cfg");
  // Newest first, with the entry from the store pushed to the end.
  const std::vector<std::string> listed = {Path("free.cfg"), Path("room.cfg"), Path("missing.cfg")};
  EXPECT_EQ(procedure_->Recent().Paths(), listed);
  EXPECT_EQ(window_->RecentFiles(), listed);
  EXPECT_EQ(store.List(app::kRecentFilesKey), listed);

  // The index counts from 0, so 1 is room.cfg. Opening it moves it to the front without a second
  // entry and leaves missing.cfg at index 2.
  Deliver(Message::Command(CommandId::kOpenRecent, 1));
  EXPECT_TRUE(viewer_->SceneOpen());
  EXPECT_EQ(window_->DocumentName(), "room.cfg");
  EXPECT_EQ(procedure_->Recent().Paths().front(), Path("room.cfg"));

  // Opening empty.cfg showed its own box already; the missing file adds exactly one.
  const std::size_t shown = window_->MessageBoxes().size();
  Deliver(Message::Command(CommandId::kOpenRecent, 2));
  ASSERT_EQ(window_->MessageBoxes().size(), shown + 1);
  EXPECT_NE(window_->MessageBoxes().back().text.find(Path("missing.cfg")), std::string::npos);
  // Unlike a dropped file that is missing, a missing recent one is noticed before the open scene
  // is given up.
  EXPECT_TRUE(viewer_->SceneOpen()) << "the open scene stays";
  EXPECT_EQ(window_->DocumentName(), "room.cfg");
  const std::vector<std::string> left = {Path("room.cfg"), Path("free.cfg")};
  EXPECT_EQ(window_->RecentFiles(), left);
  EXPECT_EQ(store.List(app::kRecentFilesKey), left);
  // Two entries are left, so 7 and -1 name none of them and must be ignored without a box.
  Deliver(Message::Command(CommandId::kOpenRecent, 7));
  Deliver(Message::Command(CommandId::kOpenRecent, -1));
  EXPECT_EQ(window_->MessageBoxes().size(), shown + 1);
}

// A place of `walls` walls in the room's range, with enough records for several progress reports.
void WriteLargePlace(const fs::path& dir, int walls) {
  // Side by side, each sharing an edge with the next, as the tables' sizes expect.
  const auto at = [walls](int i) { return std::to_string(i * 200 / walls - 100); };
  std::string model;
  for (int i = 0; i < walls; ++i) {
    const std::string x0 = at(i) + "." + std::to_string(i * 200 % walls * 10 / walls);
    // The end of one wall and the start of the next come from the same expression, so the shared
    // edge is the same text in both: with 1000 walls, wall 502 ends and wall 503 starts at 0.6.
    const std::string x1 = at(i + 1) + "." + std::to_string((i + 1) * 200 % walls * 10 / walls);
    model += "wall 90 90 90 40 40 40\n  " + x0 + " 250 -50 0 -1 0\n  " + x0 + " 250 50 0 -1 0\n  " +
             x1 + " 250 50 0 -1 0\n  " + x1 + " 250 -50 0 -1 0\n";
  }
  ASSERT_TRUE(test_fixtures::WriteTextFile(dir / "large.mdl", model));
  ASSERT_TRUE(test_fixtures::WriteTextFile(
      dir / "large.cfg", "objectstotal 1\nobjectvisiblerangeradius 305\nobjectwallstotal " +
                             std::to_string(walls) + "\nobject large.mdl 0 0 0\n"));
}

TEST_F(WindowProcedureTest, ALongLoadShowsItsProgressAndHandlesEventsMeanwhile) {
  WriteLargePlace(dir_, 1000);
  // A load under half a second neither shows progress nor lets input through: keys typed
  // meanwhile wait for the frame.
  Open("large.cfg");
  ASSERT_NE(viewer_->CurrentRecord(), 0u);
  EXPECT_EQ(window_->ProgressReports(), 0);
  EXPECT_EQ(window_->EventProcessingCalls(), 0);

  app::ViewerOptions options;
  // No delay and no period, so each chance to report is taken and the test does not depend on how
  // fast the machine reads.
  options.progressDelay = std::chrono::milliseconds(0);
  options.progressPeriod = std::chrono::milliseconds(0);
  Start(options);
  std::vector<std::uint64_t> seen;
  std::string name;
  std::uint64_t total = 0;
  // Runs each time the load lets the window handle events, with the progress of that moment still
  // set.
  window_->SetWhileProcessingEvents([&] {
    ASSERT_TRUE(window_->Progress().has_value());
    seen.push_back(window_->Progress()->done);
    name = window_->Progress()->name;
    total = window_->Progress()->total;
    // A paint or a key arriving now must not start a frame inside the frame.
    window_->Send(Message::Paint());
    window_->Send(Message::KeyDown(Key::kUp, false));
  });
  Open("large.cfg");
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(name, "large.mdl");
  // Progress is counted in bytes of the model file, so the total is the size of the file.
  EXPECT_EQ(total, fs::file_size(dir_ / "large.mdl"));
  for (std::size_t i = 1; i < seen.size(); ++i)
    EXPECT_GT(seen[i], seen[i - 1]);
  // The last report comes before the end of the file; completion shows as the progress being taken
  // away.
  EXPECT_LT(seen.back(), total);
  EXPECT_FALSE(window_->Progress().has_value()) << "taken away once the place is read";
  EXPECT_NE(viewer_->CurrentRecord(), 0u);
  EXPECT_EQ(viewer_->LastFrameOutcome(), app::FrameOutcome::kPresented);
  Vertex3D at;
  Camera().GetPosition(at);
  // A key sent during the load is dropped and not kept for later as a close command is; otherwise
  // the camera would stand at y = 10 or beyond.
  EXPECT_EQ(at.y, 0.0f) << "the key went to nobody while the frame was drawn";
}

TEST_F(WindowProcedureTest, ClosingTheWindowDuringALoadStopsItAndEndsNormally) {
  WriteLargePlace(dir_, 1000);
  models::StringSink lines;
  app::ViewerOptions options;
  options.progressDelay = std::chrono::milliseconds(0);
  options.progressPeriod = std::chrono::milliseconds(0);
  options.modelMessages = &lines;
  Start(options);
  int pumps = 0;
  window_->SetWhileProcessingEvents([&] {
    // The first report passes, and the close arrives in the second. The load has to look for it
    // after handling events, or there would be a third call.
    if (++pumps == 2) window_->Send(Message::CloseRequest());
  });
  Open("large.cfg");
  EXPECT_EQ(pumps, 2) << "the reader stopped at the report after the close";
  EXPECT_TRUE(viewer_->LoadAbandoned());
  EXPECT_TRUE(window_->Destroyed());
  EXPECT_TRUE(window_->QuitPosted());
  EXPECT_EQ(window_->ExitCode(), kExitNormal);
  EXPECT_FALSE(viewer_->GetDisplay().IsStarted());
  // Giving up on request is not an error: neither the model messages nor a box may mention the
  // file that was read only in part.
  EXPECT_EQ(lines.text, "");
  EXPECT_TRUE(window_->MessageBoxes().empty());
  EXPECT_EQ(procedure_->DeferredCount(), 0u);
}

}  // namespace
}  // namespace gyrovue
