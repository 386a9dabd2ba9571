#include "app/navigation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "render/camera3d.h"

namespace gyrovue::app {
namespace {

void MoveForward(render::Camera3D& camera, float units) {
  const float amounts[3] = {0.0f, 0.0f, units};
  camera.MoveAlongAxes(amounts);
}

// Pixel distances as floats, without overflowing int on the way.
float Distance(int from, int to) {
  return static_cast<float>(static_cast<std::int64_t>(from) - static_cast<std::int64_t>(to));
}

// Right button: answers whether the view changed, in which case the move is done with.
bool Look(render::Camera3D& camera, const Settings& settings, SteeringState& state,
          platform::Point p) {
  platform::Point& anchor = *state.lookAnchor;
  const float dy = Distance(p.y, anchor.y) * kLookDegreesPerPixel;
  const float dx = Distance(p.x, anchor.x) * kLookDegreesPerPixel;
  const bool level = settings.AutoLevel;

  // Tilt.
  if (level || !(std::fabs(dy) < std::fabs(dx))) {
    float t = dy;
    if (level) {
      const float limit = LookLimit(settings.TiltDegMax);
      t = std::clamp(t, -limit, limit);
    }
    if (t != state.tiltAccum && !(level && state.swingAccum != 0)) {
      if (level) {
        camera.Pitch(t - state.tiltAccum);
        state.tiltAccum = t;
      } else {
        camera.Pitch(t);
        state.tiltAccum += t;
        anchor.y = p.y;
      }
      return true;
    }
  }

  // Swing.
  if (level || !(std::fabs(dy) > std::fabs(dx))) {
    float s = dx;
    if (level) {
      const float limit = LookLimit(settings.SwingDegMax);
      s = std::clamp(s, -limit, limit);
    }
    if (s != state.swingAccum && !(level && state.tiltAccum != 0)) {
      if (level) {
        camera.Roll(s - state.swingAccum);
        state.swingAccum = s;
      } else {
        camera.Roll(s);
        state.swingAccum += s;
        anchor.x = p.x;
      }
      return true;
    }
  }
  return false;
}

}  // namespace

float LookLimit(float limit) {
  return std::isnan(limit) ? 0.0f : std::fabs(limit);
}

KeyEffect ApplyNavigationKey(render::Camera3D& camera, platform::Key key, bool control) {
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
      control ? camera.Pitch(-kKeyPitchDegrees) : MoveForward(camera, kKeyMoveUnits);
      return KeyEffect::kViewChanged;
    case Key::kDown:
      control ? camera.Pitch(kKeyPitchDegrees) : MoveForward(camera, -kKeyMoveUnits);
      return KeyEffect::kViewChanged;
    case Key::kOther:
      break;
  }
  return KeyEffect::kNone;
}

bool SteerWithMouse(render::Camera3D& camera, const Settings& settings, SteeringState& state,
                    platform::Point p, platform::MouseButtons buttons) {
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
      MoveForward(camera, Distance(anchor.y, p.y) * settings.MouseYStep);
      changed = true;
    }
    return changed;
  }
  state.driveAnchor.reset();
  return false;
}

}  // namespace gyrovue::app
