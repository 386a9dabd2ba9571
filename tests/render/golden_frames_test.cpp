// Small frames drawn by every fill, compared exactly with PNGs in tests/data/render. Setting
// GYROVUE_REGENERATE_GOLDENS=1 (scripts/regenerate-goldens) rewrites them instead; look at every
// rewritten picture before committing it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../support/golden_picture.h"
#include "display/pixel_format.h"
#include "memory_frame.h"
#include "platform/png_writer.h"
#include "render/fills.h"
#include "render/scan_conversion.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;
using testing::Uv;

// The corner coordinates below are chosen for this size, so changing it means regenerating the
// goldens.
constexpr int kWidth = 80, kHeight = 60;

// 16 x 16 bricks: two reds, grey mortar, a transparent hole in one brick.
std::vector<std::uint16_t> Bricks() {
  std::vector<std::uint16_t> t(std::size_t{16} * 16);
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      // Mortar fills the last row of each 8-texel course. The upright joint is at x = 15 in the
      // upper course and at x = 7 in the lower one, since (7 + 8) % 16 = 15, which shifts the
      // courses by half a brick.
      const bool mortar = y % 8 == 7 || (x + (y / 8) * 8) % 16 == 15;
      const std::uint16_t brick =
          (x / 4 + y) % 3 ? display::PackColor(180, 60, 40) : display::PackColor(220, 120, 60);
      t[y * 16 + x] = mortar ? display::PackColor(160, 160, 150) : brick;
      // Comes after the brick colour so that the 0 wins: a 3 x 3 patch at x 4 to 6, y 2 to 4,
      // which touches no mortar.
      if (x >= 4 && x < 7 && y >= 2 && y < 5) t[y * 16 + x] = 0;
    }
  return t;
}

// Repeats the first corner at the end. The fills are still given the number of corners, so a quad
// passes 4 with five points in memory; p must not be empty.
void Closed(std::vector<ScreenPoint>& p) {
  p.push_back(p.front());
}

void DrawTextured(MemoryFrame& f, bool still) {
  const std::vector<std::uint16_t> bricks = Bricks();
  const TextureView t{bricks.data(), 16, 16};
  // A tilted quad inside the texture (direct or filtered), magnified.
  std::vector<ScreenPoint> quad = {{6, 4}, {40, 10}, {34, 44}, {2, 36}};
  Closed(quad);
  // One record per corner, in the order of the points and with none for the repeated corner; 15 is
  // the last texel of a 16-texel side.
  const RgbVertexRecord inside[4] = {Uv(0, 0), Uv(15, 0), Uv(15, 15), Uv(0, 15)};
  FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, still), quad.data(), 4, t, inside,
                      true);
  // A tiled triangle whose coordinates run past the texture (wrap-around).
  std::vector<ScreenPoint> tri = {{44, 2}, {78, 20}, {50, 58}};
  Closed(tri);
  // Modulo 16, u = -8, u = 40 and v = 56 all fall on texel 8, so coordinates wrap from both below
  // and above the texture.
  const RgbVertexRecord tiled[3] = {Uv(-8, -8), Uv(40, 4), Uv(4, 56)};
  FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, still), tri.data(), 3, t, tiled,
                      false);
}

void DrawFills(MemoryFrame& f) {
  const std::vector<std::uint16_t> bricks = Bricks();
  const TextureView t{bricks.data(), 16, 16};
  std::vector<ScreenPoint> flat = {{2, 2}, {24, 4}, {20, 22}};
  Closed(flat);
  FillFlatPolygon(f.Target(), flat.data(), 3, ColorRGB{40, 90, 200});
  std::vector<ScreenPoint> gouraud = {{28, 2}, {76, 6}, {70, 26}, {30, 24}};
  Closed(gouraud);
  const ColorRGB colours[4] = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 0}};
  FillGouraudPolygon(f.Target(), gouraud.data(), 4, colours);
  std::vector<ScreenPoint> rgb = {{2, 30}, {36, 28}, {38, 58}, {4, 56}};
  Closed(rgb);
  // Coordinates up to 32 lay two repeats of the 16-texel bricks along each side, and the shading
  // differs at every corner so that its interpolation shows in the picture.
  const RgbVertexRecord shaded[4] = {{0, 0, 64, 64, 64, {0, 0, 0}, 0},
                                     {32, 0, 512, 256, 256, {0, 0, 0}, 0},
                                     {32, 32, 256, 256, 512, {120, 120, 120}, 0},
                                     {0, 32, 256, 64, 64, {0, 0, 0}, 0}};
  FillRgbShadedTexturedPolygon(f.Target(), rgb.data(), 4, t, shaded, true);
  std::vector<ScreenPoint> intensity = {{42, 30}, {76, 32}, {72, 58}, {44, 54}};
  Closed(intensity);
  const IntensityVertexRecord lit[4] = {
      {0, 0, 100, 0}, {16, 0, 400, 0}, {16, 16, 256, 160 * 32}, {0, 16, 30, 0}};
  FillIntensityShadedTexturedPolygon(f.Target(), intensity.data(), 4, t, lit, true);
  // Drawn last because it crosses the two textured quads, which would otherwise paint over it. The
  // corner at x = -5 takes two edges out of the frame on the left.
  std::vector<ScreenPoint> wire = {{10, 40}, {30, 34}, {58, 46}, {40, 58}, {-5, 58}};
  Closed(wire);
  DrawPolygonOutline(f.Target(), wire.data(), 5);
}

// A failed ASSERT_TRUE leaves only this helper and not the calling test, so the call belongs at
// the end of a test.
void CompareWithGolden(MemoryFrame& f, const std::string& name) {
  const std::string path = std::string(GYROVUE_TEST_DATA) + "/render/" + name;
  const std::vector<std::uint8_t> rgb = f.Rgb();
  if (test_support::RegeneratingGoldens()) {
    std::string error;
    ASSERT_TRUE(platform::WritePngRgb8(path, f.width(), f.height(), rgb.data(),
                                       std::size_t{3} * f.width(), &error))
        << error;
    // A regenerating run stops here without comparing.
    return;
  }
  test_support::ExpectSameAsGolden(path, f.width(), f.height(), rgb, name);
}

TEST(GoldenFrames, TexturedMovingFrame) {
  MemoryFrame f(kWidth, kHeight);
  DrawTextured(f, false);
  CompareWithGolden(f, "textured_moving.png");
}

// Same shapes as the moving frame; only the stillFrame flag differs, so any difference between the
// two goldens comes from how the fill treats that flag.
TEST(GoldenFrames, TexturedStillFrame) {
  MemoryFrame f(kWidth, kHeight);
  DrawTextured(f, true);
  CompareWithGolden(f, "textured_still.png");
}

TEST(GoldenFrames, OtherRecordTypes) {
  MemoryFrame f(kWidth, kHeight);
  DrawFills(f);
  CompareWithGolden(f, "fills.png");
}

}  // namespace
}  // namespace gyrovue::render
