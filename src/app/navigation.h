// Steering the viewer: the key table and the mouse drags. Both only turn and move the camera and
// say whether the view changed; repainting is the caller's business.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "app/settings.h"
#include "foundation/geometry_values.h"
#include "platform/messages.h"
#include "platform/window.h"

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

// How far a step of `units` along the viewing direction may go from where the camera is now:
// answers the units to take, between 0 and `units` with its sign. Empty takes every step whole.
using StepLimit = std::function<float(render::Camera3D& camera, float units)>;

enum class KeyEffect {
  kNone,         // not a navigation key
  kViewChanged,  // the camera turned or moved
  kClose,        // the window is to close
};

// Escape and F12 close; the arrows turn (with Control: roll and pitch) or move the camera, as far
// as `limit` lets a move go. Auto-level and the look limits do not apply to keys.
KeyEffect ApplyNavigationKey(render::Camera3D& camera, platform::Key key, bool control,
                             const StepLimit& limit = {});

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
// whether the view changed. Hover picking (no button held) is the caller's. `limit` decides how
// far each drive step goes.
bool SteerWithMouse(render::Camera3D& camera, const Settings& settings, SteeringState& state,
                    platform::Point p, platform::MouseButtons buttons, const StepLimit& limit = {});

// Home and Level start the drags afresh: no offsets to take back, no anchors.
void ForgetDrags(SteeringState& state);

// The heading of a camera with axes `up` and `forward` in degrees, as Yaw turns the start view
// (which looks along +y with z up) to it: the direction of `forward` on the ground, or, looking
// straight up or down, that of the top of the view.
float HeadingOf(const Vector3D& up, const Vector3D& forward);

// The key and mouse table the help window shows.
std::vector<platform::HelpRow> KeysAndMouseHelp();

// The magnitude of a look limit as used for clamping: a negative limit counts as its size, one
// that is not a number as 0.
float LookLimit(float limit);

}  // namespace gyrovue::app
