// `gyrovue-tool render` and `bench`, run as a user runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "../support/golden_picture.h"
#include "../support/run_process.h"
#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "platform/png_writer.h"

namespace gyrovue {
namespace {

namespace fs = std::filesystem;

using test_support::ProcessRun;

class RenderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  // The start picture and the diagnostic file are looked for in the working directory.
  ProcessRun Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProcess(std::move(argv), dir_, dir_.Path());
  }

  static std::string Gallery() { return test_support::GalleryFolder() + "/gallery.cfg"; }

  // The PNG at `path` has the pixels of the viewer's golden frame `golden`.
  static void ExpectSamePicture(const std::string& path, const std::string& golden) {
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(platform::ReadPngRgb8(path, &w, &h, &rgb, &error)) << error;
    test_support::ExpectSameAsGolden(std::string(GYROVUE_TEST_DATA) + "/app/" + golden, w, h, rgb,
                                     path + " against " + golden);
  }

  test_support::TempDir dir_{"gyrovue-render"};
};

std::string Keys(const char* key, int count) {
  std::string keys;
  for (int k = 0; k < count; ++k) {
    if (k > 0) keys.push_back(',');
    keys.append(key);
  }
  return keys;
}

TEST_F(RenderTest, RendersTheViewsTheViewerDraws) {
  const std::string out = Path("start.png");
  ProcessRun run = Tool({"render", Gallery(), "-o", out, "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectSamePicture(out, "gallery_start.png");

  run = Tool({"render", Gallery(), "--size", "1", "--still", "-o", out, "--keys", ""});
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectSamePicture(out, "gallery_start_still.png");

  run = Tool({"render", Gallery(), "--keys", Keys("up", 65), "-o", out, "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectSamePicture(out, "gallery_place2.png");

  // The default size, with a small texture budget and the diagnostic file on.
  run = Tool({"render", Gallery(), "-o", out, "--texture-memory", "8", "--debug-out"});
  EXPECT_EQ(run.status, 0) << run.err;
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  ASSERT_TRUE(platform::ReadPngRgb8(out, &w, &h, &rgb, &error)) << error;
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 360);
  EXPECT_TRUE(fs::exists(Path("debug.out")));
}

TEST_F(RenderTest, FailuresAndUsage) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int status;
  };
  const std::string out = Path("x.png");
  const std::string g = Gallery();
  const Case cases[] = {
      {"nothing", {"render"}, 2},
      {"no output", {"render", g}, 2},
      {"no scene", {"render", "-o", out}, 2},
      {"a size that does not exist", {"render", g, "-o", out, "--size", "4"}, 2},
      {"an unknown key", {"render", g, "-o", out, "--keys", "up,sideways"}, 2},
      {"an empty key", {"render", g, "-o", out, "--keys", "up,,down"}, 2},
      {"no texture memory", {"render", g, "-o", out, "--texture-memory", "0"}, 2},
      {"texture memory not a number", {"render", g, "-o", out, "--texture-memory", "8M"}, 2},
      {"an unknown option", {"render", g, "-o", out, "--fast"}, 2},
      {"two scenes", {"render", g, g, "-o", out}, 2},
      {"two outputs", {"render", g, "-o", out, "-o", out}, 2},
      {"a shared option without its value", {"render", g, "-o", out, "--size"}, 2},
      {"bench without frames", {"bench", g, "--frames", "0"}, 2},
      {"bench with frames not a number", {"bench", g, "--frames", "3x"}, 2},
      {"bench with render's output option", {"bench", g, "-o", out}, 2},
      {"bench with a bad key", {"bench", g, "--keys", "ctrl+"}, 2},
      {"bench walking nowhere", {"bench", g, "--walk", "0"}, 2},
      {"bench walking backwards", {"bench", g, "--walk", "-10"}, 2},
      {"bench walking no distance", {"bench", g, "--walk", "nan"}, 2},
      {"bench walking a word", {"bench", g, "--walk", "far"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const ProcessRun run = Tool(c.args);
    EXPECT_EQ(run.status, c.status);
    EXPECT_NE(run.err.find("usage: gyrovue-tool"), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(out));

  // A scene that cannot be opened: its message box, with the path as given, and exit 1.
  const ProcessRun missing = Tool({"render", "nowhere/scene.cfg", "-o", out});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("nowhere/scene.cfg"), std::string::npos) << missing.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(RenderTest, AModelThatCannotBeReadIsReportedOnStandardOutput) {
  std::ofstream(Path("lost.cfg")) << "objectstotal 1\nobject lost.mdl 0 0 0\n";
  const ProcessRun run = Tool({"render", Path("lost.cfg"), "-o", Path("lost.png")});
  // The place is dropped and an empty view is drawn.
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("lost.mdl"), std::string::npos) << run.out;
  EXPECT_EQ(run.err, "");
}

// The last line is "ms_per_frame median=M min=A max=B", three decimals each, min <= M <= max.
bool EndsWithFrameTimes(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  const std::size_t start = out.rfind('\n', out.size() - 2);
  const std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
  double median = 0, low = 0, high = 0;
  int used = 0;
  if (std::sscanf(line.c_str(), "ms_per_frame median=%lf min=%lf max=%lf\n%n", &median, &low, &high,
                  &used) != 3 ||
      used != static_cast<int>(line.size()))
    return false;
  char expected[128];
  std::snprintf(expected, sizeof expected, "ms_per_frame median=%.3f min=%.3f max=%.3f\n", median,
                low, high);
  return line == expected && low <= median && median <= high;
}

TEST_F(RenderTest, BenchEndsWithTheFrameTimes) {
  for (const char* still : {"", "--still"}) {
    std::vector<std::string> args = {"bench", Gallery(), "--frames", "3", "--size", "1"};
    if (*still) args.push_back(still);
    const ProcessRun run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(EndsWithFrameTimes(run.out)) << run.out;
  }
  const ProcessRun missing = Tool({"bench", Path("none.cfg")});
  EXPECT_EQ(missing.status, 1);
}

// A place of `walls` walls, each asking for a texture file that is not there: one reader line
// per wall, none of them ending its line.
void WriteMissingTextureScene(const test_support::TempDir& dir, int walls) {
  std::string model = "texture missing.pcx noobject\n";
  for (int k = 0; k < walls; ++k) {
    model +=
        "texturerectangle 1 2 3 4 5 6  -100 200 75 0 -1 0 0 0  -100 200 -75 0 -1 0 0 31"
        "  100 200 -75 0 -1 0 31 31  100 200 75 0 -1 0 31 0\n";
  }
  dir.Write("walls.mdl", model);
  dir.Write("walls.cfg", "objectstotal 1\nobjectwallstotal " + std::to_string(walls) +
                             "\nobject walls.mdl 0 0 0\n");
}

const std::string kMissingTexture = "\a[missing.pcx]:ERROR:Cannot open file\a!! ";

TEST_F(RenderTest, TheToolsOwnLinesStartOnALineOfTheirOwn) {
  WriteMissingTextureScene(dir_, 1);
  const ProcessRun run = Tool({"bench", Path("walls.cfg"), "--frames", "2", "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.rfind(kMissingTexture + "\nframes=2 size=320x240 still=0 ", 0), 0u) << run.out;
  EXPECT_TRUE(EndsWithFrameTimes(run.out)) << run.out;
}

TEST_F(RenderTest, AFileThatMakesNoSceneSaysSo) {
  for (const char* text : {"", "junk\n", "objectwallstotal 4\nobject a.mdl 0"}) {
    dir_.Write("none.cfg", text);
    const ProcessRun run = Tool({"render", Path("none.cfg"), "-o", Path("none.png")});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("No \"ObjectsTotal\" in this file: there is no scene to show.\n"),
              std::string::npos)
        << run.err;
  }
}

TEST_F(RenderTest, AModelFileShowsAtMostTwoHundredReaderLines) {
  WriteMissingTextureScene(dir_, 1000);
  const ProcessRun run = Tool({"render", Path("walls.cfg"), "-o", Path("walls.png")});
  EXPECT_EQ(run.status, 0) << run.err;
  std::string expected;
  for (int k = 0; k < 200; ++k)
    expected += kMissingTexture;
  expected += "\nToo many messages from this model file; the rest are not shown.\n";
  EXPECT_EQ(run.out, expected);
}

// Walking up the gallery enters its next place, which is loaded in one of the timed frames.
TEST_F(RenderTest, BenchWalksAndReportsTheMeanAndTheWorstFrame) {
  const ProcessRun run = Tool({"bench", Gallery(), "--frames", "60", "--walk", "10"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(EndsWithFrameTimes(run.out)) << run.out;
  const std::size_t at = run.out.find("walk units=10 ms_per_frame mean=");
  ASSERT_NE(at, std::string::npos) << run.out;
  double mean = 0, median = 0, worst = 0;
  ASSERT_EQ(
      std::sscanf(run.out.c_str() + at, "walk units=10 ms_per_frame mean=%lf median=%lf worst=%lf",
                  &mean, &median, &worst),
      3)
      << run.out;
  EXPECT_LE(median, worst);
  EXPECT_LE(mean, worst);
}

}  // namespace
}  // namespace gyrovue
