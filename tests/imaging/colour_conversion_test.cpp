/*
 * Checks colour conversion at three levels: single-pixel formulas, converters that turn a row of
 * pixels, and image files loaded through a store. The later levels reuse the numbers of the
 * earlier ones, so a grey index of 24 or 30 seen in a store can be traced back to the formula. The
 * store tests write small files to a temporary directory, set the pixel format and palette before
 * loading, and then compare the stored bytes.
 */
#include "imaging/colour_conversion.h"

#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "image_fixtures.h"
#include "imaging/flat_memory_manager.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;

TEST(PixelFormulasTest, PackExpandAndGreyGiveTheDocumentedValues) {
  // 565 puts five bits of red on top, then six of green and five of blue. For (255, 128, 0) that
  // is 31 << 11 plus 32 << 5, or 0xF800 + 0x0400 = 0xFC00.
  EXPECT_EQ(Pack565(255, 0, 0), 0xF800);
  EXPECT_EQ(Pack565(255, 128, 0), 0xFC00);
  EXPECT_EQ(Pack565(255, 255, 255), 0xFFFF);
  const ColorRGB white = Expand565(0xFF, 0xFF);
  EXPECT_EQ((std::array<int, 3>{white.red, white.green, white.blue}),
            (std::array<int, 3>{255, 255, 255}));
  // Expansion fills the bits that packing dropped with ones: three for red and blue, two for
  // green. Black therefore comes back as (7, 3, 7), and white reaches the full 255.
  const ColorRGB black = Expand565(0x00, 0x00);
  EXPECT_EQ((std::array<int, 3>{black.red, black.green, black.blue}),
            (std::array<int, 3>{7, 3, 7}));
  EXPECT_EQ(GreyIndex(60, 10, 64), 24);
  EXPECT_EQ(GreyIndex(90, 16, 32), 26);
  // A ramp of no entries keeps every intensity at its base instead of wrapping below it.
  EXPECT_EQ(GreyIndex(255, 7, 0), 7);
  EXPECT_EQ(GreyIndex(255, 0, 256), 255);
}

struct ConverterCase {
  RowConversion conversion;
  Bytes source;
  Bytes expected;
};

TEST(RowConverterTest, EachConverterTurnsOnePixelAsDocumented) {
  ColorRGB palette[256] = {};
  palette[5] = ColorRGB{255, 0, 0};
  palette[6] = ColorRGB{10, 20, 30};
  // Packed values are stored low byte first: palette entry 6, (10, 20, 30), packs to 0x08A3 and is
  // expected as A3 08. Three-byte pixels are in the order blue, green, red, so {30, 60, 90} has
  // the mean 60 and the grey index 24 worked out above.
  const ConverterCase cases[] = {
      {RowConversion::kIndexTo565, {5, 6}, {0x00, 0xF8, 0xA3, 0x08}},
      {RowConversion::kIndexToBgr, {5, 6}, {0, 0, 255, 30, 20, 10}},
      {RowConversion::k565ToBgr, {0xFF, 0xFF, 0x00, 0x00}, {255, 255, 255, 7, 3, 7}},
      {RowConversion::kBgrTo565, {0, 128, 255}, {0x00, 0xFC}},
      {RowConversion::kBgrToGrey, {30, 60, 90}, {24}},
      // 0xF800 expands to (248, 0, 0) with zero low bits: 248 / 3 = 82; 63 * 82 / 255 + 10.
      {RowConversion::k565ToGrey, {0x00, 0xF8}, {30}},
  };
  for (const ConverterCase& c : cases) {
    RowConverter converter;
    converter.conversion = c.conversion;
    converter.palette = palette;
    converter.greyBase = 10;
    converter.greyCount = 64;
    converter.Prepare();
    Bytes out(c.expected.size(), 0xEE);
    // Convert takes a count of pixels, not bytes, hence the division: four bytes of 565 are two
    // pixels.
    converter.Convert(c.source.data(), out.data(), c.source.size() / converter.SourceBytes());
    EXPECT_EQ(out, c.expected) << "conversion " << static_cast<int>(c.conversion);
  }
}

TEST(PackRow565Test, EveryLengthAndBothChannelOrdersMatchThePixelFormula) {
  // 37 x 3 gives 111 pixels, just enough for the longest count below. Counts 7, 8 and 9 lie on
  // both sides of a multiple of eight, and 0 must leave the buffer untouched.
  const Bytes pixels = testing::PatternRgb(37, 3, 5);
  for (ChannelOrder order : {ChannelOrder::kRgb, ChannelOrder::kBgr}) {
    for (std::size_t count : {0u, 1u, 7u, 8u, 9u, 16u, 37u, 111u}) {
      Bytes out(count * 2 + 2, 0xEE);
      PackRow565(pixels.data(), out.data(), count, order);
      for (std::size_t i = 0; i < count; ++i) {
        // The source has three bytes per pixel in either order; kBgr only swaps which end is taken
        // as red. The expected value comes from Pack565, so a row must agree with the single-pixel
        // formula at each position.
        const std::uint8_t* p = &pixels[3 * i];
        const std::uint16_t v =
            order == ChannelOrder::kRgb ? Pack565(p[0], p[1], p[2]) : Pack565(p[2], p[1], p[0]);
        ASSERT_EQ(out[2 * i] | (out[2 * i + 1] << 8), v) << count << " " << i;
      }
      EXPECT_EQ(out[count * 2], 0xEE);  // nothing written past the row
    }
  }
}

// The stores are locals of the tests and draw on memory_, so each is destroyed before the manager
// it uses.
class StoreConversionTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
  FlatMemoryManager memory_{900};
};

TEST_F(StoreConversionTest, IndexImagesTakeTheirColoursFromTheFilePaletteOrTheTargetPalette) {
  testing::Palette filePalette{};
  filePalette[5] = ColorRGB{255, 0, 0};
  const Bytes indices = {5, 5, 5};
  testing::PcxSpec pcx{3, 1, 1, 0, indices, true, filePalette};
  const std::string withPalette = dir_.Write("a.pcx", testing::EncodePcx(pcx));
  pcx.withPalette = false;
  const std::string withoutPalette = dir_.Write("b.pcx", testing::EncodePcx(pcx));
  const std::string bpc = dir_.Write("c.bpc", testing::EncodeXpc(3, 1, indices));

  ColorRGB target[256] = {};
  // Blue 8 is the smallest value that survives packing to five bits: 8 >> 3 = 1, stored as 01 00.
  // It cannot be confused with the red of the file's palette at the same index.
  target[5] = ColorRGB{0, 0, 8};
  for (PixelFormat format : {PixelFormat::k565, PixelFormat::kBgr}) {
    DirectedPixmapStore store(8, memory_);
    store.SetPixelFormat(format);
    store.SetPalette(target, 0, 0);
    const ImageId a = testing::Load(store, withPalette);
    const ImageId b = testing::Load(store, withoutPalette);
    const ImageId c = testing::Load(store, bpc);
    ASSERT_TRUE(a && b && c) << store.LastMessage();
    const Bytes red = format == PixelFormat::k565 ? Bytes{0x00, 0xF8} : Bytes{0, 0, 255};
    const Bytes dim = format == PixelFormat::k565 ? Bytes{0x01, 0x00} : Bytes{8, 0, 0};
    Bytes expectRed, expectDim;
    for (int i = 0; i < 3; ++i) {
      expectRed.insert(expectRed.end(), red.begin(), red.end());
      expectDim.insert(expectDim.end(), dim.begin(), dim.end());
    }
    // Only the first file carries a palette, and it wins over the target's. The other two fall
    // back to the target palette.
    EXPECT_EQ(testing::StoredPixels(store, a), expectRed);
    EXPECT_EQ(testing::StoredPixels(store, b), expectDim);
    EXPECT_EQ(testing::StoredPixels(store, c), expectDim);
    EXPECT_EQ(store.Record(a)->bytesPerPixel, format == PixelFormat::k565 ? 2 : 3);
  }

  DirectedPixmapStore noPalette(8, memory_);
  noPalette.SetPixelFormat(PixelFormat::k565);
  EXPECT_EQ(testing::Load(noPalette, withoutPalette), 0u);
  EXPECT_STREQ(noPalette.LastMessage(), "No Palette to extend pseudo-color image");
  // The stores of the loop are gone by now, so zero also shows that their blocks were given back,
  // and that the failed load kept none.
  EXPECT_EQ(memory_.BytesInUse(), 0u);
}

TEST_F(StoreConversionTest, FormatOneMapsFileColoursToTheNearestTargetEntry) {
  testing::Palette filePalette{};
  filePalette[1] = ColorRGB{100, 100, 100};
  filePalette[2] = ColorRGB{12, 200, 7};
  filePalette[3] = ColorRGB{14, 199, 9};
  const std::string path = dir_.Write(
      "m.pcx", testing::EncodePcx(testing::PcxSpec{3, 1, 1, 0, {1, 2, 3}, true, filePalette}));

  ColorRGB target[256];
  for (ColorRGB& c : target)
    c = ColorRGB{100, 100, 100};
  {
    // All entries equal: every colour maps to index 0.
    DirectedPixmapStore store(4, memory_);
    store.SetPixelFormat(PixelFormat::kIndexed);
    store.SetPalette(target, 0, 0);
    const ImageId id = testing::Load(store, path);
    ASSERT_NE(id, 0u) << store.LastMessage();
    EXPECT_EQ(testing::StoredPixels(store, id), (Bytes{0, 0, 0}));
  }
  // Entry 41 repeats entry 40 to test the tie. Entry 7 differs from the file's third colour, (14,
  // 199, 9), by 1 in red alone, while entry 40 differs in all three channels, so 7 must win.
  target[40] = ColorRGB{12, 200, 7};
  target[41] = ColorRGB{12, 200, 7};
  target[90] = ColorRGB{0, 0, 0};
  target[7] = ColorRGB{15, 199, 9};
  {
    DirectedPixmapStore store(4, memory_);
    store.SetPixelFormat(PixelFormat::kIndexed);
    store.SetPalette(target, 0, 0);
    const ImageId id = testing::Load(store, path);
    ASSERT_NE(id, 0u) << store.LastMessage();
    // Exact matches take the lowest index holding the colour; others the nearest.
    EXPECT_EQ(testing::StoredPixels(store, id), (Bytes{0, 40, 7}));
    EXPECT_EQ(store.Record(id)->bytesPerPixel, 1);
  }
}

// The palette's colours are all black here; the results depend on the ramp given with it, base 10
// and 64 entries.
TEST_F(StoreConversionTest, ColourImagesBecomeGreyIndicesInFormatOneOnlyWithATargetPalette) {
  const std::string tpc = dir_.Write("g.tpc", testing::EncodeXpc(2, 1, {30, 60, 90, 0, 0, 0}));
  const std::string hpc = dir_.Write("g.hpc", testing::EncodeXpc(1, 1, {0x00, 0xF8}));
  {
    DirectedPixmapStore store(4, memory_);
    store.SetPixelFormat(PixelFormat::kIndexed);
    EXPECT_EQ(testing::Load(store, tpc), 0u);
    EXPECT_STREQ(store.LastMessage(), "No Palette to generate pseudo-color image");
  }
  ColorRGB target[256] = {};
  DirectedPixmapStore store(4, memory_);
  store.SetPixelFormat(PixelFormat::kIndexed);
  store.SetPalette(target, 10, 64);
  const ImageId t = testing::Load(store, tpc);
  const ImageId h = testing::Load(store, hpc);
  ASSERT_TRUE(t && h) << store.LastMessage();
  // The first pixel has the mean 60 and lands on 24. The black one scales to 0 and lands on the
  // base, 10.
  EXPECT_EQ(testing::StoredPixels(store, t), (Bytes{24, 10}));
  EXPECT_EQ(testing::StoredPixels(store, h), (Bytes{30}));
}

// Neither store is given a palette, since no conversion between these two formats needs one. A
// file already in the store's format keeps its bytes, which is why 0x0000 stays zero in the packed
// store but becomes (7, 3, 7) in the other.
TEST_F(StoreConversionTest, SixteenAndTwentyFourBitFilesMeetInEachFormat) {
  const std::string hpc = dir_.Write("c.hpc", testing::EncodeXpc(2, 1, {0xFF, 0xFF, 0x00, 0x00}));
  const std::string tpc = dir_.Write("c.tpc", testing::EncodeXpc(1, 1, {0, 128, 255}));
  DirectedPixmapStore bgr(4, memory_);
  bgr.SetPixelFormat(PixelFormat::kBgr);
  const ImageId h3 = testing::Load(bgr, hpc);
  const ImageId t3 = testing::Load(bgr, tpc);
  EXPECT_EQ(testing::StoredPixels(bgr, h3), (Bytes{255, 255, 255, 7, 3, 7}));
  EXPECT_EQ(testing::StoredPixels(bgr, t3), (Bytes{0, 128, 255}));
  DirectedPixmapStore packed(4, memory_);
  packed.SetPixelFormat(PixelFormat::k565);
  const ImageId h2 = testing::Load(packed, hpc);
  const ImageId t2 = testing::Load(packed, tpc);
  EXPECT_EQ(testing::StoredPixels(packed, h2), (Bytes{0xFF, 0xFF, 0x00, 0x00}));
  EXPECT_EQ(testing::StoredPixels(packed, t2), (Bytes{0x00, 0xFC}));
}

}  // namespace
}  // namespace gyrovue::imaging
