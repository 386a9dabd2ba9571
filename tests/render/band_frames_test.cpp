// Polygons filled band by band give the pixels they give filled whole: random polygons of every
// fill kind, crossing bands, lying in one, one row high, reaching out of the frame, over textures
// that tile and textures that are a power of two, on moving and still frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "memory_frame.h"
#include "render/band_workers.h"
#include "render/rasterizer.h"
#include "render/screen_polygon.h"

namespace gyrovue::render {
namespace {

using testing::MemoryFrame;

constexpr int kWidth = 97;
constexpr int kHeight = 61;

// The storage a frame's screen polygons point into.
struct RandomFrame {
  std::vector<std::vector<ScreenPoint>> points;
  std::vector<std::vector<std::uint8_t>> attributes;
  std::vector<ScreenPolygon> polygons;
};

std::vector<std::uint16_t> Texels(int w, int h, std::mt19937& random) {
  std::vector<std::uint16_t> texels(static_cast<std::size_t>(w) * h);
  for (std::uint16_t& t : texels)
    t = static_cast<std::uint16_t>(random() % 4 == 0 ? kTransparentTexel : random());
  return texels;
}

// Corners of one polygon: convex ones round a centre (often reaching out of the frame), small ones
// that stay in a few rows, flat ones on a single row, and a few in no order at all.
std::vector<ScreenPoint> Corners(std::mt19937& random) {
  auto in = [&random](int lo, int hi) { return std::uniform_int_distribution(lo, hi)(random); };
  const int n = in(1, 7);
  std::vector<ScreenPoint> corners;
  const int shape = in(0, 9);
  const int cx = in(-10, kWidth + 10), cy = in(-10, kHeight + 10);
  const int radius = shape < 2 ? in(0, 3) : in(2, 60);
  std::vector<double> angles;
  for (int i = 0; i < n; ++i)
    angles.push_back(std::uniform_real_distribution(0.0, 6.283)(random));
  if (shape != 9) std::sort(angles.begin(), angles.end());
  for (const double a : angles) {
    ScreenPoint p{cx + static_cast<int>(radius * std::cos(a)),
                  cy + static_cast<int>(radius * std::sin(a))};
    if (shape == 2) p.y = cy;  // one row
    corners.push_back(p);
  }
  return corners;
}

void AddAttributes(FillKind kind, int n, const TextureView& texture, std::mt19937& random,
                   std::vector<std::uint8_t>& bytes, int& recordBytes) {
  auto append = [&bytes](const auto& value) {
    const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
    bytes.insert(bytes.end(), p, p + sizeof value);
  };
  // Texture coordinates inside the texture, or some rows out of it (those runs wrap while rows
  // of them, on their own, would not), or far out (tiled).
  const int reach = static_cast<int>(random() % 3);
  auto coordinate = [&](int size) {
    const int lo = reach == 0 ? 0 : (reach == 1 ? -size / 2 : -5 * size);
    const int hi = reach == 0 ? size - 1 : (reach == 1 ? size + size / 2 : 5 * size);
    return std::uniform_int_distribution(lo, hi)(random);
  };
  auto level = [&random] { return static_cast<std::uint8_t>(random()); };
  const int points = kind == FillKind::Flat ? 1 : n;
  for (int i = 0; i < points; ++i) {
    switch (kind) {
      case FillKind::Flat:
      case FillKind::Gouraud:
        append(ColorRGB{level(), level(), level()});
        break;
      case FillKind::IntensityShaded:
        append(IntensityVertexRecord{coordinate(texture.width), coordinate(texture.height),
                                     static_cast<std::int32_t>(random() % 1024),
                                     static_cast<std::int32_t>(random() % 4000)});
        recordBytes = kIntensityVertexRecordBytes;
        break;
      case FillKind::RgbShaded:
      case FillKind::Textured:
        append(RgbVertexRecord{
            coordinate(texture.width), coordinate(texture.height),
            static_cast<std::int32_t>(random() % 600), static_cast<std::int32_t>(random() % 600),
            static_cast<std::int32_t>(random() % 600), ColorRGB{level(), level(), level()}, 0});
        recordBytes = kRgbVertexRecordBytes;
        break;
      case FillKind::Outline:
        break;
    }
  }
}

RandomFrame MakeFrame(unsigned seed, const TextureView& texture, int count) {
  std::mt19937 random(seed);
  RandomFrame frame;
  constexpr FillKind kKinds[] = {FillKind::Flat,      FillKind::Gouraud,  FillKind::IntensityShaded,
                                 FillKind::RgbShaded, FillKind::Textured, FillKind::Outline};
  frame.points.reserve(count);
  frame.attributes.reserve(count);
  for (int i = 0; i < count; ++i) {
    const FillKind kind = kKinds[random() % std::size(kKinds)];
    std::vector<ScreenPoint> corners = Corners(random);
    const int n = static_cast<int>(corners.size());
    corners.push_back(corners.front());
    std::vector<std::uint8_t> bytes;
    int recordBytes = 0;
    AddAttributes(kind, n, texture, random, bytes, recordBytes);
    frame.points.push_back(std::move(corners));
    frame.attributes.push_back(std::move(bytes));
    ScreenPolygon p;
    p.points = frame.points.back().data();
    p.count = n;
    p.attributes = frame.attributes.back().empty() ? nullptr : frame.attributes.back().data();
    p.recordBytes = recordBytes;
    p.texture = texture;
    p.fill = kind;
    p.transparent = random() % 3 == 0;
    frame.polygons.push_back(p);
  }
  return frame;
}

struct Case {
  int textureWidth, textureHeight;
  bool still;
};

constexpr Case kCases[] = {{16, 8, false}, {16, 8, true}, {13, 7, false}, {13, 7, true}};

TEST(BandFrames, EveryRowDrawnAsABandOfItsOwnIsTheRowOfTheWholeFill) {
  for (const Case& c : kCases) {
    std::mt19937 random(7);
    const std::vector<std::uint16_t> texels = Texels(c.textureWidth, c.textureHeight, random);
    const TextureView texture{texels.data(), c.textureWidth, c.textureHeight};
    for (unsigned seed = 1; seed <= 60; ++seed) {
      const RandomFrame frame = MakeFrame(seed, texture, 12);
      MemoryFrame whole(kWidth, kHeight), rows(kWidth, kHeight);
      const display::FrameTarget wholeTarget =
          whole.Target(display::SurfaceLayout::Rgb565, c.still);
      const display::FrameTarget rowsTarget = rows.Target(display::SurfaceLayout::Rgb565, c.still);
      for (const ScreenPolygon& p : frame.polygons) {
        RasterizePolygon(wholeTarget, p);
        for (int y = -1; y <= kHeight; ++y)
          RasterizePolygon(rowsTarget, p, RowBand{y, y + 1});
      }
      ASSERT_TRUE(rows.GuardIntact());
      ASSERT_GT(whole.CountNot(0), 0) << "seed " << seed;
      ASSERT_EQ(rows.Rgb(), whole.Rgb()) << "seed " << seed << ", texture " << c.textureWidth << "x"
                                         << c.textureHeight << (c.still ? ", still" : ", moving");
    }
  }
}

TEST(BandFrames, AnyNumberOfThreadsDrawsTheFrameOfOne) {
  std::mt19937 random(11);
  const std::vector<std::uint16_t> texels = Texels(16, 8, random);
  const TextureView texture{texels.data(), 16, 8};
  for (const int threads : {1, 2, 3, 8}) {
    BandWorkers workers(threads);
    ASSERT_EQ(workers.Threads(), threads);
    for (unsigned seed = 100; seed < 130; ++seed) {
      const RandomFrame frame = MakeFrame(seed, texture, 40);
      const bool still = seed % 2 == 0;
      MemoryFrame one(kWidth, kHeight), many(kWidth, kHeight);
      const display::FrameTarget target = many.Target(display::SurfaceLayout::Rgb565, still);
      for (const ScreenPolygon& p : frame.polygons)
        RasterizePolygon(one.Target(display::SurfaceLayout::Rgb565, still), p);
      workers.Draw(target, frame.polygons);
      ASSERT_TRUE(many.GuardIntact());
      ASSERT_EQ(many.Rgb(), one.Rgb()) << threads << " threads, seed " << seed;

      // The bands cover the frame, top to bottom, without gap or overlap, however they are cut.
      const std::span<const RowBand> bands = workers.NextBands();
      ASSERT_EQ(bands.size(), static_cast<std::size_t>(threads));
      int next = 0;
      for (const RowBand& band : bands) {
        EXPECT_EQ(band.first, next);
        EXPECT_LE(band.first, band.end);
        next = band.end;
      }
      EXPECT_EQ(next, kHeight);
    }
  }
}

// Each band clears its own rows before it draws: the frame is the cleared frame drawn by one
// thread, every row cleared once however the bands are cut, nothing written past the frame, and a
// frame of no polygons comes out cleared too.
TEST(BandFrames, BandsThatClearTheirRowsGiveTheClearedFrameDrawn) {
  constexpr std::uint16_t kStale = 0x1234;
  std::mt19937 random(13);
  const std::vector<std::uint16_t> texels = Texels(16, 8, random);
  const TextureView texture{texels.data(), 16, 8};
  for (const int threads : {1, 2, 3, 8}) {
    BandWorkers workers(threads);
    for (unsigned seed = 200; seed < 210; ++seed) {
      const RandomFrame frame = MakeFrame(seed, texture, seed == 200 ? 0 : 40);
      MemoryFrame one(kWidth, kHeight), many(kWidth, kHeight, kStale);
      const display::FrameTarget target = many.Target();
      ASSERT_TRUE(workers.Begin(target, frame.polygons.size(), true));
      for (const ScreenPolygon& p : frame.polygons) {
        RasterizePolygon(one.Target(), p);
        workers.Add(p);
      }
      workers.Finish();
      ASSERT_TRUE(many.GuardIntact());
      ASSERT_EQ(many.Rgb(), one.Rgb()) << threads << " threads, seed " << seed;
    }
  }
}

// Polygons built in their slots draw as polygons handed over whole; a polygon built in a slot
// and not handed over is never drawn, the next one taking its place.
TEST(BandFrames, PolygonsBuiltInPlaceDrawAsPolygonsHandedOver) {
  std::mt19937 random(17);
  const std::vector<std::uint16_t> texels = Texels(16, 8, random);
  const TextureView texture{texels.data(), 16, 8};
  for (const int threads : {1, 3}) {
    BandWorkers workers(threads);
    {
      // A larger frame first: its room is kept, but a frame has only the room it began with.
      MemoryFrame larger(kWidth, kHeight);
      ASSERT_TRUE(workers.Begin(larger.Target(), 100));
      workers.Finish();
    }
    for (unsigned seed = 300; seed < 306; ++seed) {
      const RandomFrame frame = MakeFrame(seed, texture, 30);
      const RandomFrame dropped = MakeFrame(seed + 50, texture, 30);
      MemoryFrame one(kWidth, kHeight), many(kWidth, kHeight);
      const display::FrameTarget target = many.Target();
      ASSERT_TRUE(workers.Begin(target, frame.polygons.size()));
      for (std::size_t i = 0; i < frame.polygons.size(); ++i) {
        RasterizePolygon(one.Target(), frame.polygons[i]);
        ScreenPolygon* slot = workers.Next();
        ASSERT_NE(slot, nullptr);
        *slot = dropped.polygons[i];  // given up: built over by the next one
        slot = workers.Next();
        *slot = frame.polygons[i];
        workers.AddNext();
      }
      EXPECT_EQ(workers.Next(), nullptr) << "room for the polygons begun with, no more";
      workers.Finish();
      ASSERT_TRUE(many.GuardIntact());
      ASSERT_EQ(many.Rgb(), one.Rgb()) << threads << " threads, seed " << seed;
    }
  }
}

TEST(BandFrames, BandsAreCutWhereTheFillWorkIs) {
  // All the work in the bottom rows: with even bands one thread would do it all.
  static const std::array<ScreenPoint, 5> kLow = {ScreenPoint{0, 50}, ScreenPoint{96, 50},
                                                  ScreenPoint{96, 60}, ScreenPoint{0, 60},
                                                  ScreenPoint{0, 50}};
  const ColorRGB colour{200, 100, 50};
  ScreenPolygon low;
  low.points = kLow.data();
  low.count = 4;
  low.attributes = reinterpret_cast<const std::uint8_t*>(&colour);
  MemoryFrame frame(kWidth, kHeight);
  const BandReach reach = BandReachOf(low, frame.Target());
  EXPECT_EQ(reach.top, 50);
  EXPECT_EQ(reach.bottom, 60);
  EXPECT_EQ(reach.width, 97);
  BandWorkers workers(2);
  workers.Draw(frame.Target(), std::span<const ScreenPolygon>(&low, 1));
  const std::span<const RowBand> bands = workers.NextBands();
  ASSERT_EQ(bands.size(), 2u);
  EXPECT_GE(bands[0].end, 50);
  EXPECT_LE(bands[0].end, 60);
  EXPECT_EQ(frame.CountNot(0), 97 * 11);
}

}  // namespace
}  // namespace gyrovue::render
