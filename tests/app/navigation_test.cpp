/*
 * Checks how mouse drags and key presses become camera turns and moves, how a step limit cuts
 * those moves, and how a heading is read from the camera's axes. The steering and key tests hand
 * the code a camera that logs what it is asked and still carries it out, then compare the log, in
 * order, with the expected calls. A drag is fed in one mouse report at a time, and the steering
 * state passed along carries it from one report to the next, so the order of the reports matters.
 * Table cases start from a new camera, so none depends on the one before.
 */
#include "app/navigation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "render/camera3d.h"

namespace gyrovue {

using app::ApplyNavigationKey;
using app::KeyEffect;
using app::Settings;
using app::SteeringState;
using app::SteerWithMouse;

using render::Camera3D;

namespace {

using platform::Key;
using platform::MouseButtons;
using platform::Point;

// One turn or move the camera was asked for.
struct Call {
  // Doubles as an instruction in the heading test, where a list of these is replayed onto a
  // camera.
  char op;  // 'P'itch, 'Y'aw, 'R'oll, 'M'ove forward
  float amount;
  friend bool operator==(const Call& a, const Call& b) {
    // Amounts such as 0.2 come out of float arithmetic on pixel counts, so they are compared with
    // a tolerance. A NaN equals nothing here, not even another NaN.
    return a.op == b.op && std::fabs(a.amount - b.amount) < 1e-5f;
  }
  // Lets a failed comparison of call lists print readable entries such as P(7).
  friend std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << c.op << "(" << c.amount << ")";
  }
};

// Each override logs the request first and then passes it to the real camera, so the axes really
// turn. The heading test depends on that second half.
class RecordingCamera final : public Camera3D {
 public:
  // Starts at the origin with z as the upright axis, which makes the xy plane the ground; the
  // heading of this start is 0.
  RecordingCamera()
      : Camera3D(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 10.0f,
                 1.0f, 1.0f) {}
  void Pitch(float d) override {
    Record('P', d);
    Camera3D::Pitch(d);
  }
  void Yaw(float d) override {
    Record('Y', d);
    Camera3D::Yaw(d);
  }
  void Roll(float d) override {
    Record('R', d);
    Camera3D::Roll(d);
  }
  void MoveAlongAxes(const float amounts[3]) override {
    // Only the third amount is logged, so a sideways or vertical move would go unnoticed without
    // these two checks.
    EXPECT_EQ(amounts[0], 0.0f);
    EXPECT_EQ(amounts[1], 0.0f);
    Record('M', amounts[2]);
    Camera3D::MoveAlongAxes(amounts);
  }
  std::vector<Call> calls;

 private:
  void Record(char op, float amount) {
    // Catches NaN and infinite amounts at the call itself and names the kind of turn or move,
    // whatever the case expects.
    EXPECT_TRUE(std::isfinite(amount)) << op;
    calls.push_back({op, amount});
  }
};

constexpr MouseButtons kNone{};
constexpr MouseButtons kLeft{true, false, false};
constexpr MouseButtons kRight{false, true, false};

// One mouse report: where the pointer is and which buttons are held at that moment.
struct Move {
  Point p;
  MouseButtons buttons;
};

// The last two fields are compared with the accumulated angles in the steering state, not with the
// camera, so a case fails if the two drift apart from what was asked.
struct SteeringCase {
  std::string name;
  bool autoLevel;
  float tiltLimit;
  float swingLimit;
  std::vector<Move> moves;
  std::vector<Call> expected;
  float tiltAfter;
  float swingAfter;
};

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// Right drags turn by half a degree per pixel. With auto level the angle is absolute from the
// anchor and only the difference is sent: at 10, 100 and 20 pixels sideways the targets are 5, 20
// (50 clamped) and 10, hence rolls of 5, 15 and -10. Without it, offsets add up: 3 and then 10
// pixels down give 13 / 2 = 6.5.
TEST(SteeringTest, MovesTurnTheCameraAsExpected) {
  // In the skipping case the offset is 10 after the first step, the second step of 10 is ignored,
  // and the last step of 2 makes it 12, a pitch of 6; the tilt ends at 5 + 6 = 11. In a left drag,
  // 20 pixels to the left yaw by 0.2 on every report, even a repeated one, and 30 pixels up drive
  // 30 forward, with the yaw coming before the move.
  const SteeringCase cases[] = {
      // 40 pixels down asks for 20 degrees; the tilt limit keeps 7. The next drag's first
      // move takes the view back to level within half a degree per pixel.
      SteeringCase{"AutoLevelDownDragStopsAtTheTiltLimitAndTheNextDragLevels",
                   true,
                   7,
                   20,
                   {{{100, 100}, kRight},
                    {{100, 120}, kRight},
                    {{100, 140}, kRight},
                    {{100, 140}, kNone},
                    {{300, 300}, kRight},
                    {{300, 301}, kRight}},
                   {{'P', 7}, {'P', 0.5f - 7}},
                   0.5f,
                   0},
      SteeringCase{
          "AutoLevelSidewaysDragDoesNotRollWhileTilted",
          true,
          7,
          20,
          {{{100, 100}, kRight}, {{100, 106}, kRight}, {{160, 106}, kRight}, {{200, 106}, kRight}},
          {{'P', 3}},
          3,
          0},
      SteeringCase{"AutoLevelSwingIsClampedAndAbsolute",
                   true,
                   7,
                   20,
                   {{{0, 0}, kRight}, {{10, 0}, kRight}, {{100, 0}, kRight}, {{20, 0}, kRight}},
                   {{'R', 5}, {'R', 15}, {'R', -10}},
                   0,
                   10},
      // Offsets accumulate step by step along the dominant direction, and the anchor follows.
      SteeringCase{"NoAutoLevelRollsOrPitchesByTheDominantDirection",
                   false,
                   7,
                   20,
                   {{{0, 0}, kRight}, {{10, 3}, kRight}, {{13, 13}, kRight}},
                   {{'R', 5}, {'P', 6.5f}},
                   6.5f,
                   5},
      SteeringCase{"NoAutoLevelHasNoLimits",
                   false,
                   7,
                   20,
                   {{{0, 0}, kRight}, {{0, 100}, kRight}},
                   {{'P', 50}},
                   50,
                   0},
      // A step equal to the offset accumulated so far is skipped as well.
      SteeringCase{"NoAutoLevelSkipsAStepEqualToTheOffset",
                   false,
                   7,
                   20,
                   {{{0, 0}, kRight}, {{3, 10}, kRight}, {{3, 20}, kRight}, {{3, 22}, kRight}},
                   {{'P', 5}, {'P', 6}},
                   11,
                   0},
      // The anchor stays where the button went down: every move turns and drives again.
      SteeringCase{"LeftDragTurnsAndDrivesPerMove",
                   true,
                   7,
                   20,
                   {{{200, 200}, kLeft},
                    {{180, 200}, kLeft},
                    {{180, 200}, kLeft},
                    {{200, 170}, kLeft},
                    {{220, 230}, kLeft}},
                   {{'Y', 0.2f}, {'Y', 0.2f}, {'M', 30}, {'Y', -0.2f}, {'M', -30}},
                   0,
                   0},
      SteeringCase{
          "ReleasingTheLeftButtonDropsTheAnchor",
          true,
          7,
          20,
          {{{200, 200}, kLeft}, {{200, 190}, kNone}, {{200, 190}, kLeft}, {{200, 180}, kLeft}},
          {{'M', 10}},
          0,
          0},
      SteeringCase{"TheFirstMoveWithAButtonOnlyAnchors",
                   true,
                   7,
                   20,
                   {{{5, 5}, kRight}, {{50, 50}, kLeft}},
                   {},
                   0,
                   0},
      // Limits straight from a scene file: a negative one counts by its size, one that is
      // not a number as 0, an infinite one as no limit; no turn is ever not a number.
      SteeringCase{"NegativeTiltLimitCountsByItsSize",
                   true,
                   -7,
                   20,
                   {{{0, 0}, kRight}, {{0, 40}, kRight}, {{0, -40}, kRight}},
                   {{'P', 7}, {'P', -14}},
                   -7,
                   0},
      SteeringCase{"NaNLimitsHoldTheView",
                   true,
                   kNaN,
                   kNaN,
                   {{{0, 0}, kRight}, {{0, 40}, kRight}, {{40, 0}, kRight}},
                   {},
                   0,
                   0},
      SteeringCase{"InfiniteTiltLimitIsNoLimit",
                   true,
                   kInf,
                   20,
                   {{{0, 0}, kRight}, {{0, 40}, kRight}},
                   {{'P', 20}},
                   20,
                   0}};
  for (const SteeringCase& c : cases) {
    SCOPED_TRACE(c.name);
    Settings settings;
    settings.AutoLevel = c.autoLevel;
    settings.TiltDegMax = c.tiltLimit;
    settings.SwingDegMax = c.swingLimit;
    RecordingCamera camera;
    // Must be new for each case: a leftover anchor or tilt would change the first turn of the next
    // one.
    SteeringState state;
    for (const Move& m : c.moves)
      SteerWithMouse(camera, settings, state, m.p, m.buttons);
    // Compares the whole list, so an extra call, such as a turn by 0 once a limit is reached,
    // fails as well.
    EXPECT_EQ(camera.calls, c.expected);
    EXPECT_FLOAT_EQ(state.tiltAccum, c.tiltAfter);
    EXPECT_FLOAT_EQ(state.swingAccum, c.swingAfter);
  }
}

// If -1 were taken to mean that no anchor is set, the second report would only anchor again and no
// move would be logged. Here 10 pixels up must give a move of 10.
TEST(SteeringTest, PointsAtMinusOneAreOrdinaryDragPoints) {
  // The drag may leave the window; its points there are negative.
  Settings settings;
  RecordingCamera camera;
  SteeringState state;
  SteerWithMouse(camera, settings, state, {-1, -1}, kLeft);
  SteerWithMouse(camera, settings, state, {-1, -11}, kLeft);
  EXPECT_EQ(camera.calls, (std::vector<Call>{{'M', 10}}));
}

// One key press with or without Control, the effect reported back and the camera calls it causes.
struct KeyCase {
  Key key;
  bool control;
  KeyEffect effect;
  std::vector<Call> expected;
};

// Control turns yaw into roll on Left and Right, and a move into a pitch on Up and Down. The
// closing keys and the unknown key must leave the camera alone and only report their effect.
TEST(NavigationKeyTest, KeyTable) {
  const KeyCase cases[] = {
      {Key::kLeft, false, KeyEffect::kViewChanged, {{'Y', 3}}},
      {Key::kLeft, true, KeyEffect::kViewChanged, {{'R', 3}}},
      {Key::kRight, false, KeyEffect::kViewChanged, {{'Y', -3}}},
      {Key::kRight, true, KeyEffect::kViewChanged, {{'R', -3}}},
      {Key::kUp, false, KeyEffect::kViewChanged, {{'M', 10}}},
      {Key::kUp, true, KeyEffect::kViewChanged, {{'P', -2}}},
      {Key::kDown, false, KeyEffect::kViewChanged, {{'M', -10}}},
      {Key::kDown, true, KeyEffect::kViewChanged, {{'P', 2}}},
      {Key::kEscape, false, KeyEffect::kClose, {}},
      {Key::kF12, true, KeyEffect::kClose, {}},
      {Key::kOther, false, KeyEffect::kNone, {}},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << static_cast<int>(c.key) << " control " << c.control);
    RecordingCamera camera;
    EXPECT_EQ(ApplyNavigationKey(camera, c.key, c.control), c.effect);
    EXPECT_EQ(camera.calls, c.expected);
  }
}

TEST(NavigationStepLimitTest, KeysAndDrivingDragsGoAsFarAsTheLimitLets) {
  // Collects the step lengths the limit was asked about, before it shortened them.
  std::vector<float> asked;
  // Lets half of every step go, and none of a step back.
  const app::StepLimit half = [&asked](Camera3D&, float units) {
    asked.push_back(units);
    // The returned value is the distance actually moved, so a step back becomes 0.
    return units > 0 ? units / 2 : 0.0f;
  };
  RecordingCamera camera;
  EXPECT_EQ(ApplyNavigationKey(camera, Key::kUp, false, half), KeyEffect::kViewChanged);
  // A step cut to 0 still reports a changed view, but no move reaches the camera: the expected
  // calls below hold no entry for it.
  EXPECT_EQ(ApplyNavigationKey(camera, Key::kDown, false, half), KeyEffect::kViewChanged);
  // Turns are never limited.
  EXPECT_EQ(ApplyNavigationKey(camera, Key::kUp, true, half), KeyEffect::kViewChanged);
  Settings settings;
  SteeringState state;
  SteerWithMouse(camera, settings, state, {100, 100}, kLeft, half);
  // 10 pixels left and 30 up: the yaw of 0.1 passes untouched, while the drive of 30 is halved to
  // 15.
  SteerWithMouse(camera, settings, state, {90, 70}, kLeft, half);
  // The pitch and the yaw are missing from this list, which shows that the limit is consulted for
  // moves alone.
  EXPECT_EQ(asked, (std::vector<float>{10, -10, 30}));
  EXPECT_EQ(camera.calls, (std::vector<Call>{{'M', 5}, {'P', -2}, {'Y', 0.1f}, {'M', 15}}));
}

// Headings are in degrees, 0 at the start and positive to the left. Looking straight up or down,
// the forward axis has no ground part left, so the heading can then come only from the up axis;
// that is why both axes are passed.
TEST(NavigationLevelTest, TheHeadingIsTheGroundDirectionOfTheView) {
  struct Case {
    const char* name;
    std::vector<Call> turns;
    float heading;
  };
  const Case cases[] = {
      {"start", {}, 0},
      {"turned left", {{'Y', 90}}, 90},
      {"turned right and pitched up", {{'Y', -30}, {'P', 25}}, -30},
      {"rolled as well", {{'Y', 120}, {'P', -40}, {'R', 70}}, 120},
      {"looking straight down", {{'Y', 45}, {'P', -90}}, 45},
      {"looking straight up", {{'Y', -135}, {'P', 90}}, -135},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingCamera camera;
    // The turns are applied in list order, and that order matters because rotations about
    // different axes do not commute.
    for (const Call& turn : c.turns) {
      if (turn.op == 'Y') camera.Yaw(turn.amount);
      if (turn.op == 'P') camera.Pitch(turn.amount);
      if (turn.op == 'R') camera.Roll(turn.amount);
    }
    Vector3D right, up, forward;
    camera.GetAxes(right, up, forward);
    // The tolerance is wider than for single calls because the angle is recovered from axes that
    // went through several float rotations.
    EXPECT_NEAR(app::HeadingOf(up, forward), c.heading, 1e-2f);
  }
}

}  // namespace
}  // namespace gyrovue
