// The quantiser: exact colours when they fit, a palette made for the picture when they do not,
// the see-through texel kept apart, and dithering that keeps the local average.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "image_fixtures.h"
#include "imaging/colour_quantiser.h"
#include "imaging/image_import.h"
#include "imaging/texel_transparency.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;

PixelBuffer RgbOf(int width, int height, const Bytes& rgb) {
  PixelBuffer out;
  EXPECT_TRUE(out.Allocate(width, height, 3));
  std::memcpy(out.Data(), rgb.data(), out.Size());
  return out;
}

// The mean difference per channel between the picture and what the indices show.
double MeanError(const PixelBuffer& rgb, const IndexedImage& indexed) {
  double sum = 0;
  for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
    const ColorRGB p = rgb.Rgb(i);
    const ColorRGB q = indexed.palette[indexed.indices.Data()[i]];
    sum += std::abs(p.red - q.red) + std::abs(p.green - q.green) + std::abs(p.blue - q.blue);
  }
  return sum / (3.0 * static_cast<double>(rgb.PixelCount()));
}

// The same with the fixed palette of 8 reds, 8 greens and 4 blues, each pixel at its nearest.
double MeanError332(const PixelBuffer& rgb) {
  const auto nearest = [](int v, int levels) {
    const int step = 255 / (levels - 1);
    const int level = (v + step / 2) / step;
    return std::abs(v - std::min(level, levels - 1) * 255 / (levels - 1));
  };
  double sum = 0;
  for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
    const ColorRGB p = rgb.Rgb(i);
    sum += nearest(p.red, 8) + nearest(p.green, 8) + nearest(p.blue, 4);
  }
  return sum / (3.0 * static_cast<double>(rgb.PixelCount()));
}

std::string SourceDir() {
  const char* dir = std::getenv("GYROVUE_SOURCE_DIR");
  return dir != nullptr ? dir : "";
}

TEST(ColourQuantiserTest, PicturesOfFewColoursKeepThemExactly) {
  const Bytes rgb = {10, 20, 30, 200, 0, 0, 10, 20, 30, 0, 0, 0, 200, 0, 0, 1, 2, 3};
  const PixelBuffer picture = RgbOf(3, 2, rgb);
  IndexedImage out;
  ASSERT_EQ(Quantise(picture, {}, out), QuantiseResult::kIndexed);
  EXPECT_EQ(out.colours, 4);
  EXPECT_EQ(MeanError(picture, out), 0.0);

  QuantiseOptions three;
  three.colours = 3;
  EXPECT_EQ(IndexExactColours(picture, three, out), QuantiseResult::kTooManyColours);
  ASSERT_EQ(Quantise(picture, three, out), QuantiseResult::kIndexed);
  EXPECT_LE(out.colours, 3);

  QuantiseOptions one;
  one.colours = 1;
  EXPECT_EQ(Quantise(picture, one, out), QuantiseResult::kBadOptions);
}

// The figure authors can rely on: on a smooth photograph-like picture, the palette made for it
// errs less than half as much as a fixed palette of 8-8-4 levels.
TEST(ColourQuantiserTest, APaletteMadeForThePictureHalvesTheErrorOfAFixedOne) {
  const Bytes jpeg = testing::ReadFile(SourceDir() + "/bench/data/plasma1024.jpg");
  ASSERT_FALSE(jpeg.empty()) << "bench/data/plasma1024.jpg not found";
  PixelBuffer picture;
  ASSERT_EQ(ImportPicture(jpeg, PictureKind::kJpeg, picture), "");
  IndexedImage out;
  ASSERT_EQ(Quantise(picture, {}, out), QuantiseResult::kIndexed);
  EXPECT_EQ(out.colours, 256);
  const double ours = MeanError(picture, out);
  const double fixed = MeanError332(picture);
  EXPECT_LE(ours, fixed / 2) << "ours " << ours << ", 3-3-2 " << fixed;
}

// Averaging dark colours could make an entry that packs to 0 (see-through), though none of its
// pixels does; with the see-through texel kept apart, only index 0 may.
TEST(ColourQuantiserTest, TheSeeThroughTexelStaysApart) {
  const int width = 64, height = 64;
  Bytes rgb = testing::PatternRgb(width, height);
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    const std::size_t pixel = i / 3;
    if (pixel % 7 == 0) {
      rgb[i] = rgb[i + 1] = rgb[i + 2] = 0;  // keyed: see-through
    } else if (pixel % 5 == 0) {
      // Dark, but shown: the mean of these packs to 0.
      const bool red = pixel % 2 == 0;
      rgb[i] = red ? 8 : 0;
      rgb[i + 1] = 0;
      rgb[i + 2] = red ? 0 : 8;
    }
  }
  const PixelBuffer picture = RgbOf(width, height, rgb);
  for (const bool dither : {false, true}) {
    QuantiseOptions options;
    options.keepZeroApart = true;
    options.dither = dither;
    options.colours = 16;
    IndexedImage out;
    ASSERT_EQ(Quantise(picture, options, out), QuantiseResult::kIndexed);
    EXPECT_TRUE(PacksToZero(out.palette[0]));
    for (int e = 1; e < out.colours; ++e)
      EXPECT_FALSE(PacksToZero(out.palette[static_cast<std::size_t>(e)])) << "entry " << e;
    for (std::size_t i = 0; i < picture.PixelCount(); ++i)
      ASSERT_EQ(out.indices.Data()[i] == 0, PacksToZero(picture.Rgb(i))) << "pixel " << i;
  }
}

// A ramp reduced to four colours: without dithering it falls into four flat bands; with it, the
// mean over each 8 x 8 block stays close to the ramp's.
TEST(ColourQuantiserTest, DitheringKeepsTheLocalAverage) {
  const int width = 128, height = 16;
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      const auto v = static_cast<std::uint8_t>(x * 2);
      rgb.insert(rgb.end(), {v, v, v});
    }
  const PixelBuffer picture = RgbOf(width, height, rgb);
  const auto blockError = [&](bool dither) {
    QuantiseOptions options;
    options.colours = 4;
    options.dither = dither;
    IndexedImage out;
    EXPECT_EQ(Quantise(picture, options, out), QuantiseResult::kIndexed);
    double error = 0;
    for (int bx = 0; bx < width; bx += 8) {
      double want = 0, got = 0;
      for (int y = 0; y < 8; ++y)
        for (int x = bx; x < bx + 8; ++x) {
          const std::size_t i = static_cast<std::size_t>(y) * width + x;
          want += picture.Rgb(i).red;
          got += out.palette[out.indices.Data()[i]].red;
        }
      error += std::abs(want - got) / 64;
    }
    return error / (width / 8.0);
  };
  const double plain = blockError(false);
  const double dithered = blockError(true);
  EXPECT_LT(dithered, plain * 0.75) << "plain " << plain << ", dithered " << dithered;
}

}  // namespace
}  // namespace gyrovue::imaging
