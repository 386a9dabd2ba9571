/*
 * Finds which named image rectangle lies under a screen point, and checks later that an earlier
 * pick still holds. The fixture loads one tiny image three times into a store, once plain and
 * twice with a rectangle, and then writes the screen corners itself, so no drawing is needed. A
 * rectangle can be hit only after MarkDrawn, so the tests call that first wherever they expect a
 * hit.
 */
#include "app/picking.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>

#include "../support/scratch_folder.h"
#include "imaging/list_memory_manager.h"

namespace gyrovue {

using app::PickRectangle;
using app::StillPicked;

namespace {

using imaging::ImageId;

// A 2 x 2 HPC image.
std::string WriteTinyImage() {
  // The process id keeps test processes that run at the same time from overwriting or removing
  // each other's image.
  const std::string path = ::testing::TempDir() + "picking_" + std::to_string(::getpid()) + ".hpc";
  // Width 2 and height 2, low byte first, then four texels of two bytes each.
  const unsigned char bytes[] = {2, 0, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_TRUE(test_support::WriteBytes(path, bytes, sizeof bytes)) << path;
  return path;
}

class PickingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    image_ = WriteTinyImage();
    ASSERT_TRUE(store_.IsValid());
    store_.SetPixelFormat(imaging::PixelFormat::k565);
    const Vertex3D corners[4] = {};
    plain_ = store_.LoadFile(image_.c_str(), nullptr, nullptr, imaging::ImageKind::kUnknown, true);
    first_ = store_.LoadFile(image_.c_str(), "Left", corners, imaging::ImageKind::kUnknown, true);
    second_ = store_.LoadFile(image_.c_str(), "Right", corners, imaging::ImageKind::kUnknown, true);
    ASSERT_NE(plain_, 0u);
    ASSERT_NE(first_, 0u);
    ASSERT_NE(second_, 0u);
    // On screen: c0 top-left, c1 below it, c2 to the lower right, as a wall seen head-on.
    Place(first_, 100, 50, 200, 150);
    Place(second_, 180, 50, 300, 150);
  }
  void TearDown() override { std::filesystem::remove(image_); }

  // Overwrites the stored corners in place. The id must be one loaded with a rectangle, as the
  // result of Rectangle() is used unchecked; plain_ has none.
  void Place(ImageId id, float left, float top, float right, float bottom, float z = 20.0f) {
    Vertex3D* c = store_.Rectangle(id)->screenCorners;
    c[0] = {left, top, z};
    c[1] = {left, bottom, z};
    c[2] = {right, bottom, z};
    c[3] = {right, top, z};
  }

  std::string image_;
  // Declared before store_, which is built on it and so must also be destroyed first.
  imaging::ListMemoryManager memory_{16};
  imaging::PixmapStore store_{8, memory_};
  ImageId plain_ = 0, first_ = 0, second_ = 0;
};

TEST_F(PickingTest, OnlyDrawnRectanglesCountAndOnlyStrictlyInside) {
  EXPECT_EQ(PickRectangle(&store_, 150, 100), 0u) << "not drawn yet";
  store_.MarkDrawn(plain_);
  store_.MarkDrawn(first_);
  store_.MarkDrawn(second_);
  struct Case {
    int x, y;
    ImageId expected;
  };
  // first_ spans x 100 to 200 and y 50 to 150: (101, 51) is one pixel inside and hits, while (100,
  // 100) lies on the left edge and misses.
  const Case cases[] = {
      {150, 100, first_}, {101, 51, first_},  {199, 149, first_}, {100, 100, 0},
      {150, 50, 0},       {150, 150, 0},      {99, 100, 0},       {250, 100, second_},
      {300, 100, 0},      {190, 100, first_},  // in both: the lower ID comes first
      {0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
    EXPECT_EQ(PickRectangle(&store_, c.x, c.y), c.expected);
  }
  EXPECT_EQ(PickRectangle(nullptr, 150, 100), 0u);
}

TEST_F(PickingTest, RectanglesBehindTheViewerOrUnplacedAreNeverHit) {
  store_.MarkDrawn(first_);
  store_.MarkDrawn(second_);
  // Behind the viewer the corners stay in clip space, which may well hold the point.
  Place(first_, 100, 50, 200, 150, -5.0f);
  EXPECT_EQ(PickRectangle(&store_, 150, 100), 0u);
  Place(first_, 100, 50, 200, 150, 0.0f);
  EXPECT_EQ(PickRectangle(&store_, 150, 100), 0u);
  const float inf = std::numeric_limits<float>::infinity();
  Place(first_, -inf, -inf, inf, inf);
  EXPECT_EQ(PickRectangle(&store_, 150, 100), 0u);
  // x and y hold the point here, so only the depth, which is not a number, can rule the rectangle
  // out.
  Place(first_, 100, 50, 200, 150, std::nanf(""));
  EXPECT_EQ(PickRectangle(&store_, 150, 100), 0u);
  // A rectangle that is ruled out must not end the search: second_ is still found after it.
  EXPECT_EQ(PickRectangle(&store_, 250, 100), second_);
}

TEST_F(PickingTest, StillPickedChecksThePickAgain) {
  store_.MarkDrawn(first_);
  EXPECT_TRUE(StillPicked(&store_, first_, 150, 100));
  EXPECT_FALSE(StillPicked(&store_, first_, 250, 120)) << "the point left the rectangle";
  EXPECT_FALSE(StillPicked(&store_, second_, 250, 100)) << "not drawn";
  EXPECT_FALSE(StillPicked(&store_, plain_, 150, 100)) << "no rectangle";
  EXPECT_FALSE(StillPicked(&store_, 0, 150, 100));
  EXPECT_FALSE(StillPicked(&store_, 99, 150, 100));
  EXPECT_FALSE(StillPicked(nullptr, first_, 150, 100));
}

}  // namespace
}  // namespace gyrovue
