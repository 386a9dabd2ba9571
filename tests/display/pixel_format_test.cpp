/*
 * Checks the packing of 8-bit channels into a 5-6-5 word, the unpacking, and then both in turn.
 * Packing drops three low bits of red and blue and two of green; unpacking fills them with ones,
 * so 255 survives but 0 returns as 7 or 3.
 */
#include "display/pixel_format.h"

#include <gtest/gtest.h>

#include <vector>

namespace gyrovue::display {
namespace {

TEST(PixelFormatTest, PackColorKeepsTheHighBitsOfEachChannel) {
  struct Case {
    unsigned r, g, b;
    std::uint16_t packed;
  };
  // {8, 4, 8} sets the lowest kept bit of each channel: 0x0800 + 0x0020 + 0x0001 = 0x0821.
  const std::vector<Case> cases = {
      {255, 255, 255, 0xFFFF}, {8, 4, 8, 0x0821},   {0, 0, 0, 0x0000},   {7, 3, 7, 0x0000},
      {255, 0, 0, 0xF800},     {0, 255, 0, 0x07E0}, {0, 0, 255, 0x001F}, {0x1FF, 0, 0, 0xF800},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(PackColor(c.r, c.g, c.b), c.packed) << c.r << "," << c.g << "," << c.b;
  }
}

TEST(PixelFormatTest, UnpackingFillsTheDroppedBitsWithOnes) {
  struct Case {
    std::uint16_t p;
    int red, green, blue;
  };
  // 0x0020 has a green field of 1, which becomes 4 + 3 = 7.
  const std::vector<Case> cases = {
      {0xF800, 255, 3, 7},     {0x0020, 7, 7, 7},   {0x0000, 7, 3, 7},
      {0xFFFF, 255, 255, 255}, {0x07E0, 7, 255, 7}, {0x001F, 7, 3, 255},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RedOfPixel(c.p), c.red) << std::hex << c.p;
    EXPECT_EQ(GreenOfPixel(c.p), c.green) << std::hex << c.p;
    EXPECT_EQ(BlueOfPixel(c.p), c.blue) << std::hex << c.p;
  }
}

TEST(PixelFormatTest, EveryChannelValueSurvivesARoundTripUpToItsDroppedBits) {
  for (unsigned v = 0; v < 256; ++v) {
    EXPECT_EQ(RedOfPixel(PackColor(v, 0, 0)), static_cast<int>(v | 7));
    EXPECT_EQ(GreenOfPixel(PackColor(0, v, 0)), static_cast<int>(v | 3));
    EXPECT_EQ(BlueOfPixel(PackColor(0, 0, v)), static_cast<int>(v | 7));
  }
}

}  // namespace
}  // namespace gyrovue::display
