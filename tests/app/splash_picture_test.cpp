/*
 * Builds small bitmaps in memory, well-formed or damaged in one chosen way, and checks that the
 * parser returns the right pixels or refuses with a reason. MakeBmp turns a BmpSpec into file
 * bytes whose pixel values follow from their coordinates, so the tests can compute what to expect
 * instead of storing pictures. The last test covers the built-in picture at several sizes.
 */
#include "app/splash_picture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace gyrovue {

using app::BuiltInSplash;
using app::kMaxBmpSide;
using app::ParseBmp;
using app::ReadBmpFile;
using app::RgbPicture;

namespace {

using Bytes = std::vector<std::uint8_t>;

// The defaults describe a valid 3 by 2 picture of 24 bits, so a test names just the field it
// changes.
struct BmpSpec {
  int width = 3;
  int height = 2;  // negative: top-down
  int bits = 24;
  std::uint32_t compression = 0;
  std::uint16_t planes = 1;
  std::uint32_t coloursUsed = 0;
  int paletteEntries = 0;  // written after the header
  // Shifts the pixel offset written in the header but not the pixels themselves, so the two
  // disagree.
  std::int64_t pixelOffsetDelta = 0;
  std::size_t cut = 0;  // bytes dropped from the end
};

// Stores the lowest byte first, as the format requires; the caller must leave four bytes from the
// given position.
void Put32(Bytes& b, std::size_t at, std::uint32_t v) {
  for (int k = 0; k < 4; ++k)
    b[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Pixel (x, y) from the top has red 10x + 1, green 10y + 2, blue 7 (index x + 3y for 8 bits,
// with palette entry i = (i, 2i, 3i)).
Bytes MakeBmp(const BmpSpec& s) {
  const int h = s.height < 0 ? -s.height : s.height;
  // Rows are padded to a multiple of four bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
  // 3 words, so 12 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(s.width) * s.bits + 31) / 32 * 4;
  const std::size_t paletteBytes = static_cast<std::size_t>(s.paletteEntries) * 4;
  // The 54 bytes are the file header of 14 and the information header of 40.
  const std::size_t offset = 54 + paletteBytes;
  Bytes b(offset + rowBytes * h, 0);
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<std::uint32_t>(b.size()));
  Put32(b, 10, static_cast<std::uint32_t>(offset + s.pixelOffsetDelta));
  Put32(b, 14, 40);
  Put32(b, 18, static_cast<std::uint32_t>(s.width));
  Put32(b, 22, static_cast<std::uint32_t>(s.height));
  b[26] = static_cast<std::uint8_t>(s.planes);
  b[28] = static_cast<std::uint8_t>(s.bits);
  Put32(b, 30, s.compression);
  Put32(b, 46, s.coloursUsed);
  for (int i = 0; i < s.paletteEntries; ++i) {
    // Palette entries are stored blue, green, red and an unused byte, so red, equal to the index,
    // goes third.
    b[54 + 4 * i] = static_cast<std::uint8_t>(3 * i);
    b[54 + 4 * i + 1] = static_cast<std::uint8_t>(2 * i);
    b[54 + 4 * i + 2] = static_cast<std::uint8_t>(i);
  }
  for (int y = 0; y < h; ++y) {
    // A positive height means the bottom row comes first in the file: with height 2, picture row 0
    // is file row 1.
    const int fileRow = s.height < 0 ? y : h - 1 - y;
    std::uint8_t* row = b.data() + offset + rowBytes * fileRow;
    for (int x = 0; x < s.width; ++x) {
      if (s.bits == 8) {
        row[x] = static_cast<std::uint8_t>(x + 3 * y);
      } else {
        std::uint8_t* p = row + static_cast<std::size_t>(x) * (s.bits / 8);
        p[0] = 7;
        p[1] = static_cast<std::uint8_t>(10 * y + 2);
        p[2] = static_cast<std::uint8_t>(10 * x + 1);
      }
    }
  }
  b.resize(b.size() - s.cut);
  return b;
}

TEST(SplashPicture, ReadsUncompressedBitmapsOfEveryAcceptedDepthAndOrder) {
  struct Case {
    const char* what;
    BmpSpec layout;
  };
  const Case cases[] = {
      {"24 bits, bottom-up", {}},
      {"24 bits, top-down", {.height = -2}},
      {"32 bits", {.bits = 32}},
      {"8 bits with a full palette", {.bits = 8, .paletteEntries = 256}},
      {"8 bits with a short palette", {.bits = 8, .coloursUsed = 6, .paletteEntries = 6}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RgbPicture p;
    std::string why;
    // Asserted because the pixel checks below need a filled picture.
    ASSERT_TRUE(ParseBmp(MakeBmp(c.layout), &p, &why)) << why;
    ASSERT_EQ(p.width, 3);
    ASSERT_EQ(p.height, 2);
    for (int y = 0; y < 2; ++y) {
      for (int x = 0; x < 3; ++x) {
        const std::uint8_t* q = p.Pixel(x, y);
        if (c.layout.bits == 8) {
          const int i = x + 3 * y;
          EXPECT_EQ(q[0], i);
          EXPECT_EQ(q[1], 2 * i);
          EXPECT_EQ(q[2], 3 * i);
        } else {
          EXPECT_EQ(q[0], 10 * x + 1);
          EXPECT_EQ(q[1], 10 * y + 2);
          EXPECT_EQ(q[2], 7);
        }
      }
    }
  }
}

TEST(SplashPicture, RefusesWhatItCannotReadSafely) {
  struct Case {
    const char* what;
    BmpSpec layout;
  };
  // Each row spoils one property. The oversized pictures are a single pixel in the other
  // direction, which keeps the data small while the side is one past the limit.
  const Case cases[] = {
      {"16 bits", {.bits = 16}},
      {"run-length coded", {.bits = 8, .compression = 1, .paletteEntries = 256}},
      {"two planes", {.planes = 2}},
      {"no width", {.width = 0}},
      {"no height", {.height = 0}},
      {"too wide", {.width = kMaxBmpSide + 1, .height = 1}},
      {"too high", {.width = 1, .height = -(kMaxBmpSide + 1)}},
      {"a palette of more than 256", {.bits = 8, .coloursUsed = 300, .paletteEntries = 300}},
      {"a palette past the end",
       {.bits = 8, .coloursUsed = 256, .paletteEntries = 0, .pixelOffsetDelta = 0}},
      {"pixels cut short", {.cut = 1}},
      {"pixels inside the header", {.pixelOffsetDelta = -20}},
      {"pixels past the end", {.pixelOffsetDelta = 100000}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RgbPicture p;
    std::string why;
    EXPECT_FALSE(ParseBmp(MakeBmp(c.layout), &p, &why));
    // A refusal must leave the picture empty and give a reason.
    EXPECT_TRUE(p.Empty());
    EXPECT_FALSE(why.empty());
  }
  RgbPicture p;
  std::string why;
  // Too short to hold a header at all, although the signature is right.
  EXPECT_FALSE(ParseBmp(Bytes{'B', 'M', 0, 0}, &p, &why));
  Bytes notBmp = MakeBmp({});
  notBmp[0] = 'P';
  EXPECT_FALSE(ParseBmp(notBmp, &p, &why));
  EXPECT_FALSE(ReadBmpFile("/dev/zero", &p, &why)) << "not a regular file";
}

TEST(SplashPicture, IndicesPastAShortPaletteShowBlack) {
  RgbPicture p;
  std::string why;
  ASSERT_TRUE(ParseBmp(MakeBmp({.bits = 8, .coloursUsed = 2, .paletteEntries = 2}), &p, &why));
  // The pixel at (1, 0) has index 1, which the two-entry palette covers; the one at (2, 1) has
  // index 2 + 3 = 5, which lies past it and must be black in all three channels.
  EXPECT_EQ(p.Pixel(1, 0)[0], 1);
  for (int k = 0; k < 3; ++k)
    EXPECT_EQ(p.Pixel(2, 1)[k], 0);
}

TEST(SplashPicture, TheBuiltInPictureFillsAnySize) {
  for (int size : {1, 7, 320, 640}) {
    // The added 1 keeps the height positive when the division rounds down to zero: size 1 gives 0
    // + 1, and 640 gives 481.
    RgbPicture p = BuiltInSplash(size, size * 3 / 4 + 1);
    ASSERT_FALSE(p.Empty()) << size;
    EXPECT_EQ(p.width, size);
  }
  EXPECT_TRUE(BuiltInSplash(0, 10).Empty());
}

}  // namespace
}  // namespace gyrovue
