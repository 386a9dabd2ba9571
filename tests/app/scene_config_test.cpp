/*
 * Feeds small scene texts to the scene-file reader and compares what comes back: the result flag,
 * the messages, the settings and the scene built from the record lines. Most tests go through
 * ReadText, which puts the text in a memory source, reads it with message boxes on a headless
 * window and hands back the outcome; the parameterized table then compares that with its expected
 * fields. The remaining tests call the reader directly where real paths, a load callback or a
 * custom sink matter. The caller passes in the settings, so one object can be carried through two
 * reads, while the window and its boxes are new for each ReadText call.
 */
#include "app/scene_config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/file_source.h"
#include "platform/headless/headless_window.h"
#include "render/camera3d.h"

namespace gyrovue {

using app::ReadSceneConfig;
using app::ReadSceneConfigText;
using app::SceneMessageBoxes;
using app::SceneMessageSink;
using app::Settings;

using scene::LoadObjectCallback;
using scene::LoadResult;
using scene::ObjectPlacement;
using scene::RecordKind;
using scene::SceneManager;
using scene::SceneRecord;

using geometry::ShadingParameters;

using render::Camera3D;

namespace {

using platform::headless::HeadlessWindow;

// ReadText matches this by exact equality, newline included. If the reader's wording drifted, the
// text would stay among the boxes and noSceneReported would stay false, so every row without a
// scene would fail.
const std::string kNoScene = "No \"ObjectsTotal\" in this file: there is no scene to show.\n";

struct Read {
  bool result = false;
  // Without the closing one that says there is no scene, which noSceneReported stands for.
  std::vector<std::string> boxes;
  bool noSceneReported = false;
  // Owned here so that the scene outlives the reader's other inputs, which are locals of ReadText;
  // null when the read made no scene.
  std::unique_ptr<SceneManager> scene;
};

// Reads `text` as the scene file the viewer opens, through its message boxes.
Read ReadText(const std::string& text, Settings& settings) {
  MemoryFileSource files;
  files.Add("scenes/scene.cfg", text);
  HeadlessWindow window;
  SceneMessageBoxes boxes(window);
  Read read;
  // The load callback is null because callers of ReadText look at names, placements and table
  // sizes, which are filled in by reading alone.
  read.result = ReadSceneConfig(files, "scenes/scene.cfg", boxes, settings, nullptr, read.scene);
  // The texts are copied out because the window is destroyed on return.
  for (const auto& box : window.MessageBoxes()) {
    EXPECT_EQ(box.caption, "ERROR");
    read.boxes.push_back(box.text);
  }
  // Just the last box is looked at: a no-scene message followed by anything else stays in the list
  // and fails the comparison with the expected boxes.
  if (!read.boxes.empty() && read.boxes.back() == kNoScene) {
    read.boxes.pop_back();
    read.noSceneReported = true;
  }
  return read;
}

constexpr RecordKind kMesh = RecordKind::kTexturedMesh;
constexpr RecordKind kStrokes = RecordKind::kStrokes;

// Kind and four table sizes of one record, flattened so that a whole scene can be compared with a
// single vector equality. The defaulted operator compares the members one by one in declaration
// order.
struct RecordSizes {
  RecordKind kind;
  int vertices, normals, pairs, items;
  friend bool operator==(const RecordSizes&, const RecordSizes&) = default;
};

// Record numbers run from 1 up to and including the capacity. Slots without a record are skipped,
// so the result can be shorter than the capacity and an index in it is not a record number: three
// slots with one accepted line give one element. A null scene gives an empty vector.
std::vector<RecordSizes> SizesOf(SceneManager* scene) {
  std::vector<RecordSizes> sizes;
  if (scene == nullptr) return sizes;
  for (std::uint32_t i = 1; i <= scene->RecordCapacity(); ++i) {
    if (const SceneRecord* r = scene->RecordOf(i)) {
      const models::ModelTableSizes& t = r->sizes;
      sizes.push_back({r->kind, t.vertices, t.normals, t.pairs, t.items});
    }
  }
  return sizes;
}

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the same namespace
// as the type. The kind is cast because a scoped enumeration has no stream output of its own.
void PrintTo(const RecordSizes& s, std::ostream* os) {
  *os << "{" << static_cast<int>(s.kind) << ", " << s.vertices << ", " << s.normals << ", "
      << s.pairs << ", " << s.items << "}";
}

// Matched exactly, so it must follow the reader's text letter by letter. The same message answers
// several refusals: no free slot, a record line ahead of ObjectsTotal, a missing value and a
// stroke count out of range.
const std::string kRegistrationError =
    "Object registation error: ObjectsTotal too small or out of memory\n";

// One row of the table: a whole file and what reading it must give. The title becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores. The boxes leave
// out the closing no-scene message, which ReadText has already taken off.
struct ConfigCase {
  const char* title;
  std::string text;
  bool result;
  std::vector<std::string> boxes;
  // Further checks on what the read left; may be empty.
  std::function<void(const Settings&, SceneManager*)> check;
};

// Prints the title alone; GoogleTest would otherwise dump the bytes of the row in its output.
void PrintTo(const ConfigCase& c, std::ostream* os) {
  *os << c.title;
}

class SceneConfigCases : public ::testing::TestWithParam<ConfigCase> {};

TEST_P(SceneConfigCases, MessagesAndSettings) {
  const ConfigCase& c = GetParam();
  Settings settings;
  Read read = ReadText(c.text, settings);
  // These expectations record a failure without stopping, so the row's own check still runs after
  // a mismatch and may then be handed a null scene.
  EXPECT_EQ(read.result, c.result);
  EXPECT_EQ(read.boxes, c.boxes);
  // A file read to its end that made no scene says so last.
  EXPECT_EQ(read.noSceneReported, read.result && read.scene == nullptr);
  // Calling an empty std::function throws, so rows that give nullptr as their check are skipped
  // here. The scene pointer is borrowed from the Read and valid until the test ends.
  if (c.check) c.check(settings, read.scene.get());
}

void NoScene(const Settings&, SceneManager* scene) {
  EXPECT_EQ(scene, nullptr);
}

// The commands sit behind a hundred dashes, so a reader that dropped a comment after some shorter
// fixed length would run them and end up with a scaling of 2 and LimitToVisible set.
const std::string kLongComment =
    "// " + std::string(100, '-') + " objectscaling 2 limittovisible\n";

// Two rows return false, both for an ObjectsTotal that is out of range; the mistakes in the other
// rows give a message and the read goes on. Some rows have no room for their own note. Byte 0x1A
// ends the text, so the junk after it raises no message. Control bytes are shown as escapes such
// as \x1B. A token of 5000 letters is shown as its first 64, in lower case, and three dots, and
// the command after it still runs.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneConfigCases,
    ::testing::Values(
        ConfigCase{"EmptyFile", "", true, {}, NoScene},
        ConfigCase{"CommentsOnly", "// a comment\n//\n  //x y z\n", true, {}, NoScene},
        ConfigCase{"SingleSlashIsACommand",
                   "/ objectradius 5\n",
                   true,
                   {"Unknown command: /\n"},
                   [](const Settings& s, SceneManager*) { EXPECT_EQ(s.ObjectRadius, 5.0f); }},
        ConfigCase{"LongCommentDiscardsItsWholeLine",
                   kLongComment + "objectstotal 1 object a.txt 0 0 0\n",
                   true,
                   {},
                   [](const Settings& s, SceneManager* scene) {
                     // The record on the next line exists, so the comment swallowed its own line
                     // and no more.
                     EXPECT_FALSE(s.LimitToVisible);
                     ASSERT_NE(scene, nullptr);
                     EXPECT_EQ(scene->PlacementOf(1)->ObjectScaling, 1.0f);
                   }},
        ConfigCase{"CommentEndedByItsLineEndKeepsTheNextLine",
                   "//x\nobjectradius 7\n",
                   true,
                   {},
                   [](const Settings& s, SceneManager*) { EXPECT_EQ(s.ObjectRadius, 7.0f); }},
        ConfigCase{
            "NonPositiveValuesAreReportedAndKept",
            "objectradius 0 objectvisiblerangeradius -2.5 objectscaling -0\n"
            "objectwallstotal 0 objectwallstotal -3 objectwallstotal 1000001\n",
            true,
            {"Illegal ObjectRadius: 0.000000\n", "Illegal ObjectVisibleRangeRadius: -2.500000\n",
             "Illegal ObjectScaling: -0.000000\n", "Illegal ObjectWallsTotal: 0\n",
             "Illegal ObjectWallsTotal: -3\n", "Illegal ObjectWallsTotal: 1000001\n"},
            [](const Settings& s, SceneManager*) {
              // Refused values leave the starting 400, 300, 1 and 30 in place. Negative zero is
              // refused too, since it does not compare greater than zero, and 1000001 is one past
              // the 1000000 that a later row accepts.
              EXPECT_EQ(s.ObjectRadius, 400.0f);
              EXPECT_EQ(s.ObjectVisibleRangeRadius, 300.0f);
              EXPECT_EQ(s.ObjectScaling, 1.0f);
              EXPECT_EQ(s.ObjectWallsTotal, 30);
            }},
        ConfigCase{"KeywordsIgnoreCase",
                   "OBJECTSTOTAL 2\nObject a.txt 1 2 3\nSTROKE s.stk 0 0 0 12 40 2\nNoAutoLevel\n",
                   true,
                   {},
                   [](const Settings& s, SceneManager* scene) {
                     EXPECT_FALSE(s.AutoLevel);
                     // A mesh with W walls gets W + 1 normals, 2(W + 1) vertices and pairs, and W
                     // items; the starting 30 walls give 31, 62, 62 and 30. The stroke line's last
                     // three numbers, 12 40 2, are its items, vertices and normals, and it has no
                     // pairs.
                     EXPECT_EQ(SizesOf(scene),
                               (std::vector<RecordSizes>{{kMesh, 62, 31, 62, 30},
                                                         {kStrokes, 40, 2, 0, 12}}));
                     EXPECT_STREQ(scene->NameOf(2), "s.stk");
                   }},
        ConfigCase{"MoreRecordLinesThanObjectsTotal",
                   "objectstotal 2\nobject a 0 0 0\nobject b 0 0 0\nobject c 0 0 0\n",
                   true,
                   {kRegistrationError},
                   [](const Settings&, SceneManager* scene) {
                     // Slots fill in file order. The third line finds none free and costs one
                     // message, without disturbing the two records already made.
                     ASSERT_NE(scene, nullptr);
                     EXPECT_STREQ(scene->NameOf(1), "a");
                     EXPECT_STREQ(scene->NameOf(2), "b");
                   }},
        ConfigCase{"ObjectsTotalZeroHasNoRoom",
                   "objectstotal 0\nobject a 0 0 0\nstroke s 0 0 0 1 1 1\n",
                   true,
                   {kRegistrationError, kRegistrationError},
                   [](const Settings&, SceneManager* scene) {
                     // A total of zero still makes a scene, one with no slots, which is different
                     // from having no scene: the closing no-scene message must not appear, and
                     // both kinds of record line are refused.
                     ASSERT_NE(scene, nullptr);
                     EXPECT_EQ(scene->RecordCapacity(), 0u);
                   }},
        ConfigCase{"RecordLineBeforeObjectsTotalIsSkipped",
                   "object early 1 2 3\nobjectstotal 1\nobject late 4 5 6\n",
                   true,
                   {kRegistrationError},
                   [](const Settings&, SceneManager* scene) {
                     ASSERT_NE(scene, nullptr);
                     // The early line used up no slot, so the first line after the total gets
                     // number 1.
                     EXPECT_STREQ(scene->NameOf(1), "late");
                     Vertex3D p;
                     float radius = 0;
                     // Position and radius come back through the reference arguments. The radius
                     // matches the starting ObjectVisibleRangeRadius of 300, not the ObjectRadius
                     // of 400.
                     scene->GetObjectPosition(1, p, radius);
                     EXPECT_EQ(p.x, 4.0f);
                     EXPECT_EQ(p.z, 6.0f);
                     EXPECT_EQ(radius, 300.0f);
                   }},
        ConfigCase{"DuplicateObjectsTotalIsIgnored",
                   "objectstotal 1\nobjectstotal 5\n",
                   true,
                   {"Duplicate \"ObjectsTotal\" not allowed, discarded.\n"},
                   [](const Settings&, SceneManager* scene) {
                     ASSERT_NE(scene, nullptr);
                     // The first total stands. The 5 is consumed as the value of the refused
                     // keyword; left in the text, it would have raised an unknown-command message
                     // of its own.
                     EXPECT_EQ(scene->RecordCapacity(), 1u);
                   }},
        ConfigCase{"NegativeObjectsTotalEndsTheRead",
                   "objectradius 5 objectstotal -1 bogus\n",
                   false,
                   {"No array entry for objects.\n"},
                   [](const Settings& s, SceneManager* scene) {
                     // The read stops at the bad total: bogus raises no message, and the no-scene
                     // message is absent because the file was not read to its end. The next row
                     // does the same with 1000001. By contrast, 99999999999 does not fit an int,
                     // so it is no number at all to the reader, which takes it for the next
                     // command and carries on.
                     EXPECT_EQ(scene, nullptr);
                     EXPECT_EQ(s.ObjectRadius, 5.0f);  // what was read before stays
                   }},
        ConfigCase{"HugeObjectsTotalEndsTheRead",
                   "objectstotal 1000001 bogus\n",
                   false,
                   {"No array entry for objects.\n"},
                   NoScene},
        ConfigCase{"ObjectsTotalOutsideIntIsUnreadable",
                   "objectstotal 99999999999\n",
                   true,
                   {"Unknown command: 99999999999\n"},
                   NoScene},
        ConfigCase{"WallsTotalSetsTheTableSizesOfLaterObjects",
                   "objectstotal 3\nobject a 0 0 0\nobjectwallstotal 4\nobject b 0 0 0\n"
                   "objectwallstotal 1000000\nobject c 0 0 0\n",
                   true,
                   {},
                   [](const Settings&, SceneManager* scene) {
                     // The first object uses the starting 30 walls. With 4 walls there are 4 + 1 =
                     // 5 normals and 2 * 5 = 10 vertices and pairs; the largest total, 1000000,
                     // gives 1000001 and 2000002.
                     EXPECT_EQ(SizesOf(scene), (std::vector<RecordSizes>{
                                                   {kMesh, 62, 31, 62, 30},
                                                   {kMesh, 10, 5, 10, 4},
                                                   {kMesh, 2000002, 1000001, 2000002, 1000000}}));
                   }},
        ConfigCase{"ScalingAppliesToLaterLinesOnly",
                   "objectstotal 2\nobject a 0 0 0\nobjectscaling 2 objectrotatex 90\n"
                   "objectradius 5\nobject b 0 0 0\n",
                   true,
                   {},
                   [](const Settings&, SceneManager* scene) {
                     // A record takes the object values in force when its line is read. Object a
                     // comes before the three changes and keeps 1 and 400; b comes after them and
                     // gets 2, 90 and 5.
                     ASSERT_NE(scene, nullptr);
                     const ObjectPlacement* a = scene->PlacementOf(1);
                     const ObjectPlacement* b = scene->PlacementOf(2);
                     EXPECT_EQ(a->ObjectScaling, 1.0f);
                     EXPECT_EQ(a->ObjectRadius, 400.0f);
                     EXPECT_EQ(b->ObjectScaling, 2.0f);
                     EXPECT_EQ(b->ObjectRotateX, 90.0f);
                     EXPECT_EQ(b->ObjectRadius, 5.0f);
                   }},
        ConfigCase{"StrokeCountsOutOfRangeRefuseTheLine",
                   "objectstotal 3\nstroke a 0 0 0 -5 40 2\nstroke b 0 0 0 1 1000001 1\n"
                   "stroke c 0 0 0 0 0 0\n",
                   true,
                   {kRegistrationError, kRegistrationError},
                   [](const Settings&, SceneManager* scene) {
                     // Counts of -5 and 1000001 are refused, while a stroke line with all counts
                     // zero is accepted and becomes the one record of the scene.
                     EXPECT_EQ(SizesOf(scene), (std::vector<RecordSizes>{{kStrokes, 0, 0, 0, 0}}));
                   }},
        ConfigCase{"RecordLineWithAMissingValueIsRefused",
                   "objectstotal 2\nobject a 1 2 objectradius 5\nstroke b 0 0 0 1 x\n",
                   true,
                   {kRegistrationError, kRegistrationError, "Unknown command: x\n"},
                   [](const Settings& s, SceneManager* scene) {
                     // The word objectradius is not a number, so it ends the object line early and
                     // is then read as a command, which sets 5. In the stroke line x does the same
                     // and is reported as unknown. Both records are refused whole, with one
                     // registration message each.
                     EXPECT_EQ(s.ObjectRadius, 5.0f);
                     EXPECT_EQ(SizesOf(scene), std::vector<RecordSizes>{});
                   }},
        ConfigCase{"RecordLineAtTheEndOfTheFile",
                   "objectstotal 1\nobject",
                   true,
                   {kRegistrationError},
                   nullptr},
        ConfigCase{"UnreadableValuesAreReadAsTheNextToken",
                   "objectradius abc objectscaling 12abc objectvisiblerangeradius nan\n"
                   "fullscreenviewdeg inf tiltdegmax 1e999 shadingmethod 1.5 mousexstep 0x10\n",
                   true,
                   {"Unknown command: abc\n", "Unknown command: 12abc\n", "Unknown command: nan\n",
                    "Unknown command: inf\n", "Unknown command: 1e999\n", "Unknown command: 1.5\n",
                    "Unknown command: 0x10\n"},
                   [](const Settings& s, SceneManager*) {
                     // A fresh Settings supplies the starting values to compare with. A token
                     // counts as a number only if all of it can be read, which rules out 12abc.
                     // Also refused are nan, inf, the overflowing 1e999, hexadecimal 0x10, and 1.5
                     // for shadingmethod, though userleap takes .5 in the next row. Each refused
                     // token is then tried as a command, hence seven messages.
                     const Settings start;
                     EXPECT_EQ(s.ObjectRadius, start.ObjectRadius);
                     EXPECT_EQ(s.ObjectScaling, start.ObjectScaling);
                     EXPECT_EQ(s.ObjectVisibleRangeRadius, start.ObjectVisibleRangeRadius);
                     EXPECT_EQ(s.FullScreenViewDeg, start.FullScreenViewDeg);
                     EXPECT_EQ(s.TiltDegMax, start.TiltDegMax);
                     EXPECT_EQ(s.ShadingMethod, start.ShadingMethod);
                     EXPECT_EQ(s.MouseXStep, start.MouseXStep);
                   }},
        ConfigCase{"NumberNotations",
                   "objectradius +2.5e1 userleap .5 remarkon +7 radarshrink -3.\n",
                   true,
                   {},
                   [](const Settings& s, SceneManager*) {
                     // A leading plus, an exponent, and a missing digit on either side of the
                     // point are all readable: +2.5e1 is 25. RadarShrink also accepts a negative
                     // value, which ObjectRadius refuses.
                     EXPECT_EQ(s.ObjectRadius, 25.0f);
                     EXPECT_EQ(s.UserLeap, 0.5f);
                     EXPECT_EQ(s.RemarkOn, 7);
                     EXPECT_EQ(s.RadarShrink, -3.0f);
                   }},
        ConfigCase{"ShadingParametersUpToTheFirstUnreadable",
                   "shadingparameter 1 2 x\n",
                   true,
                   {"Unknown command: x\n"},
                   [](const Settings& s, SceneManager*) {
                     // The 1 and 2 are stored before x ends the list, and the other three keep
                     // their starting 0.9, 1 and 10. A partial list is kept, whereas a partial
                     // record line is dropped.
                     const ShadingParameters& p = s.ShadingParameters;
                     EXPECT_EQ((std::vector<float>{p.ambient, p.diffuse, p.specular,
                                                   p.ambientIntensity, p.specularExponent}),
                               (std::vector<float>{1, 2, 0.9f, 1.0f, 10.0f}));
                   }},
        ConfigCase{
            "WindowsLineEndsAndCtrlZ",
            "objectstotal 1\r\nobject a.txt 1 2 3\r\n\x1a junk\r\n",
            true,
            {},
            [](const Settings&, SceneManager* scene) { EXPECT_EQ(SizesOf(scene).size(), 1u); }},
        ConfigCase{"ControlBytesAreEscapedInMessages",
                   "\x1b[31mred\x07\n",
                   true,
                   {"Unknown command: \\x1B[31mred\\x07\n"},
                   nullptr},
        ConfigCase{"OverlongTokenIsShownShortened",
                   std::string(5000, 'A') + " limittovisible\n",
                   true,
                   {"Unknown command: " + std::string(64, 'a') + "...\n"},
                   [](const Settings& s, SceneManager*) { EXPECT_TRUE(s.LimitToVisible); }},
        ConfigCase{"OverlongOrNulNameRefusesTheLineWithItsOwnMessage",
                   "objectstotal 2\nobject " + std::string(5000, 'n') + " 1 2 3\n" +
                       std::string("object a\0b 1 2 3\n", 17) + "object " + std::string(4096, 'k') +
                       " 0 0 0\n",
                   true,
                   {"Object name too long: " + std::string(64, 'n') + "...\n",
                    "Object name holds a NUL byte: a\\x00b\n"},
                   [](const Settings&, SceneManager* scene) {
                     // The name of 4096 letters is accepted, and it sits in slot 1 because the two
                     // refused lines used none. The explicit length 17 keeps the zero byte inside
                     // the test text; without it the string would end at that byte.
                     ASSERT_NE(scene->NameOf(1), nullptr);
                     EXPECT_EQ(std::string(scene->NameOf(1)), std::string(4096, 'k'));
                   }}),
    [](const ::testing::TestParamInfo<ConfigCase>& test) { return test.param.title; });

// Every keyword that takes a single number reaches its own setting.
TEST(SceneConfig, EachKeywordSetsItsSetting) {
  // The getter returns double so that integer and floating-point settings fit one table; 17 is
  // exact in all of these types, which makes plain equality fine.
  struct Entry {
    const char* keyword;
    std::function<double(const Settings&)> field;
  };
  const Entry entries[] = {
      {"objectradius", [](const Settings& s) { return s.ObjectRadius; }},
      {"objectvisiblerangeradius", [](const Settings& s) { return s.ObjectVisibleRangeRadius; }},
      {"objectscaling", [](const Settings& s) { return s.ObjectScaling; }},
      {"objectrotatebias", [](const Settings& s) { return s.ObjectRotateBias; }},
      {"objectrotatex", [](const Settings& s) { return s.ObjectRotateX; }},
      {"objectrotatey", [](const Settings& s) { return s.ObjectRotateY; }},
      {"objectwallstotal", [](const Settings& s) { return s.ObjectWallsTotal; }},
      {"shadingmethod", [](const Settings& s) { return s.ShadingMethod; }},
      {"remarkon", [](const Settings& s) { return s.RemarkOn; }},
      {"userinitrotatebias", [](const Settings& s) { return s.UserInitRotateBias; }},
      {"textureoptimizeconst", [](const Settings& s) { return s.TextureOptimizeConst; }},
      {"userleap", [](const Settings& s) { return s.UserLeap; }},
      {"mousexstep", [](const Settings& s) { return s.MouseXStep; }},
      {"mouseystep", [](const Settings& s) { return s.MouseYStep; }},
      {"kbxstep", [](const Settings& s) { return s.KbXStep; }},
      {"kbystep", [](const Settings& s) { return s.KbYStep; }},
      {"radarshrink", [](const Settings& s) { return s.RadarShrink; }},
      {"generalviewdeg", [](const Settings& s) { return s.GeneralViewDeg; }},
      {"fullscreenviewdeg", [](const Settings& s) { return s.FullScreenViewDeg; }},
      {"swingdegmax", [](const Settings& s) { return s.SwingDegMax; }},
      {"tiltdegmax", [](const Settings& s) { return s.TiltDegMax; }},
  };
  for (const Entry& e : entries) {
    SCOPED_TRACE(e.keyword);
    // New settings for each keyword, so that a value written to the wrong field cannot satisfy a
    // later entry.
    Settings settings;
    Read read = ReadText(std::string(e.keyword) + " 17\n", settings);
    EXPECT_TRUE(read.result);
    EXPECT_TRUE(read.boxes.empty());
    EXPECT_EQ(e.field(settings), 17.0);
  }
  Settings settings;
  // These three take no value, so they can stand side by side on one line and need a check of
  // their own.
  ReadText("limittovisible usemousebuttonleap noautolevel\n", settings);
  EXPECT_TRUE(settings.LimitToVisible);
  EXPECT_TRUE(settings.UseMouseButtonLeap);
  EXPECT_FALSE(settings.AutoLevel);
}

TEST(SceneConfig, ObjectValuesStartAgainWithEveryReadAndTheOthersStay) {
  Settings settings;
  ReadText("objectscaling 2 objectwallstotal 4 limittovisible fullscreenviewdeg 40\n", settings);
  EXPECT_EQ(settings.ObjectScaling, 2.0f);
  // Uses the same settings object, so whatever the first file set is still there when this read
  // begins. The object values go back to their starting 1 and 30 before the first line, and the
  // new record gets the reset scaling.
  Read second = ReadText("objectstotal 1\nobject a 0 0 0\n", settings);
  EXPECT_EQ(settings.ObjectScaling, 1.0f);
  EXPECT_EQ(settings.ObjectWallsTotal, 30);
  EXPECT_TRUE(settings.LimitToVisible);
  EXPECT_EQ(settings.FullScreenViewDeg, 40.0f);
  EXPECT_EQ(second.scene->PlacementOf(1)->ObjectScaling, 1.0f);
}

TEST(SceneConfig, MessageBoxesStopAfterTwentyAndReadingGoesOn) {
  std::string text;
  for (int k = 0; k < 30; ++k)
    text += "bad" + std::to_string(k) + "\n";
  text += "objectradius 9\n";
  Settings settings;
  Read read = ReadText(text, settings);
  // Twenty messages, bad0 to bad19, and then one notice that the rest are withheld. The size is
  // asserted because the next lines index the vector.
  ASSERT_EQ(read.boxes.size(), 21u);
  EXPECT_EQ(read.boxes[19], "Unknown command: bad19\n");
  EXPECT_EQ(read.boxes[20], "Too many errors in this file; the rest are not shown.\n");
  // This command is on the last line, behind ten errors that were not shown, so reading went on
  // after the boxes stopped.
  EXPECT_EQ(settings.ObjectRadius, 9.0f);
  // The count is per file.
  EXPECT_EQ(ReadText("bad\n", settings).boxes.size(), 1u);
}

TEST(SceneConfig, FilesThatCannotBeReadAreRefused) {
  test_support::TempDir folder;
  std::string fifo = folder.File("pipe.cfg");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Besides a missing file these are a directory, a pipe nobody writes to, where an ordinary
  // blocking open would wait forever, and a device whose data never ends. A reader that did not
  // refuse the last two would hang the test.
  const std::string paths[] = {folder.File("missing.cfg"), folder.Path(), fifo, "/dev/zero"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    SystemFileSource files;
    HeadlessWindow window;
    SceneMessageBoxes boxes(window);
    Settings settings;
    // A value other than the starting 400, so that the reset checked below can be seen.
    settings.ObjectRadius = 1;
    std::unique_ptr<SceneManager> scene;
    EXPECT_FALSE(ReadSceneConfig(files, path, boxes, settings, nullptr, scene));
    // Exactly one box: the no-scene message does not follow when the file could not be read.
    ASSERT_EQ(window.MessageBoxes().size(), 1u);
    EXPECT_EQ(window.MessageBoxes()[0].text, "Cannot open config tile (" + path + ").\n");
    EXPECT_EQ(window.MessageBoxes()[0].caption, "ERROR");
    EXPECT_EQ(settings.ObjectRadius, 400.0f);  // reset even though nothing was read
    EXPECT_EQ(scene, nullptr);
  }
}

TEST(SceneConfig, TheSceneManagerGetsTheLoadCallback) {
  test_support::TempDir folder;
  std::string path = folder.Write("s.cfg", "objectstotal 1\nobject m.txt 0 0 0\n");
  SystemFileSource files;
  HeadlessWindow window;
  SceneMessageBoxes boxes(window);
  Settings settings;
  std::unique_ptr<SceneManager> scene;
  std::vector<std::string> loaded;
  // Notes which records are loaded and in what order, and reports success without building any
  // tables.
  LoadObjectCallback load = [&](SceneRecord& record) {
    loaded.push_back(record.name.get());
    return LoadResult::kLoaded;
  };
  ASSERT_TRUE(ReadSceneConfig(files, path, boxes, settings, load, scene));
  ASSERT_NE(scene, nullptr);
  EXPECT_TRUE(loaded.empty());  // nothing is loaded while reading
  Camera3D camera({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {10, 0, 0}, 10, 1, 1);
  Transform3D identity;
  // Loading is put off until this call: the list was empty after the read and holds m.txt once the
  // scene has been updated for the camera.
  EXPECT_EQ(scene->UpdateCurrent(camera, identity), 1u);
  EXPECT_EQ(loaded, std::vector<std::string>{"m.txt"});
  // A new read replaces the scene.
  ASSERT_TRUE(ReadSceneConfig(files, folder.Write("e.cfg", ""), boxes, settings, load, scene));
  // An empty file is read successfully yet makes no scene, so the old one is dropped instead of
  // being left in the pointer.
  EXPECT_EQ(scene, nullptr);
}

// Keeps every report, as a checker that prints the place of each problem would.
class RecordingSink : public SceneMessageSink {
 public:
  // The text is copied because a string_view does not own its characters, which need not outlive
  // the call.
  void Report(std::string_view text, std::uint32_t line) override {
    reports.emplace_back(std::string(text), line);
  }
  std::vector<std::pair<std::string, std::uint32_t>> reports;
};

TEST(SceneConfig, EveryProblemReachesTheSinkWithItsLine) {
  std::string text =
      "// the first line\r\n"
      "objectradius\r\n"
      "  -1 bogus\r\n"
      "object early 0 0 0\n"
      "objectstotal 1 objectstotal\n"
      "2\n"
      "stroke s 0 0 0\n"
      "1 2 x\n";
  for (int k = 0; k < 25; ++k)
    text += "bad\n";
  RecordingSink sink;
  Settings settings;
  std::unique_ptr<SceneManager> scene;
  EXPECT_TRUE(ReadSceneConfigText(text, sink, settings, nullptr, scene));
  const std::vector<std::pair<std::string, std::uint32_t>> first = {
      {"Illegal ObjectRadius: -1.000000\n", 2},
      {"Unknown command: bogus\n", 3},
      {kRegistrationError, 4},
      {"Duplicate \"ObjectsTotal\" not allowed, discarded.\n", 5},
      {kRegistrationError, 7},
      {"Unknown command: x\n", 8},
      {"Unknown command: bad\n", 9},
  };
  // The seven reports listed include the first bad, which leaves 24 of the 25. This must hold
  // before the range of seven is taken below.
  ASSERT_EQ(sink.reports.size(), first.size() + 24);  // no limit: a sink shows what it likes
  EXPECT_EQ(std::vector(sink.reports.begin(), sink.reports.begin() + 7), first);
  EXPECT_EQ(sink.reports.back(),
            (std::pair<std::string, std::uint32_t>{"Unknown command: bad\n", 33}));

  SystemFileSource files;
  // A file that cannot be opened has no line to blame, so the report carries 0; real lines count
  // from 1.
  EXPECT_FALSE(ReadSceneConfig(files, "/nonexistent/scene.cfg", sink, settings, nullptr, scene));
  EXPECT_EQ(sink.reports.back(), (std::pair<std::string, std::uint32_t>{
                                     "Cannot open config tile (/nonexistent/scene.cfg).\n", 0}));
}

}  // namespace
}  // namespace gyrovue
