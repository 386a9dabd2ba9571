/*
 * Exercises a 16-bit pixel surface held in memory, from creation through filling, locking, copying
 * and drawing to saving it as a PNG. Each test creates its own surfaces, so nothing carries over
 * from one test to the next. Pixels go in through Fill, PutBitmap16, CopyFrom or a locked pointer,
 * and are checked through that pointer, State() or ReadPixel. Refusals show as a null pointer or
 * false, and a lock has to be released before the surface can be filled or copied to again.
 */
#include "platform/headless/memory_surface.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/png_writer.h"

namespace gyrovue::platform::headless {
namespace {

// Pitch counts 16-bit pixels, not bytes, so it is added to the pointer unscaled. An x from the
// width up to the pitch reads the padding of that row.
std::uint16_t PixelAt(const LockedPixels& locked, int x, int y) {
  return locked.address[static_cast<std::size_t>(y) * locked.pitch + x];
}

TEST(MemorySurfaceTest, RefusesSizesItCannotHold) {
  // Zero and negative sides are refused, and so is negative padding. The largest side is itself
  // allowed: only kMaxSurfaceSide + 1 fails.
  EXPECT_EQ(MemorySurface::Create(0, 10, PixelLayout::k565), nullptr);
  EXPECT_EQ(MemorySurface::Create(10, -1, PixelLayout::k565), nullptr);
  EXPECT_EQ(MemorySurface::Create(kMaxSurfaceSide + 1, 1, PixelLayout::k565), nullptr);
  EXPECT_EQ(MemorySurface::Create(4, 4, PixelLayout::k565, -1), nullptr);
  EXPECT_NE(MemorySurface::Create(kMaxSurfaceSide, 1, PixelLayout::k565), nullptr);
}

// Values whose two bytes agree are filled by memset, others pixel by pixel; rows with padding
// after them row by row, rows without as one block.
TEST(MemorySurfaceTest, FillReachesEveryPixelButNotThePadding) {
  for (const int padding : {3, 0}) {
    auto surface = MemorySurface::Create(5, 3, PixelLayout::k565, padding);
    ASSERT_NE(surface, nullptr);
    // Zero comes last so that it has to overwrite the 0x5A5A left by the pass before; on a new
    // surface, which starts at zero, a fill that did nothing would pass.
    for (const std::uint16_t value : {0x1234, 0x5A5A, 0x0000}) {
      ASSERT_TRUE(surface->Fill(value));
      LockedPixels locked;
      ASSERT_TRUE(surface->Lock(&locked));
      EXPECT_EQ(locked.pitch, 5 + padding);
      for (int y = 0; y < 3; ++y) {
        // Runs to the pitch, not the width: with padding 3 the columns 5 to 7 must still hold 0
        // after each fill.
        for (int x = 0; x < locked.pitch; ++x)
          EXPECT_EQ(PixelAt(locked, x, y), x < 5 ? value : 0) << x << y << " " << value;
      }
      surface->Unlock();
    }
  }
}

TEST(MemorySurfaceTest, LockIsExclusiveAndBlocksFillAndCopy) {
  auto surface = MemorySurface::Create(4, 4, PixelLayout::k565);
  auto other = MemorySurface::Create(4, 4, PixelLayout::k565);
  LockedPixels first;
  ASSERT_TRUE(surface->Lock(&first));
  // Starts with a non-null address, so the null seen below can only come from the refused Lock
  // clearing it.
  LockedPixels second{reinterpret_cast<std::uint16_t*>(&second), 7};
  EXPECT_FALSE(surface->Lock(&second));
  EXPECT_EQ(second.address, nullptr);
  EXPECT_FALSE(surface->Fill(1));
  EXPECT_FALSE(surface->CopyFrom(*other));
  first.address[0] = 0xBEEF;  // writes through the lock stay
  surface->Unlock();
  Rgb24 c;
  ASSERT_TRUE(surface->ReadPixel(0, 0, &c));
  EXPECT_EQ(c, DecodePixel(0xBEEF, PixelLayout::k565));
  EXPECT_TRUE(surface->Fill(1));
}

TEST(MemorySurfaceTest, CopyPutsTheSourceTopLeftClippedToBoth) {
  // The padding makes the source's pitch 5 for a width of 3, so a copy that took rows as adjacent
  // would shift the second one. Each pixel's value encodes its place: (2, 1) holds 0x112.
  auto back = MemorySurface::Create(3, 2, PixelLayout::k565, 2);
  auto primary = MemorySurface::Create(5, 4, PixelLayout::k565);
  auto small = MemorySurface::Create(2, 1, PixelLayout::k565);
  LockedPixels locked;
  ASSERT_TRUE(back->Lock(&locked));
  for (int y = 0; y < 2; ++y) {
    for (int x = 0; x < 3; ++x)
      locked.address[y * locked.pitch + x] = 0x100 + y * 16 + x;
  }
  back->Unlock();
  ASSERT_TRUE(primary->Fill(0x7777));
  ASSERT_TRUE(primary->CopyFrom(*back));
  ASSERT_TRUE(small->CopyFrom(*back));

  const SurfaceState& p = *primary->State();
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 5; ++x) {
      const int expected = (x < 3 && y < 2) ? 0x100 + y * 16 + x : 0x7777;
      EXPECT_EQ(p.At(x, y), expected) << x << "," << y;
    }
  }
  EXPECT_EQ(small->State()->At(0, 0), 0x100);
  EXPECT_EQ(small->State()->At(1, 0), 0x101);
}

TEST(MemorySurfaceTest, LostSurfaceRefusesWorkUntilRestored) {
  auto surface = MemorySurface::Create(4, 4, PixelLayout::k565);
  auto other = MemorySurface::Create(4, 4, PixelLayout::k565);
  const std::uint16_t word = 0xF800;
  Rgb24 c;
  LockedPixels locked;

  surface->SetLost(true);
  EXPECT_TRUE(surface->IsLost());
  EXPECT_FALSE(surface->Fill(1));
  EXPECT_FALSE(surface->CopyFrom(*other));
  EXPECT_FALSE(other->CopyFrom(*surface));  // a lost source cannot be read either
  EXPECT_FALSE(surface->Lock(&locked));
  EXPECT_FALSE(surface->PutBitmap16(0, 0, &word, 1, 1));
  EXPECT_FALSE(surface->ReadPixel(0, 0, &c));

  EXPECT_TRUE(surface->Restore());
  EXPECT_FALSE(surface->IsLost());
  // Also shows that the Lock refused while lost did not leave the surface locked, since a locked
  // surface refuses Fill.
  EXPECT_TRUE(surface->Fill(1));
  EXPECT_TRUE(surface->Lock(&locked));
  surface->Unlock();
}

TEST(MemorySurfaceTest, PixelsReadBackInTheSurfacesOwnLayout) {
  struct Case {
    PixelLayout layout;
    std::uint16_t word;
    Rgb24 colour;
  };
  const std::vector<Case> cases = {
      {PixelLayout::k565, 0xF800, {255, 0, 0}},    {PixelLayout::k565, 0x07E0, {0, 255, 0}},
      {PixelLayout::k565, 0x001F, {0, 0, 255}},    {PixelLayout::k565, 0x7C00, {123, 130, 0}},
      {PixelLayout::k555, 0x7C00, {255, 0, 0}},    {PixelLayout::k555, 0x03E0, {0, 255, 0}},
      {PixelLayout::k555, 0xF800, {247, 0, 0}},    {PixelLayout::k555, 0x07E0, {8, 255, 0}},
      {PixelLayout::kBgr565, 0xF800, {0, 0, 255}}, {PixelLayout::kBgr565, 0x001F, {255, 0, 0}},
      {PixelLayout::k565, 0x0000, {0, 0, 0}},      {PixelLayout::k555, 0x7FFF, {255, 255, 255}},
  };
  for (const Case& c : cases) {
    auto surface = MemorySurface::Create(2, 2, c.layout);
    ASSERT_TRUE(surface->PutBitmap16(1, 1, &c.word, 1, 1));
    Rgb24 read;
    ASSERT_TRUE(surface->ReadPixel(1, 1, &read));
    EXPECT_EQ(read, c.colour) << std::hex << c.word << " layout " << static_cast<int>(c.layout);
    // In a 2 x 2 surface, x = 2 in row 0 would still index inside the buffer, so x has to be
    // checked against the width by itself.
    EXPECT_FALSE(surface->ReadPixel(2, 0, &read));
    EXPECT_FALSE(surface->ReadPixel(0, -1, &read));
  }
}

TEST(MemorySurfaceTest, BitmapsAreClippedToTheSurface) {
  auto surface = MemorySurface::Create(3, 3, PixelLayout::k565);
  const std::uint16_t words[2 * 3] = {1, 2, 3, 4, 5, 6};  // 3 wide, 2 high
  // Column -1 and the second row, at y = 3, are cut off. Words 2 and 3 therefore land at x = 0 and
  // 1, and x = 2 keeps its initial 0.
  ASSERT_TRUE(surface->PutBitmap16(-1, 2, words, 3, 2));
  const SurfaceState& s = *surface->State();
  EXPECT_EQ(s.At(0, 2), 2);
  EXPECT_EQ(s.At(1, 2), 3);
  EXPECT_EQ(s.At(2, 2), 0);
  EXPECT_EQ(s.At(0, 1), 0);
  // A bitmap wholly outside draws nothing yet still counts as success.
  EXPECT_TRUE(surface->PutBitmap16(1 << 30, 1 << 30, words, 3, 2));
}

TEST(MemorySurfaceTest, PngHoldsEachPixelWithTheDroppedBitsSetToOnes) {
  auto surface = MemorySurface::Create(3, 2, PixelLayout::k565, 1);
  const std::uint16_t words[6] = {0x0000, 0xFFFF, 0xF800, 0x07E0, 0x001F, 0x0821};
  ASSERT_TRUE(surface->PutBitmap16(0, 0, words, 3, 2));
  const std::string path = testing::TempDir() + "/surface_" + std::to_string(getpid()) + ".png";
  std::string error;
  ASSERT_TRUE(SaveSurfacePng(*surface->State(), path, &error)) << error;

  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  ASSERT_TRUE(ReadPngRgb8(path, &width, &height, &rgb, &error)) << error;
  unlink(path.c_str());
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  // Unlike ReadPixel, which gives 0 for black, the PNG fills the low bits with ones: 0x0000
  // becomes 7, 3, 7. In 0x0821 each channel is 1, giving 8 + 7 = 15, 4 + 3 = 7 and 15.
  const std::vector<std::uint8_t> expected = {
      7, 3,   7, 255, 255, 255, 255, 3, 7,   //
      7, 255, 7, 7,   3,   255, 15,  7, 15,  //
  };
  EXPECT_EQ(rgb, expected);
}

TEST(MemorySurfaceTest, PngReportsAnUnwritablePath) {
  auto surface = MemorySurface::Create(2, 2, PixelLayout::k565);
  std::string error;
  EXPECT_FALSE(SaveSurfacePng(*surface->State(), "/nonexistent-dir/x.png", &error));
  EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace gyrovue::platform::headless
