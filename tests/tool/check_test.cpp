// `gyrovue-tool check`, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/run_process.h"
#include "../support/sample_scene.h"
#include "../support/temp_dir.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;

// Runs gyrovue-tool as a child process on small scenes and compares its exit status, output and
// errors with the expected text. A case writes its scene, model and texture files into the
// temporary folder, or names one of the sample gallery's, then calls Tool and looks at the
// ProcessRun it returns. The cases pin three statuses: 0 for a clean scene, for notes alone and
// for help, 1 for a problem with the scene, 2 for a wrong command line. Problems and notes are
// expected on standard output, complaints about the command line on standard error.
class CheckTest : public ::testing::Test {
 protected:
  // Run in the scene's folder, so the names on the command line are the user's own.
  ProcessRun Tool(const std::vector<std::string>& args) {
    // Has to be a full path: the child changes into dir_ before the program starts, and
    // posix_spawn does not search PATH.
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProcess(std::move(argv), dir_, dir_.Path());
  }

  // Also receives the files "stdout" and "stderr", which each run overwrites; a ProcessRun keeps
  // its own copy of the text.
  test_support::TempDir dir_{"gyrovue-check"};
};

// A wall with one corner a line, corner 0 at the top left; each at its own x.
std::string Wall(const std::string& keyword, int x) {
  // A wall is five lines of the file, this one and four corners. The line numbers expected in the
  // cases below count on that.
  std::string text = keyword + " 200 200 200 200 200 200\n";
  // The corners go top left, bottom left, bottom right, top right, with v growing from 0 at the
  // top to 31 at the bottom. For x = 200 the third line starts with 300 200 -75.
  for (const auto& [dx, z, u, v] : {std::tuple{0, 75, 0, 0}, std::tuple{0, -75, 0, 31},
                                    std::tuple{100, -75, 31, 31}, std::tuple{100, 75, 31, 0}}) {
    text += "  " + std::to_string(x + dx) + " 200 " + std::to_string(z) + " 0 -1 0 " +
            std::to_string(u) + " " + std::to_string(v) + "\n";
  }
  return text;
}

TEST_F(CheckTest, TheSampleSceneIsClean) {
  // The gallery's path must not be relative, because the tool runs in dir_.
  const ProcessRun run = Tool({"check", test_support::GalleryFolder() + "/gallery.cfg"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // Stricter than status 0, which a scene with notes gets too: the sample may not draw even a
  // note.
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "");
}

// A first room: two textured walls and a floor, with too small a walls total and a texture
// that is not there.
TEST_F(CheckTest, EachProblemOnALineOfItsOwnWithTheFileAsTheUserNamesIt) {
  dir_.Write("scenes/room.cfg",
             "objectstotal 2\nobjectwallstotal 3\nobjectscalling 2\nobject room.mdl 0 0 0\n");
  dir_.Write("scenes/room.mdl", "texture brick.pcx noobject\n" + Wall("texturerectangle", 0) +
                                    Wall("texturerectangle", 200) + "notexture\n" +
                                    Wall("texturerectangle", 400));
  const ProcessRun run = Tool({"check", "scenes/room.cfg"});
  EXPECT_EQ(run.status, 1);
  // Compared whole, so the order counts as well: the scene's lines first, then the model's. The
  // scene says room.mdl, but the report names it with the scene's folder in front.
  EXPECT_EQ(run.out,
            "scenes/room.cfg:3: Unknown command: objectscalling (did you mean objectscaling?)\n"
            "scenes/room.cfg:3: Unknown command: 2\n"
            "scenes/room.cfg:4: objectwallstotal 3 is too small for room.mdl: it needs 5; as it "
            "is, the walls from line 13 of scenes/room.mdl on are dropped\n"
            "scenes/room.mdl:1: [brick.pcx]:ERROR:Cannot open file!!\n");
  EXPECT_EQ(run.err, "");
}

TEST_F(CheckTest, NotesAloneLeaveTheStatusAtZero) {
  // Each side is two bytes, the low one first: 0xd5 + 2 * 256 = 725.
  std::string texture = {'\xd5', '\x02', '\xd5', '\x02'};  // 725 x 725 texels, just over 1 MiB
  texture.append(std::size_t{725} * 725 * 2, '\x11');
  dir_.Write("big.hpc", texture);
  dir_.Write("scene.cfg", "objectstotal 2\nobject room.mdl 0 0 0\nobject room.mdl 0 900 0\n");
  dir_.Write("room.mdl", "texture big.hpc noobject\n" + Wall("texturerectangle", 0));
  ProcessRun run = Tool({"check", "scene.cfg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out,
            "scene.cfg:3: note: no walk from the start reaches room.mdl: its range meets the "
            "start's neither directly nor through other ranges\n");

  // The run before, without the option, drew no note about this texture. With 1 MiB, or 1048576
  // bytes, its 725 * 725 * 2 = 1051250 bytes are too many; 724 x 724 would still fit.
  run = Tool({"check", "--texture-memory", "1", "scene.cfg"});
  EXPECT_EQ(run.status, 0);
  EXPECT_NE(run.out.find("room.mdl:1: note: 'big.hpc' takes 1051250 bytes at 2 a texel (725 x "
                         "725), more than the texture memory of 1 MiB"),
            std::string::npos)
      << run.out;
}

TEST_F(CheckTest, ASceneThatCannotBeOpenedIsAProblem) {
  const ProcessRun run = Tool({"check", "nowhere.cfg"});
  // Status 1 and not 2, because the command line itself is well formed.
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "nowhere.cfg: Cannot open config tile (nowhere.cfg).\n");
}

TEST_F(CheckTest, HelpAndUsage) {
  ProcessRun run = Tool({"check", "--help"});
  EXPECT_EQ(run.status, 0);
  // A search backwards from position 0 can match only at the very start, so the usage line must
  // come first while the text after it stays free.
  EXPECT_EQ(run.out.rfind("usage: gyrovue-tool check SCENE.cfg [--texture-memory MIB]\n", 0), 0u)
      << run.out;
  run = Tool({"--help"});
  EXPECT_NE(run.out.find("  check "), std::string::npos) << run.out;

  // Here says is the whole message between "check: " and the line end, not a part of it, as the
  // loop compares standard error in full.
  const struct {
    std::vector<std::string> args;
    std::string says;
  } wrong[] = {
      {{"check"}, "no scene file given"},
      {{"check", "a.cfg", "b.cfg"}, "one scene file only, but a.cfg and b.cfg were given"},
      {{"check", "a.cfg", "--still"}, "unknown option --still"},
      {{"check", "a.cfg", "--texture-memory"}, "--texture-memory needs a value"},
      {{"check", "a.cfg", "--texture-memory", "0"},
       "--texture-memory 0: a whole number of MiB from 1 to 1099511627776"},
      {{"check", "a.cfg", "--texture-memory", "1.5"},
       "--texture-memory 1.5: a whole number of MiB from 1 to 1099511627776"},
  };
  for (const auto& c : wrong) {
    run = Tool(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.out, "") << c.says;
    EXPECT_EQ(run.err, "check: " + c.says +
                           "\nusage: gyrovue-tool check SCENE.cfg [--texture-memory MIB]\n"
                           "'gyrovue-tool check --help' tells more.\n");
  }
}

// A picture named as the scene is one problem, said once, not every byte of it read as a word.
TEST_F(CheckTest, APictureIsNoScene) {
  // The NUL belongs to the JPEG format: two markers of two bytes each come first, then the high
  // byte of the first segment's length, at offset 4 counted from 0.
  const std::string picture = test_support::GalleryFolder() + "/sky.jpg";
  const ProcessRun run = Tool({"check", picture});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, picture +
                         ": not a scene file, which is text: byte 4 is a NUL, which text never "
                         "holds; gyrovue-tool decode shows a texture\n");
  EXPECT_EQ(run.err, "");
}

}  // namespace
}  // namespace gyrovue
