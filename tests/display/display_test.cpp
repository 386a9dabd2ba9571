/*
 * Starts a Display on a HeadlessWindow, whose surfaces live in plain memory, and compares what the
 * Display reports with what the window's surfaces really hold. A test sets the window's layout,
 * padding or planned failures first, because StartDisplay is the call that makes and probes the
 * surfaces. A started display is then driven through LockFrame, writes through the FrameTarget,
 * and UnlockFrame, and ReleaseDisplay drops both surfaces. Start results are the ints 1 and 0,
 * while locks answer with a bool.
 */
#include "display/display.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/headless/headless_window.h"

namespace gyrovue::display {
namespace {

using platform::headless::HeadlessWindow;
using platform::headless::MemorySurface;
using platform::headless::PixelLayout;
using platform::headless::SurfaceState;

TEST(DisplayTest, ModeCodesGiveTheirFrameSizes) {
  struct Case {
    int mode;
    int width, height;
  };
  const std::vector<Case> cases = {{7, 320, 240}, {10, 480, 360}, {11, 640, 480}};
  for (const Case& c : cases) {
    HeadlessWindow window;
    // From a window origin of -20,-7 the client area must still end up at 0,0 on the screen, with
    // exactly the size of the frame.
    window.SetWindowOrigin({-20, -7});
    Display display;
    ASSERT_EQ(display.StartDisplay(window, c.mode), 1) << c.mode;
    EXPECT_TRUE(display.IsStarted());
    EXPECT_EQ(display.ModeCode(), c.mode);
    EXPECT_EQ(display.FrameWidth(), c.width);
    EXPECT_EQ(display.FrameHeight(), c.height);
    EXPECT_EQ(display.PixelFormatCode(), 2);
    EXPECT_EQ(display.FrameBytesPerPixel(), 2);
    // Frame rows carry no padding: mode 7 gives 2 * 320 = 640 bytes. The pitch of the locked
    // surface is a separate value.
    EXPECT_EQ(display.FrameRowBytes(), 2 * c.width);
    EXPECT_TRUE(window.SizeFixed());
    EXPECT_EQ(window.ClientScreenRect(), (platform::Rect{0, 0, c.width, c.height}));
    EXPECT_EQ(display.PrimarySurface()->Width(), c.width);
    EXPECT_EQ(display.BackSurface()->Width(), c.width);
    EXPECT_EQ(display.BackSurface()->Height(), c.height);
  }
}

TEST(DisplayTest, UnknownModeCodesFailAndKeepTheRunningDisplay) {
  HeadlessWindow window;
  Display display;
  ASSERT_EQ(display.StartDisplay(window, kMode480x360), 1);
  // These codes lie around the valid 7, 10 and 11, so a range check in place of an exact match
  // would let 8 or 9 through. A refused code must leave the running display as it was, unlike a
  // start that fails while making surfaces.
  for (int mode : {-1, 0, 6, 8, 9, 12, 13, 99}) {
    EXPECT_EQ(display.StartDisplay(window, mode), 0) << mode;
    EXPECT_TRUE(display.IsStarted());
    EXPECT_EQ(display.ModeCode(), kMode480x360);
  }
}

TEST(DisplayTest, ProbeAnswersTheLayoutOfThePrimary) {
  struct Case {
    PixelLayout layout;
    SurfaceLayout answer;
  };
  const std::vector<Case> cases = {{PixelLayout::k565, SurfaceLayout::Rgb565},
                                   {PixelLayout::k555, SurfaceLayout::Rgb555},
                                   {PixelLayout::kBgr565, SurfaceLayout::Unknown}};
  // Full red, green and blue as 5-5-5 words, then the same as 5-6-5 words. Starting the display
  // leaves them in the first six pixels of the primary's top row, where the loop below reads them
  // back.
  const std::uint16_t probe[6] = {0x7C00, 0x03E0, 0x001F, 0xF800, 0x07E0, 0x001F};
  for (const Case& c : cases) {
    HeadlessWindow window;
    window.SetPrimaryLayout(c.layout);
    Display display;
    ASSERT_EQ(display.StartDisplay(window, kMode320x240), 1);
    EXPECT_EQ(display.Layout(), c.answer);
    EXPECT_EQ(display.Describe().layout, c.answer);
    std::shared_ptr<SurfaceState> primary = window.Primary();
    ASSERT_NE(primary, nullptr);
    for (int x = 0; x < 6; ++x) {
      EXPECT_EQ(primary->At(x, 0), probe[x]) << x;
    }
    // Frames are copied word for word, so the back surface stores pixels as the primary does.
    EXPECT_EQ(window.Back()->layout, c.layout);
  }
}

// Both surfaces give Unknown instead of a guess: one is four pixels wide, too narrow for the six
// probe words in a row, and the other is lost.
TEST(DisplayTest, ProbeOfASurfaceItCannotUseIsNeither) {
  auto narrow = MemorySurface::Create(4, 1, PixelLayout::k565);
  EXPECT_EQ(ProbeSurfaceLayout(*narrow), SurfaceLayout::Unknown);
  auto lost = MemorySurface::Create(8, 8, PixelLayout::k555);
  lost->SetLost(true);
  EXPECT_EQ(ProbeSurfaceLayout(*lost), SurfaceLayout::Unknown);
}

TEST(DisplayTest, SurfacesAreTriedTwice) {
  struct Case {
    int primaryFailures;
    int backFailures;
    int result;
    bool primaryMade;
  };
  // One failure is absorbed by the second try, and each surface has its own two tries, so {1, 1}
  // still starts. With {0, 2} the start fails but the primary made before the back surface stays
  // in place.
  const std::vector<Case> cases = {
      {0, 0, 1, true}, {1, 0, 1, true},  {0, 1, 1, true},
      {1, 1, 1, true}, {2, 0, 0, false}, {0, 2, 0, true},
  };
  for (const Case& c : cases) {
    HeadlessWindow window;
    window.FailPrimarySurfaces(c.primaryFailures);
    window.FailBackSurfaces(c.backFailures);
    Display display;
    EXPECT_EQ(display.StartDisplay(window, kMode480x360), c.result)
        << c.primaryFailures << "," << c.backFailures;
    EXPECT_EQ(display.PrimarySurface() != nullptr, c.primaryMade);
    EXPECT_EQ(display.IsStarted(), c.result == 1);
    // Release must also clean up after a failed start, since {0, 2} still holds a primary here.
    display.ReleaseDisplay();
    EXPECT_EQ(window.Primary(), nullptr);
    EXPECT_EQ(window.Back(), nullptr);
  }
}

TEST(DisplayTest, SecondStartReleasesTheFirstAndReleaseIsRepeatable) {
  HeadlessWindow window;
  Display display;
  display.ReleaseDisplay();  // nothing made yet
  ASSERT_EQ(display.StartDisplay(window, kMode480x360), 1);
  // Weak pointers watch the first surfaces without keeping them alive, so expired() tells whether
  // the display let go of them.
  std::weak_ptr<SurfaceState> firstPrimary = window.Primary();
  std::weak_ptr<SurfaceState> firstBack = window.Back();
  ASSERT_FALSE(firstPrimary.expired());

  // The old surfaces must be gone before the new ones are made.
  window.FailPrimarySurfaces(2);
  EXPECT_EQ(display.StartDisplay(window, kMode640x480), 0);
  EXPECT_TRUE(firstPrimary.expired());
  EXPECT_TRUE(firstBack.expired());

  // The two planned failures were used up by the start above, so the same call now succeeds.
  ASSERT_EQ(display.StartDisplay(window, kMode640x480), 1);
  EXPECT_EQ(window.ClientSize(), (platform::Point{640, 480}));
  EXPECT_EQ(window.Back()->width, 640);
  display.ReleaseDisplay();
  display.ReleaseDisplay();
  EXPECT_FALSE(display.IsStarted());
  EXPECT_EQ(window.Primary(), nullptr);
}

TEST(DisplayTest, LockFrameHandsTheLockedMemoryToTheRasterizer) {
  HeadlessWindow window;
  window.SetPrimaryLayout(PixelLayout::k555);
  window.SetBackSurfacePadding(5);
  Display display;
  ASSERT_EQ(display.StartDisplay(window, kMode320x240), 1);

  FrameTarget target;
  // Set before the lock to show that LockFrame fills in the surface's fields and leaves this one
  // alone.
  target.stillFrame = true;
  ASSERT_TRUE(display.LockFrame(&target));
  std::shared_ptr<SurfaceState> back = window.Back();
  EXPECT_EQ(target.address, back->pixels.get());
  // The pitch counts pixels, not bytes: 320 plus the padding of 5.
  EXPECT_EQ(target.pitch, 325);  // from the lock, not from the frame width
  EXPECT_EQ(target.width, 320);
  EXPECT_EQ(target.height, 240);
  EXPECT_EQ(target.bytesPerPixel, 2);
  EXPECT_EQ(target.layout, SurfaceLayout::Rgb555);
  EXPECT_TRUE(target.stillFrame);
  EXPECT_TRUE(target.Locked());

  *target.RowAddress(3, 2) = 0xABCD;
  EXPECT_EQ(back->At(3, 2), 0xABCD);
  FrameTarget again;
  // A second lock while the first is held is refused, and its target gets no address.
  EXPECT_FALSE(display.LockFrame(&again));
  EXPECT_EQ(again.address, nullptr);

  display.UnlockFrame(&target);
  EXPECT_EQ(target.address, nullptr);
  EXPECT_FALSE(target.Locked());
  // The back surface must accept drawing again, so unlocking has to reach the surface as well as
  // clear the target.
  EXPECT_TRUE(display.BackSurface()->Fill(0));
}

TEST(DisplayTest, LockOfALostOrMissingBackSurfaceGivesNoAddress) {
  HeadlessWindow window;
  Display display;
  FrameTarget target;
  EXPECT_FALSE(display.LockFrame(&target));
  EXPECT_EQ(target.address, nullptr);

  ASSERT_EQ(display.StartDisplay(window, kMode480x360), 1);
  // The cast is unchecked and relies on HeadlessWindow making its surfaces as MemorySurface.
  static_cast<MemorySurface*>(display.BackSurface())->SetLost(true);
  EXPECT_FALSE(display.LockFrame(&target));
  EXPECT_EQ(target.address, nullptr);
  // Starting at -1 tells a count that was set to 0 from one that was never written.
  int count = -1;
  EXPECT_EQ(target.CheckedRowAddress(0, 0, &count), nullptr);
  EXPECT_EQ(count, 0);

  ASSERT_TRUE(display.BackSurface()->Restore());
  EXPECT_TRUE(display.LockFrame(&target));
  display.UnlockFrame(&target);
}

TEST(DisplayTest, CheckedRowAddressStaysInsideTheFrame) {
  HeadlessWindow window;
  window.SetBackSurfacePadding(3);
  Display display;
  ASSERT_EQ(display.StartDisplay(window, kMode320x240), 1);
  FrameTarget target;
  ASSERT_TRUE(display.LockFrame(&target));
  struct Case {
    int x, y;
    bool inside;
    int count;
  };
  // The count is the number of pixels from x to the end of the visible row, so x = 10 gives 310.
  // Column 320 lies in the row's padding, which is real memory, but is still refused.
  const std::vector<Case> cases = {
      {0, 0, true, 320},  {319, 239, true, 1}, {10, 5, true, 310}, {320, 0, false, 0},
      {0, 240, false, 0}, {-1, 0, false, 0},   {0, -1, false, 0},
  };
  for (const Case& c : cases) {
    int count = -1;
    std::uint16_t* p = target.CheckedRowAddress(c.x, c.y, &count);
    EXPECT_EQ(p != nullptr, c.inside) << c.x << "," << c.y;
    EXPECT_EQ(count, c.count) << c.x << "," << c.y;
    if (p) {
      // Rows are 320 + 3 = 323 words apart, so (10, 5) is word 5 * 323 + 10 = 1625.
      EXPECT_EQ(p, target.address + static_cast<std::ptrdiff_t>(c.y) * 323 + c.x);
    }
  }
  display.UnlockFrame(&target);
}

}  // namespace
}  // namespace gyrovue::display
