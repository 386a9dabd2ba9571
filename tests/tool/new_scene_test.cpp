// `gyrovue-tool new-scene`, run as an author runs it: the room it writes loads whole with the
// totals it gives, draws its pictures, passes the checker, and names them so that they can be
// pointed at and launched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "../support/run_process.h"
#include "../support/temp_dir.h"
#include "app/sibling_launch.h"
#include "foundation/file_source.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "imaging/colour_conversion.h"
#include "models/model_messages.h"
#include "models/textured_model_reader.h"
#include "platform/png_writer.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;
using Bytes = std::vector<std::uint8_t>;

class LineSink final : public models::ModelMessageSink {
 public:
  void Write(std::string_view bytes, std::uint32_t) override { text += bytes; }
  std::string text;
};

class NewSceneTest : public ::testing::Test {
 protected:
  ProcessRun Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProcess(std::move(argv), dir_, dir_.Path());
  }
  // A picture of one colour.
  std::string Flat(const std::string& name, int width, int height, ColorRGB c) {
    Bytes rgb;
    for (int i = 0; i < width * height; ++i)
      rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    std::string error;
    EXPECT_TRUE(platform::WritePngRgb8(dir_.File(name), width, height, rgb.data(),
                                       static_cast<std::size_t>(width) * 3, &error));
    return dir_.File(name);
  }
  std::string Text(const std::string& path) { return test_support::ReadText(path); }
  test_support::TempDir dir_;
};

// Reads the model with tables for `walls`, as the viewer sizes them; the reader's lines.
std::string ReadModel(const std::string& path, int walls) {
  SystemFileSource files;
  LineSink sink;
  geometry::Lights3D lights(1);
  models::ModelTables group;
  const models::ModelReadOptions options{files, &sink, ""};
  const models::ModelLoadResult result =
      models::ReadTexturedModel(path.c_str(), {2 * walls + 2, walls + 1, 2 * walls + 2, walls},
                                group, lights, nullptr, geometry::kShadingFormatRgb, true, options);
  EXPECT_EQ(result.status, models::ModelReadStatus::kRead);
  return sink.text;
}

int WallsTotalOf(const std::string& scene) {
  const std::string keyword = "\nobjectwallstotal ";
  const std::size_t at = scene.find(keyword);
  EXPECT_NE(at, std::string::npos);
  return at == std::string::npos ? 0 : std::atoi(scene.c_str() + at + keyword.size());
}

// The words of each "texture FILE object NAME ..." line.
std::vector<std::vector<std::string>> TextureLines(const std::string& model) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream text(model);
  for (std::string line; std::getline(text, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;)
      w.push_back(word);
    if (w.size() == 8 && w[0] == "texture" && w[2] == "object") lines.push_back(w);
  }
  return lines;
}

TEST_F(NewSceneTest, TheRoomLoadsWholeWithItsTotalsAndShowsItsPictures) {
  const ColorRGB red = {220, 40, 40};
  const std::vector<std::string> images = {
      Flat("wide.png", 160, 90, red), Flat("tall.png", 50, 120, {40, 40, 220}),
      Flat("square.png", 64, 64, {40, 220, 40}), Flat("last.png", 300, 100, {250, 250, 0})};
  std::vector<std::string> args = {"new-scene", "room"};
  args.insert(args.end(), images.begin(), images.end());
  const ProcessRun made = Tool(args);
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string scene = Text(dir_.File("room/room.cfg"));
  const std::string model = dir_.File("room/room.mdl");

  // Exactly enough: one wall fewer and the tables overflow.
  const int walls = WallsTotalOf(scene);
  EXPECT_EQ(ReadModel(model, walls), "");
  EXPECT_NE(ReadModel(model, walls - 1).find("Table Full"), std::string::npos);

  const ProcessRun checked = Tool({"check", "room/room.cfg"});
  EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
  EXPECT_EQ(checked.out, "");

  // The first picture hangs in the middle of the far wall, in the middle of the start view.
  const ProcessRun drawn = Tool({"render", "room/room.cfg", "-o", "start.png"});
  ASSERT_EQ(drawn.status, 0) << drawn.err;
  int width = 0, height = 0;
  std::vector<std::uint8_t> frame;
  std::string error;
  ASSERT_TRUE(platform::ReadPngRgb8(dir_.File("start.png"), &width, &height, &frame, &error));
  const std::size_t centre = (static_cast<std::size_t>(height / 2) * width + width / 2) * 3;
  const std::uint16_t packed = imaging::Pack565(red.red, red.green, red.blue);
  const ColorRGB shown =
      imaging::Expand565(static_cast<std::uint8_t>(packed), static_cast<std::uint8_t>(packed >> 8));
  EXPECT_EQ(Bytes(frame.begin() + centre, frame.begin() + centre + 3),
            (Bytes{shown.red, shown.green, shown.blue}));
}

// Names come from the file names, made into single tokens the sibling launch takes; names that
// differ only in case would be one file on some disks, so they get a number.
TEST_F(NewSceneTest, PicturesAreNamedAfterTheirFiles) {
  const ColorRGB grey = {128, 128, 128};
  const ProcessRun made =
      Tool({"new-scene", "names", Flat("my photo.png", 8, 8, grey), Flat("-dash.png", 8, 8, grey),
            Flat("My Photo.png", 8, 8, grey), Flat("a;b$c.png", 8, 8, grey),
            Flat("été.png", 8, 8, grey), Flat(".png", 8, 8, grey)});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string model = Text(dir_.File("names/room.mdl"));
  std::vector<std::string> named;
  for (const std::vector<std::string>& line : TextureLines(model)) {
    named.push_back(line[3]);
    EXPECT_EQ(line[1], line[3] + ".pcx");
    EXPECT_TRUE(app::IsLaunchableName(line[3])) << line[3];
    EXPECT_TRUE(std::filesystem::exists(dir_.File("names/" + line[1])));
  }
  std::sort(named.begin(), named.end());
  EXPECT_EQ(named,
            (std::vector<std::string>{"My_Photo_2", "_dash", "a_b_c", "my_photo", "png", "été"}));
}

// An author's files are never replaced, and a run that fails leaves nothing of its own behind.
TEST_F(NewSceneTest, ReplacesNothingAndLeavesNothingHalfMade) {
  const std::string good = Flat("good.png", 8, 8, {1, 2, 3});
  ASSERT_EQ(Tool({"new-scene", "once", good}).status, 0);
  const ProcessRun again = Tool({"new-scene", "once", good});
  EXPECT_EQ(again.status, 1);
  EXPECT_NE(again.err.find("is there already"), std::string::npos) << again.err;

  const std::string broken = dir_.Write("broken.png", "no picture");
  const ProcessRun failed = Tool({"new-scene", "fresh", good, broken});
  EXPECT_EQ(failed.status, 1);
  EXPECT_NE(failed.err.find("broken.png: not a PNG file"), std::string::npos) << failed.err;
  EXPECT_TRUE(std::filesystem::is_empty(dir_.File("fresh")));

  const struct {
    std::vector<std::string> args;
    const char* says;
  } wrong[] = {
      {{"new-scene", "x"}, "new-scene: no pictures given: new-scene DIR IMAGE...\n"},
      {{"new-scene"}, "new-scene: no folder given\n"},
      {{"new-scene", "x", good, "--kind", "gif"},
       "new-scene: --kind gif: the kinds are pcx, bpc, hpc, tpc and jpg\n"},
      {{"new-scene", "x", good, "--kind", "png"}, "--kind png: the kinds are"},
      {{"new-scene", "x", good, "--kind"}, "new-scene: --kind needs a value\n"},
      {{"new-scene", "x", good, "--fast"}, "new-scene: unknown option --fast\n"},
  };
  for (const auto& c : wrong) {
    const ProcessRun run = Tool(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("usage: gyrovue-tool new-scene DIR IMAGE..."), std::string::npos);
  }
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x")));
}

}  // namespace
}  // namespace gyrovue
