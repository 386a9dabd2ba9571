// Steering the viewer: the key table and the mouse drags. Both only turn and move the camera and
// say whether the view changed; repainting is the caller's business.
#pragma once

#include <optional>

#include "app/settings.h"
#include "platform/messages.h"

namespace gyrovue::render {
class Camera3D;
}  // namespace gyrovue::render

namespace gyrovue::app {

// Fixed key steps; the scene file's keyboard steps do not change them.
inline constexpr float kKeyTurnDegrees = 3.0f;
inline constexpr float kKeyPitchDegrees = 2.0f;
inline constexpr float kKeyMoveUnits = 10.0f;
// A right-button drag looks half a degree per pixel.
inline constexpr float kLookDegreesPerPixel = 0.5f;

enum class KeyEffect {
  kNone,         // not a navigation key
  kViewChanged,  // the camera turned or moved
  kClose,        // the window is to close
};

// Escape and F12 close; the arrows turn (with Control: roll and pitch) or move the camera.
// Auto-level and the look limits do not apply to keys.
KeyEffect ApplyNavigationKey(render::Camera3D& camera, platform::Key key, bool control);

// What the mouse drags remember between moves. The offsets outlive drags, and scenes too.
struct SteeringState {
  std::optional<platform::Point> lookAnchor;   // where the right-button drag started
  std::optional<platform::Point> driveAnchor;  // where the left-button drag started
  float tiltAccum = 0;   // degrees of pitch applied by right-button drags, not yet taken back
  float swingAccum = 0;  // degrees of roll likewise
};

// One mouse move at client point `p` with `buttons` held. The right button looks around: with
// auto-level as an offset from the press point limited to the tilt and swing limits, one of the
// two at a time; without it step by step along the dominant direction. The left button turns and
// drives by amounts proportional to the distance from the press point, on every move. Answers
// whether the view changed. Hover picking (no button held) is the caller's.
bool SteerWithMouse(render::Camera3D& camera, const Settings& settings, SteeringState& state,
                    platform::Point p, platform::MouseButtons buttons);

// The magnitude of a look limit as used for clamping: a negative limit counts as its size, one
// that is not a number as 0.
float LookLimit(float limit);

}  // namespace gyrovue::app
