// `gyrovue-tool render` and `bench`, run as a user runs them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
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

// Each test gets a fixture with its own new temporary folder. The usual round is Path for a name
// in that folder, Tool to run the program, then ExpectSamePicture on the PNG it left. As nothing
// in the folder outlives a test, tests cannot see one another's files.
class RenderTest : public ::testing::Test {
 protected:
  std::string Path(const std::string& name) const { return dir_.File(name); }

  // The start picture and the diagnostic file are looked for in the working directory.
  ProcessRun Tool(const std::vector<std::string>& args) {
    // The program's path must come first: RunProcess hands argv[0] to posix_spawn, which takes a
    // path and does not search PATH.
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    // The folder serves twice, as the working directory and as the place where the run's "stdout"
    // and "stderr" files go. A second run truncates those two files, but the ProcessRun of the
    // first already holds its text. A test must not use these two names for files of its own.
    return test_support::RunProcess(std::move(argv), dir_, dir_.Path());
  }

  static std::string Gallery() { return test_support::GalleryFolder() + "/gallery.cfg"; }

  // The PNG at `path` has the pixels of the viewer's golden frame `golden`.
  static void ExpectSamePicture(const std::string& path, const std::string& golden) {
    // A failed ASSERT leaves just this helper, not the test that called it, so the caller goes on
    // with its next run.
    int w = 0, h = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    ASSERT_TRUE(platform::ReadPngRgb8(path, &w, &h, &rgb, &error)) << error;
    test_support::ExpectSameAsGolden(std::string(GYROVUE_TEST_DATA) + "/app/" + golden, w, h, rgb,
                                     path + " against " + golden);
  }

  test_support::TempDir dir_{"gyrovue-render"};
};

// Joins `count` copies with commas: Keys("up", 3) gives "up,up,up" and a count of 0 gives an empty
// string. The comma goes before every copy but the first, because the tool rejects an empty key
// name between commas.
std::string Keys(const char* key, int count) {
  std::string keys;
  for (int k = 0; k < count; ++k) {
    if (k > 0) keys.push_back(',');
    keys.append(key);
  }
  return keys;
}

// The runs write to one path in turn, so each picture has to be compared before the next run
// replaces it. The status check matters for the same reason: a run that wrote nothing would leave
// the earlier picture in place.
TEST_F(RenderTest, RendersTheViewsTheViewerDraws) {
  const std::string out = Path("start.png");
  ProcessRun run = Tool({"render", Gallery(), "-o", out, "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  // Both streams must be empty: the sample scene gives no messages, so the closing line that
  // counts them is not printed either.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
  ExpectSamePicture(out, "gallery_start.png");

  // An empty --keys value is accepted and means no keys at all, unlike an empty name between two
  // commas, which is a usage error.
  run = Tool({"render", Gallery(), "--size", "1", "--still", "-o", out, "--keys", ""});
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectSamePicture(out, "gallery_start_still.png");

  run = Tool({"render", Gallery(), "--keys", Keys("up", 65), "-o", out, "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  ExpectSamePicture(out, "gallery_place2.png");

  // However many threads draw it, the frame is the same.
  for (const char* threads : {"1", "3"}) {
    // The golden frame is the one the first run matched without --threads, so one thread, three
    // threads and the default must all agree.
    run = Tool({"render", Gallery(), "--size", "1", "-o", out, "--threads", threads});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSamePicture(out, "gallery_start.png");
  }

  // The default size, with a small texture budget and the diagnostic file on.
  run = Tool({"render", Gallery(), "-o", out, "--texture-memory", "8", "--debug-out"});
  EXPECT_EQ(run.status, 0) << run.err;
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  std::string error;
  ASSERT_TRUE(platform::ReadPngRgb8(out, &w, &h, &rgb, &error)) << error;
  // With no --size the picture has size 2, 480 x 360. There is no golden comparison here, just the
  // dimensions.
  EXPECT_EQ(w, 480);
  EXPECT_EQ(h, 360);
  // The name is relative, so the file lands in the test's folder, which Tool makes the working
  // directory.
  EXPECT_TRUE(fs::exists(Path("debug.out")));
}

// Home goes back to where the scene starts; Level takes back the pitch, or the roll, where the
// viewer stands. (After both, the heading Level keeps is the one they left, no longer the
// start's.)
TEST_F(RenderTest, HomeAndLevelAsTheViewerHasThem) {
  const std::string out = Path("view.png");
  // The last case tells Level from Home: after 65 steps forward, Level must give the frame of the
  // place reached, gallery_place2.png, and not the start. The first case moves just as far and
  // ends with Home, which must give the start frame.
  const struct {
    std::string keys;
    const char* golden;
  } cases[] = {
      {Keys("up", 65) + ",left,ctrl+up,ctrl+left,home", "gallery_start.png"},
      {"ctrl+up,ctrl+up,level", "gallery_start.png"},
      {"ctrl+right,ctrl+right,level", "gallery_start.png"},
      {Keys("up", 65) + ",ctrl+down,level", "gallery_place2.png"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    const ProcessRun run = Tool({"render", Gallery(), "--size", "1", "-o", out, "--keys", c.keys});
    EXPECT_EQ(run.status, 0) << run.err;
    ExpectSamePicture(out, c.golden);
  }
}

TEST_F(RenderTest, UsageErrorsSayWhatWasWrongAndWhatWouldDo) {
  struct Case {
    // The first argument must be the command's name, since the expected usage line is built from
    // it.
    std::vector<std::string> args;
    // Looked for anywhere in the error output, so a row may hold a whole message with its line end
    // or just the part that matters.
    std::string says;
  };
  const std::string out = Path("x.png");
  const std::string g = Gallery();
  const Case cases[] = {
      {{"render"}, "render: no scene file given\n"},
      {{"render", g}, "render: no picture to write: -o OUT.png\n"},
      {{"render", "-o", out}, "render: no scene file given\n"},
      {{"render", g, "-o", Path("x.jpg")},
       "render: " + Path("x.jpg") + ": render writes PNG only, to a name ending in .png\n"},
      {{"render", g, "-o", Path("x")}, "render writes PNG only"},
      {{"render", g, "-o", out, "--size", "4"},
       "render: --size 4: the sizes are 1 (320 x 240), 2 (480 x 360, the default) and 3 "
       "(640 x 480)\n"},
      {{"render", g, "-o", out, "--size", "two"}, "--size two: the sizes are 1 (320 x 240)"},
      {{"render", g, "-o", out, "--keys", "up,sideways"},
       "render: --keys: sideways is not a key; the keys are left, right, up, down (ctrl+ before "
       "them for Control), home and level, separated by commas\n"},
      {{"render", g, "-o", out, "--keys", "up,,down"}, "--keys: an empty key name between commas"},
      {{"render", g, "-o", out, "--keys", "ctrl+level"},
       "--keys: ctrl+level: ctrl+ goes with the arrows only"},
      {{"render", g, "-o", out, "--keys", "up home"}, "--keys: 'up home' is not a key"},
      {{"render", g, "-o", out, "--texture-memory", "0"},
       "--texture-memory 0: a whole number of MiB from 1 to 1099511627776"},
      {{"render", g, "-o", out, "--texture-memory", "8M"}, "--texture-memory 8M: a whole number"},
      {{"render", g, "-o", out, "--threads", "0"},
       "render: --threads 0: a whole number from 1 to 64\n"},
      {{"bench", g, "--threads", "65"}, "bench: --threads 65: a whole number from 1 to 64\n"},
      {{"bench", g, "--threads", "2x"}, "bench: --threads 2x: a whole number from 1 to 64\n"},
      {{"bench", g, "--threads"}, "bench: --threads needs a value\n"},
      {{"render", g, "-o", out, "--fast"}, "render: unknown option --fast\n"},
      {{"render", g, g, "-o", out}, "render: one scene file only, but " + g + " and " + g},
      {{"render", g, "-o", out, "-o", out}, "render: -o given twice\n"},
      {{"render", g, "-o"}, "render: -o needs the picture to write, OUT.png\n"},
      {{"render", g, "-o", out, "--size"}, "render: --size needs a value\n"},
      {{"render", "", "-o", out}, "render: an empty scene file name\n"},
      {{"bench", g, "--frames", "0"}, "bench: --frames 0: a whole number from 1 to 1000000\n"},
      {{"bench", g, "--frames", "3x"}, "bench: --frames 3x: a whole number from 1 to 1000000\n"},
      {{"bench", g, "--frames"}, "bench: --frames needs a value\n"},
      {{"bench", g, "-o", out}, "bench: unknown option -o\n"},
      {{"bench", g, "--keys", "ctrl+"}, "bench: --keys: ctrl+ is not a key"},
      {{"bench", g, "--walk", "0"}, "bench: --walk 0: a distance greater than 0\n"},
      {{"bench", g, "--walk", "-10"}, "bench: --walk -10: a distance greater than 0\n"},
      {{"bench", g, "--walk", "nan"}, "bench: --walk nan: a distance greater than 0\n"},
      {{"bench", g, "--walk", "far"}, "bench: --walk far: a distance greater than 0\n"},
      {{"bench", g, "--walk"}, "bench: --walk needs a value\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ProcessRun run = Tool(c.args);
    // Status 2 is kept for a wrong command line; a scene that cannot be opened or used gives 1 in
    // the tests below.
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    const std::string usage = "usage: gyrovue-tool " + c.args[0] + " SCENE.cfg ";
    EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Checked once after the loop, which is enough: a picture written by any of the rows under
  // either name would still be there.
  EXPECT_FALSE(fs::exists(out));
  EXPECT_FALSE(fs::exists(Path("x.jpg")));
}

TEST_F(RenderTest, ASceneThatCannotBeOpenedFails) {
  const std::string out = Path("x.png");
  // Its message box, with the path as given, and exit 1.
  for (const std::string command : {"render", "bench"}) {
    std::vector<std::string> args = {command, "nowhere/scene.cfg"};
    // Without -o, render would stop at a usage error with status 2 and not get as far as opening
    // the scene.
    if (command == "render") args.insert(args.end(), {"-o", out});
    const ProcessRun missing = Tool(args);
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("Cannot open config tile (nowhere/scene.cfg)"), std::string::npos)
        << missing.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

// A picture or other binary file given as the scene is refused before it is read, instead of
// being shown back, word by word, as unknown commands.
TEST_F(RenderTest, AFileThatIsNotTextIsNoScene) {
  const std::string gallery = test_support::GalleryFolder();
  // Puts the NUL at byte 3019, counting from 0: 15 bytes for the first line, 3 for "// ", 3000 for
  // the x's and 1 for the line end. A check of just the start of the file would miss it.
  std::string nulLate = "objectstotal 1\n// " + std::string(3000, 'x') + "\n";
  // The NUL is built with a count because appending the literal "\0\n" would stop at the NUL and
  // add nothing.
  nulLate += std::string(1, '\0') + "\n";
  // Byte numbers in the messages count from 0: in "bell.cfg", "objectstotal 1" fills bytes 0 to 13
  // and the control byte is byte 14. The UTF-16 text is given its length, 6, since its NULs would
  // otherwise cut it short.
  const struct {
    std::string file;
    std::string says;
  } refused[] = {
      {gallery + "/brick.pcx",
       "brick.pcx: not a scene file, which is text: byte 1 is the control byte 0x05, which text "
       "does not hold; gyrovue-tool decode shows a texture\n"},
      {gallery + "/sky.jpg", "sky.jpg: not a scene file, which is text: byte 4 is a NUL"},
      {gallery + "/woodpanel.tpc", "woodpanel.tpc: not a scene file, which is text: byte "},
      {dir_.Write("late.cfg", nulLate),
       "late.cfg: not a scene file, which is text: byte 3019 is a NUL, which text never holds\n"},
      {dir_.Write("utf16.cfg", std::string("\xFF\xFEo\0b\0", 6)),
       "utf16.cfg: not a scene file, which is text: it is UTF-16 text, which the viewer does not "
       "read; save it as UTF-8\n"},
      {dir_.Write("bell.cfg", "objectstotal 1\a\n"), "byte 14 is the control byte 0x07"},
  };
  const std::string out = Path("x.png");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.file);
    for (const std::string command : {"render", "bench"}) {
      std::vector<std::string> args = {command, c.file};
      if (command == "render") args.insert(args.end(), {"-o", out});
      const ProcessRun run = Tool(args);
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(run.out, "");
      // Searching backwards from position 0 can match at the very start alone, so this is a
      // "starts with" test.
      EXPECT_EQ(run.err.rfind(command + ": ", 0), 0u) << run.err;
      EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
      // One line end means one line of error: no usage text follows, and no list of unknown
      // commands.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
  // Has to come before the accepted scene below, which writes to this same path.
  EXPECT_FALSE(fs::exists(out));

  // Text as editors write it: CRLF line ends, a form feed, 8-bit comments, the old end-of-file
  // mark.
  const std::string text = dir_.Write(
      "dos.cfg",
      "// Caf\xE9 \xC3\xA9t\xC3\xA9\r\n\fobjectstotal 1\r\nobject none.mdl 0 0 0\r\n\x1A");
  // The model named in this scene does not exist, yet the run succeeds: a missing model is a
  // message from the scene, not a failure.
  const ProcessRun run = Tool({"render", text, "-o", out});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(fs::exists(out));
}

TEST_F(RenderTest, TheScenesMessagesAreCountedInALastLine) {
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // the tool reads it.
  std::ofstream(Path("lost.cfg")) << "objectstotal 1\nobject lost.mdl 0 0 0\n";
  ProcessRun run = Tool({"render", Path("lost.cfg"), "-o", Path("lost.png")});
  // The place is dropped and an empty view is drawn.
  EXPECT_EQ(run.status, 0) << run.err;
  // The whole output is the reader's message. It ends its own line, so the tool adds no line end
  // here, unlike in the wall scene below.
  EXPECT_EQ(run.out, "[lost.mdl]: OPEN ERROR\n\r");
  EXPECT_EQ(run.err, "render: 1 message from the scene; gyrovue-tool check " + Path("lost.cfg") +
                         " tells the file and line of each\n");

  // Message boxes count too; a reader line left open is ended first; the scene's name is
  // quoted for the shell.
  dir_.Write("wall.mdl",
             "texture missing.pcx noobject\n"
             "texturerectangle 1 2 3 4 5 6  -100 200 75 0 -1 0 0 0  -100 200 -75 0 -1 0 0 31"
             "  100 200 -75 0 -1 0 31 31  100 200 75 0 -1 0 31 0\n");
  // The space and the apostrophe in the name are there to make the tool quote it; the plain path
  // of lost.cfg above is printed bare.
  const std::string scene = dir_.Write(
      "it's a wall.cfg", "objectstotal 1\nobjectwallstotal 1\nbogus\nobject wall.mdl 0 0 0\n");
  // Inside single quotes a shell cannot escape an apostrophe, so the quoted part is closed, an
  // escaped apostrophe follows, and a new quoted part opens: it's becomes 'it'\''s'.
  const std::string quoted = "'" + dir_.Path() + "/it'\\''s a wall.cfg'";
  for (const std::string command : {"render", "bench"}) {
    std::vector<std::string> args = {command, scene, "--size", "1"};
    if (command == "render")
      args.insert(args.end(), {"-o", Path("wall.png")});
    else
      args.insert(args.end(), {"--frames", "1"});
    run = Tool(args);
    EXPECT_EQ(run.status, 0) << run.err;
    // Compares the beginning only, since bench prints its timings after the message. The line end
    // after "!! " is the tool's, closing the line the reader left open.
    EXPECT_EQ(run.out.rfind("\a[missing.pcx]:ERROR:Cannot open file\a!! \n", 0), 0u) << run.out;
    // The two messages counted are the unknown command, which goes to the error output, and the
    // missing texture, which goes to standard output.
    EXPECT_EQ(run.err, "ERROR: Unknown command: bogus\n" + command +
                           ": 2 messages from the scene; gyrovue-tool check " + quoted +
                           " tells the file and line of each\n");
  }
}

// The last line is "ms_per_frame median=M min=A max=B", three decimals each, min <= M <= max.
bool EndsWithFrameTimes(const std::string& out) {
  if (out.empty() || out.back() != '\n') return false;
  // The search starts one character before the final line end, so it finds the line end that
  // precedes the last line. With a single line there is none, and the line starts at 0.
  const std::size_t start = out.rfind('\n', out.size() - 2);
  const std::string line = out.substr(start == std::string::npos ? 0 : start + 1);
  double median = 0, low = 0, high = 0;
  int used = 0;
  // %n stores how many characters were read and does not add to the count of 3. Comparing it with
  // the line's length rejects anything after the third number; if the match stops early, `used`
  // stays 0 and fails too.
  if (std::sscanf(line.c_str(), "ms_per_frame median=%lf min=%lf max=%lf\n%n", &median, &low, &high,
                  &used) != 3 ||
      used != static_cast<int>(line.size()))
    return false;
  // Printing the numbers again and comparing the text enforces the three decimals: "median=12.5"
  // reads well but comes back as "median=12.500" and is refused.
  char expected[128];
  std::snprintf(expected, sizeof expected, "ms_per_frame median=%.3f min=%.3f max=%.3f\n", median,
                low, high);
  // The comparisons also refuse a nan, which would survive the reprinting but is not ordered with
  // any number.
  return line == expected && low <= median && median <= high;
}

TEST_F(RenderTest, BenchEndsWithTheFrameTimes) {
  for (const char* still : {"", "--still"}) {
    std::vector<std::string> args = {"bench", Gallery(), "--frames", "3", "--size", "1"};
    // The empty string stands for "no flag" and must not be passed on, as the tool would receive
    // it as an argument of its own.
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
  // The total equals the number of walls written, so the missing texture is what the reader has to
  // report and not a full table.
  dir.Write("walls.cfg", "objectstotal 1\nobjectwallstotal " + std::to_string(walls) +
                             "\nobject walls.mdl 0 0 0\n");
}

// Ends in "!! " with no line end, so messages in a row run together on one line.
const std::string kMissingTexture = "\a[missing.pcx]:ERROR:Cannot open file\a!! ";

TEST_F(RenderTest, TheToolsOwnLinesStartOnALineOfTheirOwn) {
  WriteMissingTextureScene(dir_, 1);
  const ProcessRun run = Tool({"bench", Path("walls.cfg"), "--frames", "2", "--size", "1"});
  EXPECT_EQ(run.status, 0) << run.err;
  // The line end between the message and "frames=2" is what this test is about; without it the
  // tool's figures would continue the reader's line.
  EXPECT_EQ(run.out.rfind(kMissingTexture + "\nframes=2 size=320x240 still=0 ", 0), 0u) << run.out;
  EXPECT_TRUE(EndsWithFrameTimes(run.out)) << run.out;
}

TEST_F(RenderTest, AFileThatMakesNoSceneSaysSo) {
  // An empty file, an unknown word, and known commands without the total, the last of them cut off
  // in mid-line: all three must end in the same message and status 1.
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
  // 1000 walls give 1000 messages, of which 200 are shown, all on one line. The notice then begins
  // with a line end to close it. Comparing the whole output proves that a 201st is not printed.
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
  // Must stop the test on failure, because `at` is used as an offset into the output just below.
  ASSERT_NE(at, std::string::npos) << run.out;
  double mean = 0, median = 0, worst = 0;
  ASSERT_EQ(
      std::sscanf(run.out.c_str() + at, "walk units=10 ms_per_frame mean=%lf median=%lf worst=%lf",
                  &mean, &median, &worst),
      3)
      << run.out;
  // Mean and median are not compared with each other, as one slow frame can lift the mean: times
  // of 1, 1 and 10 have median 1, mean 4 and worst 10.
  EXPECT_LE(median, worst);
  EXPECT_LE(mean, worst);
}

}  // namespace
}  // namespace gyrovue
