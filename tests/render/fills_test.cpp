/*
 * Draws small polygons into memory frames and checks single pixels and pixel counts for the flat,
 * Gouraud, shaded texture and outline routines. Fills include the pixels on their right and bottom
 * edges. The point arrays repeat the first corner at the end while the count passed leaves the
 * repeat out. The shaded fills multiply a texel by a factor in which 256 means unchanged, then add
 * a highlight and clamp each channel.
 */
#include "render/fills.h"

#include <gtest/gtest.h>

#include <vector>

#include "display/pixel_format.h"
#include "memory_frame.h"
#include "render/scan_conversion.h"

namespace gyrovue::render {
namespace {

using display::PackColor;
using testing::MemoryFrame;

// With both end pixels included each side covers 11 pixels, which is why a fill counts 11 * 11 =
// 121.
const ScreenPoint kSquare[5] = {{10, 10}, {20, 10}, {20, 20}, {10, 20}, {10, 10}};

TEST(Fills, FlatAndGouraudCoverWhatTheTexturedFillCovers) {
  MemoryFrame flat(32, 32);
  FillFlatPolygon(flat.Target(), kSquare, 4, ColorRGB{255, 0, 0});
  EXPECT_EQ(flat.CountNot(0), 121);
  EXPECT_EQ(flat.At(10, 10), 0xF800);
  EXPECT_EQ(flat.At(20, 20), 0xF800);

  const ColorRGB corners[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}};
  MemoryFrame gouraud(32, 32);
  FillGouraudPolygon(gouraud.Target(), kSquare, 4, corners);
  EXPECT_EQ(gouraud.CountNot(0), 121);
  EXPECT_EQ(gouraud.At(10, 10), PackColor(255, 0, 0));
  EXPECT_EQ(gouraud.At(20, 10), PackColor(0, 255, 0));
  EXPECT_EQ(gouraud.At(20, 20), PackColor(0, 0, 255));
  EXPECT_EQ(gouraud.At(10, 20), PackColor(255, 255, 255));
  // Half way along the top edge red and green are both about half.
  const std::uint16_t mid = gouraud.At(15, 10);
  // Red keeps 5 bits and green 6, so one step is 8 or 4 out of 255, and the tolerances allow just
  // that.
  EXPECT_NEAR(display::RedOfPixel(mid), 127, 8);
  EXPECT_NEAR(display::GreenOfPixel(mid), 127, 4);
  EXPECT_TRUE(gouraud.GuardIntact());
}

// Gives all three channels the same factor and highlight, so the expected colour follows from the
// texel alone.
RgbVertexRecord Shade(int u, int v, int factor, std::uint8_t specular) {
  return RgbVertexRecord{u, v, factor, factor, factor, {specular, specular, specular}, 0};
}

TEST(Fills, ShadedTexelsAreModulatedAddedToAndSaturated) {
  // Texel (r, g, b) = (0x80 | 7, 0x40 | 3, 0x20 | 7) and a transparent texel.
  const std::uint16_t texels[2] = {PackColor(0x80, 0x40, 0x20), 0x0000};
  const TextureView texture{texels, 2, 1};
  struct Case {
    int factor;
    std::uint8_t specular;
    std::uint16_t expected;
  };
  // The low bits come back filled when a pixel is unpacked, hence 0x87 for 0x80. In the saturated
  // row blue is 0x27 * 4 = 156 and reaches 255 only with the 200 added.
  const Case cases[] = {
      {256, 0, texels[0]},                                    // unchanged
      {128, 0, PackColor(0x87 / 2, 0x43 / 2, 0x27 / 2)},      // halved
      {256, 16, PackColor(0x87 + 16, 0x43 + 16, 0x27 + 16)},  // highlight added
      {1024, 200, 0xFFFF},                                    // saturated
      {-500, 0, 0x0000},                                      // negative factors clamp to black
  };
  for (const Case& c : cases) {
    const RgbVertexRecord r[4] = {
        Shade(0, 0, c.factor, c.specular), Shade(1, 0, c.factor, c.specular),
        Shade(1, 0, c.factor, c.specular), Shade(0, 0, c.factor, c.specular)};
    // The texture's u runs from 0 at x = 0 to 1 at x = 3, so the left pixel shows the opaque texel
    // and the right one the transparent texel.
    const ScreenPoint p[5] = {{0, 0}, {3, 0}, {3, 1}, {0, 1}, {0, 0}};
    // The background is neither black nor an expected colour, so a skipped pixel differs from one
    // drawn black.
    MemoryFrame f(4, 2, 0x5555);
    FillRgbShadedTexturedPolygon(f.Target(), p, 4, texture, r, true);
    EXPECT_EQ(f.At(0, 0), c.expected) << c.factor << " + " << int{c.specular};
    EXPECT_EQ(f.At(3, 0), 0x5555) << "transparent texel drawn";

    // This record holds the highlight at 32 times the scale of the RGB record.
    const IntensityVertexRecord q[4] = {{0, 0, c.factor, c.specular * 32},
                                        {1, 0, c.factor, c.specular * 32},
                                        {1, 0, c.factor, c.specular * 32},
                                        {0, 0, c.factor, c.specular * 32}};
    MemoryFrame g(4, 2, 0x5555);
    FillIntensityShadedTexturedPolygon(g.Target(), p, 4, texture, q, true);
    // The two fills are compared only for factors up to 1023; the row with 1024 checks just the
    // transparent pixel here.
    if (c.factor <= 1023) {
      EXPECT_EQ(g.At(0, 0), c.expected) << c.factor;
    }
    EXPECT_EQ(g.At(3, 0), 0x5555);
  }
}

TEST(Fills, ShadedFillsDrawNothingForAnEmptyTextureAndWriteFiveFiveFive) {
  const std::uint16_t texels[1] = {0xFFFF};
  const RgbVertexRecord r[4] = {Shade(0, 0, 256, 0), Shade(0, 0, 256, 0), Shade(0, 0, 256, 0),
                                Shade(0, 0, 256, 0)};
  // A width of 0 must stop the fill even though the texel pointer is valid. The frame is still
  // blank afterwards and serves the next fill.
  MemoryFrame f(32, 32);
  FillRgbShadedTexturedPolygon(f.Target(), kSquare, 4, TextureView{texels, 0, 1}, r, false);
  EXPECT_EQ(f.CountNot(0), 0);
  FillRgbShadedTexturedPolygon(f.Target(display::SurfaceLayout::Rgb555), kSquare, 4,
                               TextureView{texels, 1, 1}, r, false);
  EXPECT_EQ(f.At(15, 15), 0x7FFF);
}

TEST(Fills, OutlineIsTheBoundaryInWhite) {
  MemoryFrame f(32, 32);
  DrawPolygonOutline(f.Target(), kSquare, 4);
  // Four sides of 11 pixels share their corners: 4 * 11 - 4 = 40.
  EXPECT_EQ(f.CountNot(0), 40);
  EXPECT_EQ(f.At(10, 10), 0xFFFF);
  EXPECT_EQ(f.At(20, 15), 0xFFFF);
  EXPECT_EQ(f.At(15, 15), 0);
  // A line with a corner at each end: every corner is drawn, nothing beyond the polygon's box.
  MemoryFrame tri(32, 32);
  const ScreenPoint p[4] = {{3, 2}, {28, 9}, {9, 30}, {3, 2}};
  DrawPolygonOutline(tri.Target(), p, 3);
  EXPECT_EQ(tri.At(3, 2), 0xFFFF);
  EXPECT_EQ(tri.At(28, 9), 0xFFFF);
  EXPECT_EQ(tri.At(9, 30), 0xFFFF);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x)
      if (x < 3 || x > 28 || y < 2 || y > 30) {
        EXPECT_EQ(tri.At(x, y), 0);
      }
  MemoryFrame edge(8, 8);
  // Two points make a line there and back. It runs along the diagonal far beyond the 8 by 8 frame,
  // so both corner pixels must be set and nothing outside written.
  const ScreenPoint far[3] = {{-40, -40}, {100, 100}, {-40, -40}};
  DrawPolygonOutline(edge.Target(display::SurfaceLayout::Rgb555), far, 2);
  EXPECT_EQ(edge.At(0, 0), 0x7FFF);
  EXPECT_EQ(edge.At(7, 7), 0x7FFF);
  EXPECT_TRUE(edge.GuardIntact());
}

}  // namespace
}  // namespace gyrovue::render
