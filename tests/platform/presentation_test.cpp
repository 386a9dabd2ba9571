#include "platform/presentation.h"

#include <gtest/gtest.h>

namespace gyrovue::platform {
namespace {

struct Shown {
  Size frame;
  Size area;
  int scale;
  Point offset;
};

TEST(Presentation, TheFrameTakesTheLargestWholeScaleThatFitsCentredOnBlack) {
  const Shown cases[] = {
      {{480, 360}, {480, 360}, 1, {0, 0}},       // the window at zoom 1
      {{480, 360}, {960, 720}, 2, {0, 0}},       // and at zoom 2
      {{320, 240}, {1280, 960}, 4, {0, 0}},      // zoom 4
      {{480, 360}, {1920, 1080}, 3, {240, 0}},   // full screen on a wide screen
      {{640, 480}, {1366, 768}, 1, {363, 144}},  // a screen smaller than twice the frame
      {{480, 360}, {481, 2000}, 1, {0, 820}},    // taller than wide
      {{640, 480}, {480, 360}, 1, {0, 0}},       // too small even for scale 1: top-left
      {{0, 0}, {480, 360}, 1, {0, 0}},           // no frame yet
  };
  for (const Shown& c : cases) {
    SCOPED_TRACE(testing::Message() << c.frame.width << "x" << c.frame.height << " in "
                                    << c.area.width << "x" << c.area.height);
    const Presentation p = PresentIn(c.frame, c.area);
    EXPECT_EQ(p.scale, c.scale);
    EXPECT_EQ(p.offset, c.offset);
  }
}

TEST(Presentation, EveryWindowPixelMapsToTheFramePixelDrawnThereAtEveryZoom) {
  const Size frame{320, 240};
  for (int zoom = kMinZoom; zoom <= kMaxZoom; ++zoom) {
    SCOPED_TRACE(zoom);
    for (const bool fullScreen : {false, true}) {
      const Size area =
          fullScreen ? Size{1920, 1080} : Size{frame.width * zoom, frame.height * zoom};
      const Presentation p = PresentIn(frame, area);
      EXPECT_EQ(p.scale, fullScreen ? 4 : zoom);
      const Rect covered = p.Covered();
      EXPECT_EQ(covered.Width(), frame.width * p.scale);
      // The corners and a middle pixel, and the window pixels of each one's block.
      for (const Point f : {Point{0, 0}, Point{319, 239}, Point{0, 239}, Point{161, 97}}) {
        const Point centre = p.ToWindow(f);
        EXPECT_EQ(p.ToFrame(centre), f);
        const Point first{covered.left + f.x * p.scale, covered.top + f.y * p.scale};
        EXPECT_EQ(p.ToFrame(first), f);
        EXPECT_EQ(p.ToFrame({first.x + p.scale - 1, first.y + p.scale - 1}), f);
        EXPECT_EQ(p.ToFrame({first.x + p.scale, first.y}), (Point{f.x + 1, f.y}));
      }
      // The black around the frame lies outside it, on the side it is on.
      const Point left = p.ToFrame({covered.left - 1, covered.top});
      EXPECT_LT(left.x, 0);
      const Point below = p.ToFrame({covered.left, covered.bottom});
      EXPECT_GE(below.y, frame.height);
    }
  }
}

TEST(Presentation, FittingZoomLeavesRoomForTheMenuBarAndTheBorders) {
  struct Case {
    Size frame, extra, available;
    int zoom;
  };
  const Case cases[] = {
      {{480, 360}, {0, 0}, {1920, 1080}, 3},
      {{480, 360}, {0, 30}, {1920, 1080}, 2},  // 3 x 360 + the menu bar is too high
      {{320, 240}, {10, 60}, {1920, 1050}, 4},
      {{640, 480}, {0, 30}, {1366, 768}, 1},
      {{640, 480}, {0, 30}, {800, 600}, 1},   // even zoom 1 is too large: still 1
      {{320, 240}, {0, 0}, {3840, 2160}, 4},  // never beyond the largest zoom offered
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.available.width << "x" << c.available.height);
    EXPECT_EQ(FittingZoom(c.frame, c.extra, c.available), c.zoom);
  }
}

}  // namespace
}  // namespace gyrovue::platform
