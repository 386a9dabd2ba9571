// The golden comparison itself: what a mismatch says and which pictures it leaves behind.
#include "golden_picture.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/png_writer.h"
#include "temp_dir.h"

namespace gyrovue::test_support {
namespace {

namespace fs = std::filesystem;

// Writes a small generated picture as the golden PNG, compares it or an altered copy with that
// golden, and checks both the returned text and the pictures left in the failure folder. The
// fixture lays down the golden before the body of a case runs, and each case has a temporary
// folder of its own, so no case sees another's leftovers. Old failure pictures are planted first,
// to show that a comparison clears them away. Pictures that come back are loaded again and
// compared by their pixels, not by their file bytes.
constexpr int kWidth = 4, kHeight = 3;
constexpr std::size_t kPixels = std::size_t{kWidth} * kHeight;
constexpr std::size_t kStride = std::size_t{3} * kWidth;

// Every pixel a colour of its own, so that a wrong pixel cannot pass for a neighbour.
std::vector<std::uint8_t> Picture() {
  std::vector<std::uint8_t> rgb;
  for (int i = 0; i < static_cast<int>(kPixels); ++i) {
    // With i from 0 to 11 no channel leaves the range of a byte: red ends at 220, green at 90,
    // blue at 18. Pixel 1 is (20, 190, 8), which the mismatch case expects to be named.
    rgb.push_back(static_cast<std::uint8_t>(20 * i));
    rgb.push_back(static_cast<std::uint8_t>(200 - 10 * i));
    rgb.push_back(static_cast<std::uint8_t>(7 + i));
  }
  return rgb;
}

struct Png {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
};

Png Read(const std::string& path) {
  Png png;
  std::string error;
  // A failed read is recorded but does not stop the case, so a caller that indexes into the pixels
  // checks their number first.
  EXPECT_TRUE(platform::ReadPngRgb8(path, &png.width, &png.height, &png.rgb, &error)) << error;
  return png;
}

class GoldenPictureTest : public ::testing::Test {
 protected:
  // The body runs after the members below are initialised, so golden_ already holds its path.
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  GoldenPictureTest() {
    std::string error;
    EXPECT_TRUE(platform::WritePngRgb8(golden_, kWidth, kHeight, Picture().data(), kStride, &error))
        << error;
  }

  std::string Failure(const std::string& file) const { return failures_ + "/" + file; }

  // Must stay the first member: the two paths below are built from it in the order of declaration.
  TempDir dir_{"gyrovue-golden"};
  const std::string golden_ = dir_.File("frame.png");
  // Only a path so far. The folder comes into being when a picture is written there, so writing
  // has to make both levels.
  const std::string failures_ = dir_.File("failures/Suite.Case");
};

TEST_F(GoldenPictureTest, AMatchSaysNothingAndClearsAnEarlierFailure) {
  // The contents need not be a PNG, as the comparison removes these by name without reading them.
  // The names come from the golden's stem, frame.
  dir_.Write("failures/Suite.Case/frame.actual.png", "old");
  dir_.Write("failures/Suite.Case/frame.diff.png", "old");
  EXPECT_EQ(CompareWithGolden(golden_, kWidth, kHeight, Picture(), failures_), "");
  EXPECT_FALSE(fs::exists(Failure("frame.actual.png")));
  EXPECT_FALSE(fs::exists(Failure("frame.diff.png")));
}

TEST_F(GoldenPictureTest, AMismatchNamesTheFirstPixelAndLeavesTheDrawnPictureAndTheDifferences) {
  std::vector<std::uint8_t> drawn = Picture();
  // Pixels (1, 0) and (3, 2); the first one in reading order is (1, 0).
  drawn[std::size_t{3} * 1 + 2] ^= 1;
  // Pixel 11 is x 3, y 2 (2 * 4 + 3); its red goes from 220 to 0.
  drawn[std::size_t{3} * 11] = 0;
  const std::string problem = CompareWithGolden(golden_, kWidth, kHeight, drawn, failures_);
  EXPECT_NE(problem.find("2 of 12 pixels differ"), std::string::npos) << problem;
  EXPECT_NE(problem.find("the first at (1, 0): golden (20, 190, 8), drawn (20, 190, 9)"),
            std::string::npos)
      << problem;
  EXPECT_NE(problem.find(Failure("frame.actual.png")), std::string::npos) << problem;
  EXPECT_NE(problem.find(Failure("frame.diff.png")), std::string::npos) << problem;

  const Png actual = Read(Failure("frame.actual.png"));
  EXPECT_EQ(actual.width, kWidth);
  EXPECT_EQ(actual.height, kHeight);
  EXPECT_EQ(actual.rgb, drawn);

  const Png diff = Read(Failure("frame.diff.png"));
  // Stops the case here on a wrong size, since the loop below indexes by the golden's pixel count.
  ASSERT_EQ(diff.rgb.size(), drawn.size());
  const std::vector<std::uint8_t> golden = Picture();
  for (std::size_t i = 0; i < kPixels; ++i) {
    const std::uint8_t* d = &diff.rgb[3 * i];
    if (i == 1 || i == 11) {
      EXPECT_EQ((std::vector<int>{d[0], d[1], d[2]}), (std::vector<int>{255, 0, 255})) << i;
    } else {
      // The bytes widen to int before they are added, so the sum cannot wrap. Pixel 0 gives (0 +
      // 200 + 7) / 9 = 23.
      const int dim = (golden[3 * i] + golden[3 * i + 1] + golden[3 * i + 2]) / 9;
      EXPECT_EQ((std::vector<int>{d[0], d[1], d[2]}), (std::vector<int>{dim, dim, dim})) << i;
    }
  }
}

TEST_F(GoldenPictureTest, AWrongSizeOrAMissingGoldenLeavesTheDrawnPictureOnly) {
  struct Case {
    const char* what;
    std::string golden;
    int width, height;
    const char* said;
  };
  // Swapping the sides keeps the 36 bytes, so the first case passes the check of the byte count
  // and fails only against the golden's 4 x 3.
  const Case cases[] = {
      {"another size", golden_, kHeight, kWidth, "drawn 3 x 4, the golden "},
      {"no golden file", dir_.File("missing.png"), kWidth, kHeight,
       "(scripts/regenerate-goldens writes it)"},
  };
  for (const Case& c : cases) {
    const std::string stem = fs::path(c.golden).stem().string();
    // As if an earlier run of the same size had failed.
    dir_.Write("failures/Suite.Case/" + stem + ".diff.png", "old");
    const std::string problem =
        CompareWithGolden(c.golden, c.width, c.height, Picture(), failures_);
    EXPECT_NE(problem.find(c.said), std::string::npos) << c.what << ": " << problem;
    EXPECT_NE(problem.find(Failure(stem + ".actual.png")), std::string::npos)
        << c.what << ": " << problem;
    const Png actual = Read(Failure(stem + ".actual.png"));
    EXPECT_EQ(actual.width, c.width) << c.what;
    EXPECT_EQ(actual.rgb, Picture()) << c.what;
    // Without a golden of equal size there is nothing to mark as different, so the planted file
    // must be gone with no new one in its place.
    EXPECT_FALSE(fs::exists(Failure(stem + ".diff.png"))) << c.what;
  }
}

}  // namespace
}  // namespace gyrovue::test_support
