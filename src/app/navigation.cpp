#include "app/navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/texts.h"
#include "render/camera3d.h"

namespace gyrovue::app {
namespace {

void MoveForward(render::Camera3D& camera, float units, const StepLimit& limit) {
  if (limit) {
    units = limit(camera, units);
    if (units == 0.0f) return;
  }
  const float amounts[3] = {0.0f, 0.0f, units};
  camera.MoveAlongAxes(amounts);
}

// Pixel distances as floats, without overflowing int on the way.
float Distance(int from, int to) {
  return static_cast<float>(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(to));
}

// One axis of a right-button look: the drag's offset along it in degrees, its limit, what it
// has turned so far, what the other axis has, and the anchor coordinate along it.
struct LookAxis {
  float offset;
  float limit;
  float& turned;
  float otherTurned;
  int& anchor;
  int at;
};

// The turn the axis makes now, if any, with what it remembers brought up to date. With
// auto-level the offset is clamped to the limit and applied as a difference from what was
// turned, one axis at a time; without it the whole offset turns and the anchor moves on.
std::optional<float> LookStep(const LookAxis& axis, bool level) {
  const float target = level ? std::clamp(axis.offset, -axis.limit, axis.limit) : axis.offset;
  if (target == axis.turned || (level && axis.otherTurned != 0)) return std::nullopt;
  if (level) {
    const float step = target - axis.turned;
    axis.turned = target;
    return step;
  }
  axis.turned += target;
  axis.anchor = axis.at;
  return target;
}

// Right button: answers whether the view changed, in which case the move is done with.
bool Look(render::Camera3D& camera, const Settings& settings, SteeringState& state,
          platform::Point p) {
  platform::Point& anchor = *state.lookAnchor;
  const float dy = Distance(p.y, anchor.y) * kLookDegreesPerPixel;
  const float dx = Distance(p.x, anchor.x) * kLookDegreesPerPixel;
  const bool level = settings.AutoLevel;

  if (level || !(std::fabs(dy) < std::fabs(dx))) {
    const LookAxis tilt{
        dy, LookLimit(settings.TiltDegMax), state.tiltAccum, state.swingAccum, anchor.y, p.y};
    if (const std::optional<float> turn = LookStep(tilt, level)) {
      camera.Pitch(*turn);
      return true;
    }
  }
  if (level || !(std::fabs(dy) > std::fabs(dx))) {
    const LookAxis swing{
        dx, LookLimit(settings.SwingDegMax), state.swingAccum, state.tiltAccum, anchor.x, p.x};
    if (const std::optional<float> turn = LookStep(swing, level)) {
      camera.Roll(*turn);
      return true;
    }
  }
  return false;
}

}  // namespace

float LookLimit(float limit) {
  return std::isnan(limit) ? 0.0f : std::fabs(limit);
}

KeyEffect ApplyNavigationKey(render::Camera3D& camera, platform::Key key, bool control,
                             const StepLimit& limit) {
  using platform::Key;
  switch (key) {
    case Key::kEscape:
    case Key::kF12:
      return KeyEffect::kClose;
    case Key::kLeft:
      control ? camera.Roll(kKeyTurnDegrees) : camera.Yaw(kKeyTurnDegrees);
      return KeyEffect::kViewChanged;
    case Key::kRight:
      control ? camera.Roll(-kKeyTurnDegrees) : camera.Yaw(-kKeyTurnDegrees);
      return KeyEffect::kViewChanged;
    case Key::kUp:
      control ? camera.Pitch(-kKeyPitchDegrees) : MoveForward(camera, kKeyMoveUnits, limit);
      return KeyEffect::kViewChanged;
    case Key::kDown:
      control ? camera.Pitch(kKeyPitchDegrees) : MoveForward(camera, -kKeyMoveUnits, limit);
      return KeyEffect::kViewChanged;
    case Key::kOther:
      break;
  }
  return KeyEffect::kNone;
}

bool SteerWithMouse(render::Camera3D& camera, const Settings& settings, SteeringState& state,
                    platform::Point p, platform::MouseButtons buttons, const StepLimit& limit) {
  if (buttons.right) {
    if (!state.lookAnchor) {
      state.lookAnchor = p;
      return false;
    }
    if (Look(camera, settings, state, p)) return true;
  } else {
    state.lookAnchor.reset();
  }

  if (buttons.left) {
    if (!state.driveAnchor) {
      state.driveAnchor = p;
      return false;
    }
    const platform::Point anchor = *state.driveAnchor;
    bool changed = false;
    if (p.x != anchor.x) {
      camera.Yaw(Distance(anchor.x, p.x) * settings.MouseXStep);
      changed = true;
    }
    if (p.y != anchor.y) {
      MoveForward(camera, Distance(anchor.y, p.y) * settings.MouseYStep, limit);
      changed = true;
    }
    return changed;
  }
  state.driveAnchor.reset();
  return false;
}

}  // namespace gyrovue::app

namespace gyrovue::app {

void ForgetDrags(SteeringState& state) {
  state = SteeringState{};
}

float HeadingOf(const Vector3D& up, const Vector3D& forward) {
  // Below this the view looks so nearly straight up or down that its forward axis says nothing
  // about the ground direction.
  constexpr float kVertical = 1e-3f;
  float x = forward.x;
  float y = forward.y;
  if (std::hypot(x, y) < kVertical) {
    // Looking down, the top of the view points ahead; looking up, behind.
    const float sense = forward.z < 0 ? 1.0f : -1.0f;
    x = sense * up.x;
    y = sense * up.y;
  }
  if (std::hypot(x, y) < kVertical) return 0.0f;
  // Yaw by a turns the start forward axis (0, 1, 0) to (-sin a, cos a, 0).
  return static_cast<float>(std::atan2(-static_cast<double>(x), static_cast<double>(y)) * 180.0 /
                            3.14159265358979323846);
}

std::vector<platform::HelpRow> KeysAndMouseHelp() {
  std::vector<platform::HelpRow> rows;
  for (const texts::KeysHelpRow& row : texts::kKeysAndMouseHelp)
    rows.push_back({row.input, row.action});
  return rows;
}

}  // namespace gyrovue::app
