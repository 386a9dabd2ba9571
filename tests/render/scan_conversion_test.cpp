#include "render/scan_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "memory_frame.h"
#include "render/fills.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;
using testing::Uv;

// Must differ from 0, the background of a default frame, because CountNot(0) and RowSpan tell
// painted pixels from untouched ones by value.
constexpr std::uint16_t kInk = 0xF81F;

// Fills with a one-colour texture, so that coverage alone is compared.
void FillSolid(MemoryFrame& frame, std::vector<ScreenPoint> points, bool still = false) {
  static const std::uint16_t texel[4] = {kInk, kInk, kInk, kInk};
  // Sized before the closing corner is appended, so there is one record per real corner. All share
  // u = v = 0, and the texels are equal, so filtering cannot change the colour.
  std::vector<RgbVertexRecord> records(points.size(), Uv(0, 0));
  const int n = static_cast<int>(points.size());
  // Closes the polygon after n was taken, so the repeat is not counted. The list must not be
  // empty, since front() needs an element.
  points.push_back(points.front());
  FillTexturedPolygon(frame.Target(display::SurfaceLayout::Rgb565, still), points.data(), n,
                      TextureView{texel, 2, 2}, records.data(), false);
}

// Returns the first and last inked x of a row, or {-1, -1} when the row has none. Gaps between the
// two go unnoticed, which is why some tests also compare the total pixel count.
std::vector<int> RowSpan(MemoryFrame& f, int y) {
  int first = -1, last = -1;
  for (int x = 0; x < f.width(); ++x)
    if (f.At(x, y) == kInk) {
      if (first < 0) first = x;
      last = x;
    }
  return {first, last};
}

TEST(FillTexturedPolygon, CoversBoundaryPixelsOnAllFourSides) {
  MemoryFrame f(40, 40);
  FillSolid(f, {{10, 10}, {20, 10}, {20, 20}, {10, 20}});
  // Both boundary columns and rows are painted: 10 to 20 inclusive is 11 pixels each way, and 11 *
  // 11 = 121.
  EXPECT_EQ(f.CountNot(0), 121);
  for (int y = 10; y <= 20; ++y)
    EXPECT_EQ(RowSpan(f, y), (std::vector<int>{10, 20}));
  EXPECT_EQ(RowSpan(f, 9)[0], -1);
  EXPECT_EQ(RowSpan(f, 21)[0], -1);
  // Either winding gives the same pixels.
  MemoryFrame g(40, 40);
  FillSolid(g, {{10, 20}, {20, 20}, {20, 10}, {10, 10}});
  EXPECT_EQ(g.Rgb(), f.Rgb());
}

TEST(FillTexturedPolygon, TopRowOfATriangleIsItsApexOrItsWholeTopEdge) {
  MemoryFrame apex(40, 40);
  // The top and bottom rows each hold a single corner, so both spans collapse to one pixel: x = 10
  // on row 0 and x = 0 on row 20.
  FillSolid(apex, {{10, 0}, {20, 10}, {0, 20}});
  EXPECT_EQ(RowSpan(apex, 0), (std::vector<int>{10, 10}));
  EXPECT_EQ(RowSpan(apex, 20), (std::vector<int>{0, 0}));

  MemoryFrame flat(40, 40);
  FillSolid(flat, {{5, 3}, {30, 3}, {12, 25}});
  EXPECT_EQ(RowSpan(flat, 3), (std::vector<int>{5, 30}));
  EXPECT_EQ(RowSpan(flat, 25), (std::vector<int>{12, 12}));
}

TEST(FillTexturedPolygon, ClampsCornersIntoTheFrame) {
  MemoryFrame f(32, 24);
  FillSolid(f, {{-3, 5}, {10, 5}, {10, 8}, {-3, 8}});
  for (int y = 5; y <= 8; ++y)
    EXPECT_EQ(RowSpan(f, y), (std::vector<int>{0, 10}));
  MemoryFrame g(32, 24);
  // Clamped to x 0..31 and y 0..23, these corners become the frame's own corners, so every one of
  // the 32 * 24 = 768 pixels is painted.
  FillSolid(g, {{-100, -50}, {500, -50}, {500, 400}, {-100, 400}});
  EXPECT_EQ(g.CountNot(0), 32 * 24);
  EXPECT_TRUE(g.GuardIntact());
}

TEST(FillTexturedPolygon, RepeatedCornersAreDroppedAndALineThinPolygonStillFills) {
  MemoryFrame f(40, 40);
  // Without the repeated corner only a line from (10, 10) to (20, 20) is left, one pixel on each
  // of 11 rows.
  FillSolid(f, {{10, 10}, {20, 20}, {20, 20}});
  EXPECT_EQ(f.CountNot(0), 11);
  for (int k = 0; k <= 10; ++k)
    EXPECT_EQ(f.At(10 + k, 10 + k), kInk);

  // All corners on one row: the whole row from the leftmost to the rightmost corner.
  MemoryFrame flat(40, 8);
  FillSolid(flat, {{12, 3}, {30, 3}, {5, 3}});
  EXPECT_EQ(RowSpan(flat, 3), (std::vector<int>{5, 30}));
  // Both ends count: 30 - 5 + 1 = 26 pixels, and none on any other row.
  EXPECT_EQ(flat.CountNot(0), 26);

  MemoryFrame one(8, 8);
  FillSolid(one, {{3, 4}, {3, 4}, {3, 4}});
  EXPECT_EQ(one.CountNot(0), 1);
  EXPECT_EQ(one.At(3, 4), kInk);
}

TEST(FillTexturedPolygon, DrawsNothingWithoutASurfaceOrATextureOrTwoBytesPerPixel) {
  const std::uint16_t texel[1] = {kInk};
  const RgbVertexRecord records[3] = {Uv(0, 0), Uv(0, 0), Uv(0, 0)};
  const ScreenPoint points[4] = {{1, 1}, {6, 1}, {3, 6}, {1, 1}};
  MemoryFrame f(8, 8);
  // A copy of the target, so clearing its address leaves the later f.Target() calls unaffected.
  display::FrameTarget unlocked = f.Target();
  unlocked.address = nullptr;
  FillTexturedPolygon(unlocked, points, 3, TextureView{texel, 1, 1}, records, false);
  display::FrameTarget palette = f.Target();
  palette.bytesPerPixel = 1;
  FillTexturedPolygon(palette, points, 3, TextureView{texel, 1, 1}, records, false);
  FillTexturedPolygon(f.Target(), points, 3, TextureView{texel, 0, 1}, records, false);
  FillTexturedPolygon(f.Target(), points, 3, TextureView{texel, 1, 0}, records, false);
  FillTexturedPolygon(f.Target(), points, 0, TextureView{texel, 1, 1}, records, false);
  // All five calls aim at the same frame, so one check at the end covers a null address, one byte
  // per pixel, zero texture width, zero height and zero corners.
  EXPECT_EQ(f.CountNot(0), 0);
  EXPECT_TRUE(f.GuardIntact());
}

// A texture of alternating black and white columns, magnified: a still frame blends them into
// greys; a moving frame, or a still one whose run leaves the texture (u = -1), shows only black
// and white, because those runs are drawn with nearest texels.
TEST(FillTexturedPolygon, StillFramesFilterOnlyRunsInsideTheTexture) {
  std::vector<std::uint16_t> columns(std::size_t{8} * 8);
  // The width of 8 is even, so the parity of the index equals the parity of the column and every
  // row has the same stripes.
  for (int i = 0; i < 64; ++i)
    columns[i] = (i % 2) ? 0xFFFF : 0x0000;
  const TextureView texture{columns.data(), 8, 8};
  auto draw = [&](bool still, int leftU) {
    // The background is neither black nor white, so a pixel left unpainted would count as grey.
    // The expectations of zero greys therefore also require full coverage.
    MemoryFrame f(64, 16, 0x0841);
    const ScreenPoint p[5] = {{0, 0}, {63, 0}, {63, 15}, {0, 15}, {0, 0}};
    const RgbVertexRecord r[4] = {Uv(leftU, 0), Uv(7, 0), Uv(7, 7), Uv(leftU, 7)};
    FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, still), p, 4, texture, r, false);
    int greys = 0, blackOrWhite = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 64; ++x) {
        const std::uint16_t v = f.At(x, y);
        (v == 0 || v == 0xFFFF ? blackOrWhite : greys) += 1;
      }
    return std::pair{greys, blackOrWhite};
  };
  // Moving from u = 0 to 7 over 63 pixels advances about a ninth of a texel per pixel, so most
  // samples fall between a black and a white column. The bound is half of the 1024 pixels.
  EXPECT_GT(draw(true, 0).first, 64 * 16 / 2);
  EXPECT_EQ(draw(false, 0).first, 0);
  EXPECT_EQ(draw(true, -1).first, 0);
}

// Type 6 hands over 16-byte records, type 7 24-byte ones; both start with u and v.
TEST(FillTexturedPolygon, ReadsTextureCoordinatesFromEitherRecordSize) {
  const std::uint16_t texels[4] = {0x0001, 0x0002, 0x0003, 0x0004};
  const ScreenPoint p[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  const RgbVertexRecord wide[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  const IntensityVertexRecord narrow[4] = {{0, 0, 7, 7}, {1, 0, 7, 7}, {1, 1, 7, 7}, {0, 1, 7, 7}};
  MemoryFrame a(2, 2), b(2, 2);
  FillTexturedPolygon(a.Target(), p, 4, TextureView{texels, 2, 2}, wide, false);
  // The last argument gives the distance in bytes between records, so the narrow array is stepped
  // through by its own record size.
  FillTexturedPolygon(b.Target(), p, 4, TextureView{texels, 2, 2}, narrow, false,
                      kIntensityVertexRecordBytes);
  EXPECT_EQ(a.Rgb(), b.Rgb());
  // Equal frames could still both be wrong, so two texels are checked by value: (1, 1) reads index
  // 1 * 2 + 1 = 3, which holds 4.
  EXPECT_EQ(b.At(0, 0), 1);
  EXPECT_EQ(b.At(1, 1), 4);
}

TEST(FillTexturedPolygon, TransparentTexelsLeaveTheFrameUnchanged) {
  const std::uint16_t texels[4] = {0x0000, 0xF800, 0xF800, 0x0000};  // 2 x 2 checker
  const RgbVertexRecord r[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 1), Uv(0, 1)};
  // One pixel per texel puts each sample exactly on a texel, so the same values are expected from
  // still and moving frames.
  const ScreenPoint p[5] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0, 0}};
  for (bool still : {false, true}) {
    for (bool transparent : {false, true}) {
      // The background differs from both texel values, which separates a skipped pixel from one
      // written as 0.
      MemoryFrame f(2, 2, 0x5555);
      FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, still), p, 4,
                          TextureView{texels, 2, 2}, r, transparent);
      EXPECT_EQ(f.At(1, 0), 0xF800);
      EXPECT_EQ(f.At(0, 0), transparent ? 0x5555 : 0x0000) << still;
      EXPECT_EQ(f.At(1, 1), transparent ? 0x5555 : 0x0000) << still;
    }
  }
}

TEST(FillTexturedPolygon, WritesFiveFiveFiveWhenTheSurfaceIsNotFiveSixFive) {
  for (display::SurfaceLayout layout :
       {display::SurfaceLayout::Rgb555, display::SurfaceLayout::Unknown}) {
    for (bool still : {false, true}) {
      // Green shrinks from six bits to five and moves down: 0x07E0 becomes 0x03E0, and white
      // 0xFFFF becomes 0x7FFF with the top bit clear.
      const std::uint16_t texels[2] = {0xFFFF, 0x07E0};
      const RgbVertexRecord r[4] = {Uv(0, 0), Uv(1, 0), Uv(1, 0), Uv(0, 0)};
      const ScreenPoint p[5] = {{0, 0}, {1, 0}, {1, 0}, {0, 0}, {0, 0}};
      MemoryFrame f(2, 1);
      FillTexturedPolygon(f.Target(layout, still), p, 4, TextureView{texels, 2, 1}, r, false);
      EXPECT_EQ(f.At(0, 0), 0x7FFF);
      EXPECT_EQ(f.At(1, 0), 0x03E0);
    }
  }
  MemoryFrame g(4, 4);
  // The temporary vector lives until the end of the full expression, so the pointer from data()
  // stays valid during the call.
  FillFlatPolygon(g.Target(display::SurfaceLayout::Rgb555),
                  std::vector<ScreenPoint>{{0, 0}, {3, 0}, {3, 3}, {0, 0}}.data(), 3,
                  ColorRGB{0, 255, 0});
  EXPECT_EQ(g.At(3, 3), 0x03E0);
}

// Here the right chain reaches the bottom row at (5, 10) before its end (8, 10) while the left
// chain is already at its end (2, 10). The left chain keeps its end corner on the last row instead
// of walking on round the polygon, which would start that row at the top-left corner's x = 0.
TEST(FillTexturedPolygon, AChainAtItsEndStaysThere) {
  MemoryFrame f(16, 12);
  FillSolid(f, {{0, 0}, {10, 0}, {5, 10}, {8, 10}, {2, 10}});
  EXPECT_EQ(RowSpan(f, 10)[0], 2);
  EXPECT_EQ(RowSpan(f, 0), (std::vector<int>{0, 10}));
}

// A polygon's corners, each with its texture coordinates, repeated as given: repeated corners
// and corners clamped onto the same frame pixel are left out, whatever the corner count. Up to
// eight corners are worked out ahead and larger polygons are looked at in place, so each shape is
// also drawn padded past eight corners and must give the frame of its plain corners.
TEST(FillTexturedPolygon, RepeatedCornersGiveThePlainPolygonsFrameAtAnyCornerCount) {
  struct Corner {
    ScreenPoint at;
    RgbVertexRecord uv;
  };
  auto draw = [](const std::vector<Corner>& corners, const std::vector<int>& repeats, bool still) {
    std::vector<ScreenPoint> p;
    std::vector<RgbVertexRecord> r;
    for (std::size_t i = 0; i < corners.size(); ++i)
      for (int k = 0; k <= repeats[i % repeats.size()]; ++k) {
        // A repeat's own coordinates are never used: the first of equal corners stands for all.
        p.push_back(corners[i].at);
        r.push_back(k == 0 ? corners[i].uv : Uv(corners[i].uv.u + 5 * k, corners[i].uv.v - 3));
      }
    const int n = static_cast<int>(p.size());
    p.push_back(p.front());
    std::vector<std::uint16_t> texels(std::size_t{16} * 16);
    for (std::size_t i = 0; i < texels.size(); ++i)
      texels[i] = static_cast<std::uint16_t>(0x0821 * (i % 31) + i);
    MemoryFrame f(40, 30);
    FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, still), p.data(), n,
                        TextureView{texels.data(), 16, 16}, r.data(), false);
    return f.Rgb();
  };
  const std::vector<std::vector<Corner>> shapes = {
      {{{4, 3}, Uv(0, 0)}, {{30, 5}, Uv(15, 1)}, {{33, 25}, Uv(14, 15)}, {{2, 22}, Uv(1, 13)}},
      {{{20, 1}, Uv(8, 0)},
       {{36, 12}, Uv(15, 7)},
       {{25, 28}, Uv(10, 15)},
       {{6, 24}, Uv(2, 12)},
       {{3, 8}, Uv(0, 4)}},
      {{{10, 2}, Uv(3, 3)}, {{35, 18}, Uv(40, -9)}, {{5, 27}, Uv(-20, 30)}},
      // The first two clamp onto (0, 0); the left edge runs down the frame's side.
      {{{-9, -4}, Uv(0, 0)}, {{-2, -7}, Uv(5, 0)}, {{30, 2}, Uv(15, 2)}, {{-5, 26}, Uv(1, 15)}},
  };
  const std::vector<std::vector<int>> paddings = {{1}, {0, 2}, {3, 0, 0}, {2}};
  for (std::size_t s = 0; s < shapes.size(); ++s)
    for (bool still : {false, true}) {
      const std::vector<std::uint8_t> plain = draw(shapes[s], {0}, still);
      for (const std::vector<int>& repeats : paddings)
        EXPECT_EQ(draw(shapes[s], repeats, still), plain)
            << "shape " << s << " repeated from " << repeats[0] << (still ? ", still" : "");
    }
}

// Input that is not convex, or not monotone in y after truncation, must still end and stay in the
// frame; corners far outside are clamped.
TEST(FillTexturedPolygon, AnyCornersEndAndStayInTheFrame) {
  // The fixed seed makes a build repeat the same trials, so a reported trial number can be
  // reproduced.
  std::mt19937 random(6);
  // Coordinates pass all four sides of the 40 x 30 frame, counts go down to a single corner, and
  // texture coordinates run far outside the 5 x 3 texture.
  std::uniform_int_distribution<int> coordinate(-20, 60), count(1, 9), texcoord(-300, 300);
  const std::vector<std::uint16_t> texels(std::size_t{5} * 3, 0xABCD);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = count(random);
    std::vector<ScreenPoint> p(n + 1);
    std::vector<RgbVertexRecord> r(n);
    for (int i = 0; i < n; ++i) {
      p[i] = {coordinate(random), coordinate(random)};
      r[i] = Uv(texcoord(random), texcoord(random));
      // Above 255, so the shaded fill also meets intensities beyond the eight-bit range.
      r[i].red = r[i].green = r[i].blue = 300;
      // In every fifth trial each corner copies the one before it, which collapses the whole
      // polygon onto p[0].
      if (trial % 5 == 0 && i > 0) p[i] = p[i - 1];
    }
    // Has to follow the loop, since p[0] is only known once it has been drawn.
    p[n] = p[0];
    MemoryFrame f(40, 30);
    const TextureView t{texels.data(), 5, 3};
    FillTexturedPolygon(f.Target(display::SurfaceLayout::Rgb565, trial % 2 == 0), p.data(), n, t,
                        r.data(), false);
    FillRgbShadedTexturedPolygon(f.Target(), p.data(), n, t, r.data(), true);
    FillFlatPolygon(f.Target(), p.data(), n, ColorRGB{1, 2, 3});
    DrawPolygonOutline(f.Target(), p.data(), n);
    // Checked once per trial after all four drawing calls, and an assertion rather than an
    // expectation so that the first failing trial ends the test.
    ASSERT_TRUE(f.GuardIntact()) << "trial " << trial;
  }
}

// Each row a sink is handed, with its edges' x and values, in the order handed; a sink that takes
// a row through corners as the first row of the run below hands the walk the same rows.
template <bool kMerges>
struct RowRecorder {
  std::vector<std::array<std::int32_t, 5>> rows;

  bool MergesCornerRows() const { return kMerges; }
  void VertexRow(int row, Edge<1>& left, Edge<1>& right) { Run(row, 1, left, right, false); }
  void Run(int row, int count, Edge<1>& left, Edge<1>& right, bool) {
    for (int i = 0; i < count; ++i) {
      rows.push_back(
          {row + i, left.x.Value, right.x.Value, left.value[0].Value, right.value[0].Value});
      left.Advance();
      right.Advance();
    }
  }
};

TEST(ScanConversion, ARowThroughCornersMergedIntoTheRunBelowIsTheSameRow) {
  std::mt19937 random(8);
  std::uniform_int_distribution<int> coordinate(-10, 70), count(1, 8), value(-500, 500);
  MemoryFrame f(64, 48);
  for (int trial = 0; trial < 3000; ++trial) {
    const int n = count(random);
    std::vector<ScreenPoint> p(n);
    std::vector<std::int32_t> v(n);
    for (int i = 0; i < n; ++i) {
      p[i] = {coordinate(random), coordinate(random)};
      v[i] = value(random);
      if (trial % 4 == 0 && i > 0) p[i].y = p[i - 1].y;  // flat edges: corners on one row
    }
    auto values = [&](int i) { return std::array<std::int32_t, 1>{v[i]}; };
    RowRecorder<false> apart;
    RowRecorder<true> merged;
    ScanConvertPolygon<1>(f.Target(), p.data(), n, values, apart);
    ScanConvertPolygon<1>(f.Target(), p.data(), n, values, merged);
    ASSERT_EQ(merged.rows, apart.rows) << "trial " << trial;
  }
}

}  // namespace
}  // namespace gyrovue::render
