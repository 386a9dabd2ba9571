// How a frame is shown in an area of the window larger than itself: scaled by a whole number, so
// every frame pixel stays a sharp square, and centred, with black around it. Window points map
// back to the frame pixel under them, so picking and steering see frame coordinates at every
// zoom.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "platform/messages.h"

namespace gyrovue::platform {

// The zooms the View menu offers.
inline constexpr int kMinZoom = 1;
inline constexpr int kMaxZoom = 4;

struct Size {
  int width = 0;
  int height = 0;
  friend bool operator==(const Size&, const Size&) = default;
};

struct Presentation {
  int scale = 1;  // window pixels per frame pixel, along each axis
  Point offset;   // where the frame's top-left corner is in the area
  Size frame;

  // The frame pixel under window point `p`; outside the frame when `p` is on the black around it.
  Point ToFrame(Point p) const {
    return {FloorDiv(std::int64_t{p.x} - offset.x, scale),
            FloorDiv(std::int64_t{p.y} - offset.y, scale)};
  }
  // The window point at the middle of frame pixel `p`.
  Point ToWindow(Point p) const {
    return {Clamp(std::int64_t{p.x} * scale + scale / 2 + offset.x),
            Clamp(std::int64_t{p.y} * scale + scale / 2 + offset.y)};
  }
  // The window rectangle the frame covers.
  Rect Covered() const {
    return {offset.x, offset.y, offset.x + frame.width * scale, offset.y + frame.height * scale};
  }

 private:
  static int FloorDiv(std::int64_t value, int by) {
    std::int64_t q = value / by;
    if (value % by != 0 && value < 0) --q;
    return Clamp(q);
  }
  static int Clamp(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                     std::numeric_limits<int>::max()));
  }
};

// The largest whole scale at which `frame` fits in `area` (at least 1), and where it sits: centred,
// or at the top-left corner along an axis where even scale 1 does not fit.
inline Presentation PresentIn(Size frame, Size area) {
  Presentation p;
  p.frame = frame;
  if (frame.width <= 0 || frame.height <= 0) return p;
  p.scale = std::max(1, std::min(area.width / frame.width, area.height / frame.height));
  p.offset = {std::max(0, (area.width - frame.width * p.scale) / 2),
              std::max(0, (area.height - frame.height * p.scale) / 2)};
  return p;
}

// The largest zoom from kMinZoom to kMaxZoom at which a window of `frame` times the zoom plus
// `extra` (menu bar, borders) fits in `available`; kMinZoom when none does.
inline int FittingZoom(Size frame, Size extra, Size available) {
  int zoom = kMinZoom;
  for (int z = kMinZoom + 1; z <= kMaxZoom; ++z) {
    if (frame.width * z + extra.width <= available.width &&
        frame.height * z + extra.height <= available.height) {
      zoom = z;
    }
  }
  return zoom;
}

}  // namespace gyrovue::platform
