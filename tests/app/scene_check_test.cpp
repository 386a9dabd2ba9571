/*
 * Runs CheckScene over small scenes written as text and compares its findings, in order, with a
 * table of expected ones. Each table row brings its own files in memory, and one parameterized
 * test serves three groups of rows: scene files, table sizes and model files. Wall, Room,
 * ModelScene and EditCorner build the text, so the line numbers in the rows depend on how many
 * lines those helpers write. The remaining tests compare the outline with the model reader, look
 * up textures on disk, make allocations fail one by one and exercise the text helpers.
 */
#include "app/scene_check.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "app/check_text.h"
#include "app/model_outline.h"
#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "foundation/vertex_tables.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "models/textured_model_reader.h"

namespace gyrovue {
namespace {

using app::CheckOptions;
using app::CheckScene;
using app::Finding;
using app::FindingKind;

constexpr FindingKind kProblem = FindingKind::kProblem;
// A note is listed like a problem but does not make HasProblems true; the case PlacesNoWalkReaches
// has two notes and expects false.
constexpr FindingKind kNote = FindingKind::kNote;

// A wall as model files write them: the word that starts it and the colours on one line, then a
// corner a line, corner 0 at the top left, corner 1 below it, corner 2 to the right of that. Each
// wall stands at its own x, so no two share a corner.
std::string Wall(const std::string& keyword, int x, bool coords = true) {
  // Every corner has y 200 and the normal 0 -1 0. With `coords` a line holds eight numbers,
  // without it six, which is what a 'polygon' wall takes.
  const auto corner = [&](int dx, int z, int u, int v) {
    std::string line = "  " + std::to_string(x + dx) + " 200 " + std::to_string(z) + " 0 -1 0";
    if (coords) line += " " + std::to_string(u) + " " + std::to_string(v);
    return line + "\n";
  };
  return keyword + " 200 200 200 200 200 200\n" + corner(0, 75, 0, 0) + corner(0, -75, 0, 31) +
         corner(100, -75, 31, 31) + corner(100, 75, 31, 0);
}

std::string Room(const std::string& models) {
  return "objectstotal 4\nobjectvisiblerangeradius 300\n" + models;
}

// One finding the check must give. The file, line and kind are compared exactly, the message only
// by a piece of it, so the rest of the wording may change without breaking a case.
struct Expected {
  std::string file;
  // 0 stands for a finding about the file as a whole, such as a missing "objectstotal" line, which
  // has no line to point at.
  std::uint32_t line;
  FindingKind kind;
  std::string part;  // a piece of the message that says what is wrong
};

struct SceneCase {
  // Becomes the last part of the test's name, so it must be unique within its group and made of
  // letters and digits only, as GoogleTest requires.
  const char* name;
  std::vector<std::pair<std::string, std::string>> files;  // the scene is scenes/scene.cfg
  std::vector<Expected> expected;                          // every finding, in order
};

// GoogleTest finds this overload by argument-dependent lookup when it prints a parameter. Without
// it a failing case would be shown as a dump of the struct's bytes.
void PrintTo(const SceneCase& c, std::ostream* os) {
  *os << c.name;
}

// Joins the findings for failure messages, so that a mismatch shows the whole report and not just
// the one field that differed.
std::string Listed(const std::vector<Finding>& findings) {
  std::string text;
  for (const Finding& f : findings)
    text += app::FormatFinding(f) + "\n";
  return text;
}

void ExpectFindings(const std::vector<Finding>& found, const std::vector<Expected>& expected) {
  // A failed ASSERT returns from this function alone, not from the calling test. It has to come
  // before the loop, which indexes `found` by the size of `expected`.
  ASSERT_EQ(found.size(), expected.size()) << Listed(found);
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(found[i].file, expected[i].file) << Listed(found);
    EXPECT_EQ(found[i].line, expected[i].line) << Listed(found);
    EXPECT_EQ(found[i].kind, expected[i].kind) << Listed(found);
    EXPECT_NE(found[i].message.find(expected[i].part), std::string::npos)
        << "wanted \"" << expected[i].part << "\" in\n"
        << Listed(found);
    // Reader messages can carry bells, backspaces and line ends meant for a console. None may be
    // left in a finding, since each is printed as a single line.
    EXPECT_EQ(found[i].message.find_first_of("\a\b\r\n"), std::string::npos) << Listed(found);
  }
}

// Has no state of its own; it only ties the parameter type to the test, which the three
// instantiations below share.
class SceneCheckCases : public ::testing::TestWithParam<SceneCase> {};

TEST_P(SceneCheckCases, EachProblemWithItsFileAndLine) {
  MemoryFileSource files;
  for (const auto& [path, text] : GetParam().files)
    files.Add(path, text);
  const app::CheckReport report = CheckScene(files, "scenes/scene.cfg");
  ExpectFindings(report.findings, GetParam().expected);
  // The expected verdict is worked out from the row, so a case cannot list a problem and forget to
  // expect the failing verdict.
  bool problems = false;
  for (const Expected& e : GetParam().expected)
    problems = problems || e.kind == kProblem;
  EXPECT_EQ(report.HasProblems(), problems);
}

const std::string kScene = "scenes/scene.cfg";
const std::string kModel = "scenes/room.mdl";
const std::string kStrokes = "scenes/rose.stk";
// Untextured and placed at x 500, clear of the walls the cases put at 0, 200 and 400, so it adds
// four corners of its own wherever it is appended.
const std::string kFloor = Wall("polygon", 500, false);
// One byte past the longest token the reader accepts, the smallest length that is refused.
const std::string kOverlongName(models::kMaxTokenBytes + 1, 'a');

INSTANTIATE_TEST_SUITE_P(
    SceneFile, SceneCheckCases,
    ::testing::Values(
        SceneCase{"EmptyFile", {{kScene, ""}}, {{kScene, 0, kProblem, "no \"objectstotal\" line"}}},
        SceneCase{"NoPlaces",
                  {{kScene, "// nothing yet\nobjectstotal 3\n"}},
                  {{kScene, 0, kProblem, "no \"object\" or \"stroke\" line"}}},
        SceneCase{
            "UnknownKeywordsWithTheNearestOne",
            {{kScene, Room("objectscalling 2\nObjectWallsTotl 5\nfrobnicate\n"
                           "object room.mdl 0 0 0\n")},
             {kModel, kFloor}},
            {{kScene, 3, kProblem, "Unknown command: objectscalling (did you mean objectscaling?)"},
             {kScene, 3, kProblem, "Unknown command: 2"},
             {kScene, 4, kProblem, "(did you mean objectwallstotal?)"},
             {kScene, 4, kProblem, "Unknown command: 5"},
             {kScene, 5, kProblem, "Unknown command: frobnicate"}}},
        SceneCase{"ReaderMessagesOnOneLine",
                  {{kScene, Room("objectscaling 0\nobjectstotal 9\nobject room.mdl 0 0 0\n")},
                   {kModel, kFloor}},
                  {{kScene, 3, kProblem, "Illegal ObjectScaling: 0.000000"},
                   {kScene, 4, kProblem, "Duplicate \"ObjectsTotal\" not allowed, discarded."}}},
        SceneCase{"RecordLinesTheReaderRefuses",
                  {{kScene,
                    "object room.mdl 0 0 0\nobjectstotal 2\nobject room.mdl 0 0\n"
                    "stroke rose.stk 0 0 0 -1 2 1\nobject room.mdl 0 0 0\n"
                    "object room.mdl 0 10 0\nobject room.mdl 0 20 0 object room.mdl 0 30 0\n"},
                   {kModel, kFloor}},
                  {{kScene, 1, kProblem, "(the line comes before \"objectstotal\")"},
                   {kScene, 3, kProblem, "(an \"object\" line takes a file name and three numbers"},
                   {kScene, 4, kProblem, "(a \"stroke\" line takes a file name"},
                   {kScene, 7, kProblem, "(\"objectstotal\" on line 2 is 2; the file needs 4)"},
                   {kScene, 7, kProblem, "(\"objectstotal\" on line 2 is 2; the file needs 4)"}}},
        // A line whose name the reader refuses takes no record: the lines after it keep their
        // own places, models and room.
        SceneCase{"ANameTheReaderRefusesTakesNoPlace",
                  {{kScene, Room("object " + kOverlongName +
                                 " 0 0 0\nobject room.mdl 0 0 0\n"
                                 "object hall.mdl 0 100 0\n")},
                   {kModel, kFloor}},
                  {{kScene, 3, kProblem, "Object name too long: aaaa"},
                   {kScene, 5, kProblem, "[hall.mdl]: OPEN ERROR (no such file)"}}},
        SceneCase{
            "RoomWantedBesideANameTheReaderRefuses",
            {{kScene, "objectstotal 1\nobjectvisiblerangeradius 300\nobject " + kOverlongName +
                          " 0 0 0\nobject room.mdl 0 0 0\n"
                          "object room.mdl 0 10 0\n"},
             {kModel, kFloor}},
            {{kScene, 3, kProblem, "Object name too long: aaaa"},
             {kScene, 5, kProblem, "(\"objectstotal\" on line 1 is 1; the file needs 2)"}}},
        SceneCase{"MissingModel",
                  {{kScene, Room("object room.mdl 0 0 0\nstroke rose.stk 0 100 0 1 2 1\n"
                                 "object room.mdl 0 200 0\n")}},
                  {{kScene, 3, kProblem, "[room.mdl]: OPEN ERROR (no such file)"},
                   {kScene, 4, kProblem, "[rose.stk] OPEN ERROR (no such file)"},
                   {kScene, 5, kProblem, "[room.mdl]: OPEN ERROR (no such file)"}}},
        SceneCase{"StartOutsideEveryRange",
                  {{kScene, Room("object room.mdl 0 1000 0\nobjectvisiblerangeradius 100\n"
                                 "object room.mdl 500 500 0\n")},
                   {kModel, kFloor}},
                  {{kScene, 5, kProblem,
                    "outside every place's range, and sees nothing there; the nearest ranges miss "
                    "it by 607.11 (room.mdl, line 5) and 700 (room.mdl, line 3)"}}},
        SceneCase{"PlacesNoWalkReaches",
                  {{kScene, Room("object room.mdl 0 0 0\nobject room.mdl 0 600 0\n"
                                 "object room.mdl 0 1201 0\nobject room.mdl 5000 0 0\n")},
                   {kModel, kFloor}},
                  {{kScene, 5, kNote, "no walk from the start reaches room.mdl"},
                   {kScene, 6, kNote, "no walk from the start reaches room.mdl"}}}),
    [](const auto& test) { return std::string(test.param.name); });

INSTANTIATE_TEST_SUITE_P(
    TableSizes, SceneCheckCases,
    ::testing::Values(
        // Two textured walls and a floor: 12 corners of their own need 2W + 2 >= 12.
        // Each object placed with too small a total is told.
        SceneCase{
            "WallsTotalTooSmall",
            {{kScene, Room("objectwallstotal 3\nobject room.mdl 0 0 0\n"
                           "objectwallstotal 5\nobject room.mdl 0 0 0\n"
                           "objectwallstotal 3\nobject room.mdl 0 9 0\n")},
             {kModel, Wall("polygon", 0, false) + Wall("polygon", 200, false) + kFloor}},
            {{kScene, 4, kProblem,
              "objectwallstotal 3 is too small for room.mdl: it needs 5; as it is, the "
              "walls from line 11 of scenes/room.mdl on are dropped"},
             {kScene, 8, kProblem, "objectwallstotal 3 is too small for room.mdl: it needs 5"}}},
        SceneCase{"StrokeCountsTooSmall",
                  {{kScene, Room("stroke rose.stk 0 0 0 1 2 1\n")},
                   {kStrokes,
                    "stroke 0 0 0 0 1 0 0 1 0\nname N\n"
                    "stroke 0 0 0 1 0 0 1 0 0\nname E\nstrok 1 0 0\n"}},
                  {{kScene, 3, kProblem,
                    "the stroke counts 1 2 1 are too small for rose.stk: it needs 2 3 2; as it "
                    "is, the strokes from line 3 of scenes/rose.stk on are dropped"},
                   {kStrokes, 5, kProblem, "What is \"strok\"? (did you mean stroke?)"},
                   {kStrokes, 5, kProblem, "What is \"1\"?"},
                   {kStrokes, 5, kProblem, "What is \"0\"?"},
                   {kStrokes, 5, kProblem, "What is \"0\"?"}}},
        SceneCase{"StrokeFileMessages",
                  {{kScene, Room("stroke rose.stk 0 0 0 5 10 5\n")},
                   {kStrokes,
                    "name Early\nstroke 0 0 0 0 1 0 0 1 0\nrelative Early Late\n"
                    "stroke 0 0 0 1 0\n"}},
                  {{kStrokes, 1, kProblem, "[rose.stk]: Name Early engage error."},
                   {kStrokes, 3, kProblem, "[rose.stk] Relative Early & Late register error."},
                   {kStrokes, 4, kProblem, "Stroke [rose.stk] Read Error"}}}),
    [](const auto& test) { return std::string(test.param.name); });

// The total of 20 is far above the number of walls in any of these model files, so no table size
// finding mixes with the ones under test. The second object names the same file, which would show
// up if its findings were listed twice.
std::string ModelScene() {
  return Room("objectwallstotal 20\nobject room.mdl 0 0 0\nobject room.mdl 0 10 0\n");
}

// `wall` with `numbers` numbers more (or fewer) on the line of corner `corner`.
std::string EditCorner(std::string wall, int corner, int numbers) {
  // Each pass moves to the start of the next line. The first one skips the keyword line, so corner
  // 0 needs one pass and corner 1 two.
  std::size_t line = 0;
  for (int k = 0; k <= corner; ++k)
    line = wall.find('\n', line) + 1;
  const std::size_t end = wall.find('\n', line);
  // Inserting at the same place each time is fine, since the added numbers are identical and go in
  // front of the line end.
  if (numbers > 0) {
    for (int k = 0; k < numbers; ++k)
      wall.insert(end, " 7");
    return wall;
  }
  // Each pass steps back over one number and the single blank before it. With -2, corner 1 of a
  // textured wall loses " 0 31" and keeps six numbers; the line end stays, so later line numbers
  // do not move.
  std::size_t cut = end;
  for (int k = 0; k < -numbers; ++k)
    cut = wall.rfind(' ', cut - 1);
  return wall.erase(cut, end - cut);
}

INSTANTIATE_TEST_SUITE_P(
    ModelFile, SceneCheckCases,
    ::testing::Values(
        // Read by two objects, the file's own findings are listed once.
        SceneCase{
            "CornerLineShortOfTwoNumbers",
            {{kScene, ModelScene()},
             {kModel, Wall("texturerectangle", 0) +
                          EditCorner(Wall("texturerectangle", 200), 1, -2) +
                          Wall("texturerectangle", 400) + kFloor}},
            {{kModel, 8, kProblem,
              "this corner line holds 6 numbers where a 'texturerectangle' wall takes 8 (x y "
              "z, normal x y z, u v), so the wall on line 6 cannot be read; the reading stops "
              "on line 11"}}},
        // The number left over starts a wall of its own, which cannot be read.
        SceneCase{
            "CornerLineWithAnExtraNumber",
            {{kScene, ModelScene()},
             {kModel, Wall("polygon", 0, false) + EditCorner(Wall("polygon", 200, false), 1, 1) +
                          Wall("polygon", 400, false)}},
            {{kModel, 8, kProblem,
              "this corner line holds 7 numbers where a 'polygon' wall takes 6 (x y z, "
              "normal x y z), so what follows is read out of step; the reading stops on "
              "line 11, dropping the rest of the file"}}},
        SceneCase{"StrayNumberOnALineOfItsOwn",
                  {{kScene, ModelScene()},
                   {kModel, Wall("polygon", 0, false) + "  7\n" + Wall("polygon", 400, false)}},
                  {{kModel, 6, kProblem,
                    "the untextured wall that '7' starts cannot be read: line 7 has 'polygon' "
                    "where a whole number should be"}}},
        SceneCase{"WallCutShortByTheEnd",
                  {{kScene, ModelScene()},
                   {kModel, kFloor + "texturerectangle 1 2 3 4 5 6\n  0 0 0 0 0 1 0 0\n"}},
                  {{kModel, 6, kProblem,
                    "the 'texturerectangle' wall is cut short by the end of the file"}}},
        SceneCase{
            "WordWhereANumberShouldBe",
            {{kScene, ModelScene()}, {kModel, "polygon 1 2 3 4 5 six 0 0 0 0 0 1\n" + kFloor}},
            {{kModel, 1, kProblem,
              "the untextured wall that 'polygon' starts cannot be read: line 1 has 'six' "
              "where a whole number should be"}}},
        SceneCase{"TextureRecordWithoutItsPart",
                  {{kScene, ModelScene()},
                   {kModel, kFloor + "texture wall.pcx\n" + Wall("texturerectangle", 0)}},
                  {{kModel, 6, kProblem,
                    "after the texture's file name comes \"object NAME a b c d\" or \"noobject\", "
                    "not 'texturerectangle'"}}},
        SceneCase{
            "WordsCloseToAKeyword",
            {{kScene, ModelScene()},
             {kModel, Wall("texturerectangel", 0, false) + "noshadng\n" + kFloor}},
            {{kModel, 1, kNote,
              "'texturerectangel' is no keyword, so it starts an "
              "untextured wall; did you mean 'texturerectangle'?"},
             {kModel, 6, kProblem, "the untextured wall that 'noshadng' starts cannot be read"},
             {kModel, 6, kNote, "did you mean 'noshading'?"}}},
        SceneCase{
            "DegenerateObjectRectangles",
            {{kScene, ModelScene()},
             {kModel,
              // No area; then on a wall with corners 0 and 2 one above the other; then on
              // a wall listed from its bottom corner, where it runs up the screen.
              "notexture\ntexture door.hpc object Door 10 10 0 50\n" + Wall("texturerectangle", 0) +
                  "texture door.hpc object Door 10 10 50 50\n"
                  "texturerectangle 1 1 1 1 1 1\n  0 0 100 0 -1 0 0 0\n"
                  "  0 0 0 0 -1 0 0 9\n  0 0 50 0 -1 0 9 9\n  10 0 100 0 -1 0 9 0\n"
                  "singletexturerectangle 1 1 1 1 1 1\n  0 0 0 0 -1 0 0 0\n"
                  "  0 0 100 0 -1 0 0 9\n  100 0 100 0 -1 0 9 9\n  100 0 0 0 -1 0 9 0\n"}},
            // The store is asked for door.hpc once however many records name it.
            {{kModel, 2, kProblem, "[door.hpc]:ERROR:Cannot open file!!"},
             {kModel, 2, kProblem, "the object rectangle 'Door' has no width (c is 0)"},
             {kModel, 9, kProblem,
              "the object rectangle 'Door' of the texture on line 8 cannot be placed on "
              "this wall, so the texture is registered without it: corners 0 and 2 are one "
              "above the other"},
             {kModel, 14, kProblem,
              "the object rectangle 'Door' of the texture on line 8 runs up from its first "
              "corner on this wall, so the pointer never finds it"}}}),
    [](const auto& test) { return std::string(test.param.name); });

TEST(SceneCheck, TheSampleSceneIsClean) {
  SystemFileSource files;
  const app::CheckReport report = CheckScene(files, test_support::GalleryFolder() + "/gallery.cfg");
  // Stricter than the next check: notes are not allowed here either.
  EXPECT_TRUE(report.findings.empty()) << Listed(report.findings);
  EXPECT_FALSE(report.HasProblems());
}

// The outline follows the reader's tokens: where it says the reading stops, the reader stored
// exactly the walls before that point.
TEST(SceneCheck, TheOutlineStopsWhereTheReaderStops) {
  struct Model {
    std::string text;
    // Whether the outline must report that reading ends before the end of the text.
    bool stops;
  };
  std::vector<Model> models;
  for (const char* name : {"/entrance.mdl", "/gallery.mdl", "/garden.mdl"})
    models.push_back({test_support::ReadText(test_support::GalleryFolder() + name), false});
  // Words standing between two walls must not end the reading, so both walls count.
  models.push_back(
      {Wall("polygon", 0, false) + "shading\nflash\n" + Wall("polygon", 9, false), false});
  models.push_back(
      {Wall("texturerectangle", 0) + EditCorner(Wall("texturerectangle", 200), 2, -2), true});
  // The corners take 24 numbers but 27 are there, so the last three, 0 -1 0, start another wall
  // that the end of the text cuts short.
  models.push_back(
      {Wall("texturerectangle", 0) + EditCorner(Wall("polygon", 200, false), 0, 3), true});
  // An object rectangle takes four numbers and the text ends after three. The next two entries
  // break the same record elsewhere: no file name at all, and a word in place of the fourth
  // number.
  models.push_back(
      {kFloor + Wall("doubletexturerectangle", 0) + "texture a.pcx object A 1 2 3\n", true});
  models.push_back({Wall("singlebacktexturerectangle", 0) + "texture\n", true});
  models.push_back({Wall("polygon", 0, false) + "texture a.pcx object A 1 2 3 x\n", true});
  // Gives the colours and one corner of four, so the wall runs into the end of the text while the
  // floor before it is kept.
  models.push_back({kFloor + "texturerectangle 1 2 3 4 5 6 0 0 0 0 0 1 99999999 0\n", true});
  // A name the reader cannot use is reported and the record read on: the walls after it stay.
  const std::string overlong(gyrovue::models::kMaxTokenBytes + 1, 'a');
  models.push_back({"texture " + overlong + " noobject\n" + Wall("texturerectangle", 0), false});
  models.push_back(
      {"texture a.pcx object " + overlong + " 1 2 3 4\n" + Wall("texturerectangle", 0), false});
  for (const Model& model : models) {
    // The tables are new for each model, so counts start at zero, and large, so that walls go
    // missing because the reading stopped and not because a table was full.
    VertexTable vertices(4000), normals(4000);
    VertexNormalTable pairs(4000, vertices, normals);
    geometry::Lights3D lights(1);
    geometry::TexturePolygons3D mesh(1000, 4, vertices, normals, pairs, lights, nullptr,
                                     geometry::kShadingFormatRgb);
    // Left empty: the texture files the models name cannot be found here, and the walls must be
    // counted all the same.
    MemoryFileSource files;
    models::StringSink sink;
    models::ModelLoadError error = models::ModelLoadError::kNone;
    models::ReadTexturedModelText(model.text, mesh, nullptr, "m.mdl", {files, sink, "", ""}, error);
    const app::ModelOutline outline = app::OutlineTexturedModel(model.text);
    // Each model holds at least one readable wall. Without this check, a reader and an outline
    // that both found nothing would agree.
    EXPECT_GT(mesh.SlotTable::Count(), 0u) << model.text;
    EXPECT_EQ(outline.walls.size(), mesh.SlotTable::Count()) << model.text;
    EXPECT_EQ(outline.stop.has_value(), model.stops) << model.text;
  }
}

TEST(SceneCheck, TexturesAreJudgedAsTheStoresTakeThem) {
  test_support::TempDir dir("gyrovue-check");
  // The header gives 32 and 16, low byte first, and two bytes for each texel follow: 32 * 16 * 2 =
  // 1024.
  std::string hpc = {32, 0, 16, 0};
  hpc.append(std::size_t{32} * 16 * 2, '\x21');
  dir.Write("door.hpc", hpc);
  dir.Write("textures/wide.hpc", hpc);
  dir.Write("broken.pcx", "not a picture at all");
  dir.Write("broken.jpg", "not a picture either");
  dir.Write("scene.cfg", Room("object models/room.mdl 0 0 0\nobject models/hall.mdl 0 100 0\n"));
  const std::string walls = Wall("texturerectangle", 0) + Wall("texturerectangle", 200);
  dir.Write("models/room.mdl",
            "texture door.hpc noobject\n" + walls + "texture ../textures/wide.hpc noobject\n" +
                "texture nowhere.hpc noobject\n" + walls + "texture nowhere.hpc noobject\n" +
                "texture photo.png noobject\ntexture broken.pcx noobject\n" +
                "texture broken.jpg noobject\n");
  // A second model reports the missing texture again, under its own name. The capitals in DOOR.HPC
  // must still lead to door.hpc.
  dir.Write("models/hall.mdl", "texture nowhere.hpc noobject\ntexture DOOR.HPC noobject\n");
  SystemFileSource files;
  CheckOptions options;
  // 32 x 16 texels take 1024 bytes.
  options.textureMemoryBytes = 1023;
  const app::CheckReport report = CheckScene(files, dir.File("scene.cfg"), options);
  const std::string room = dir.File("models/room.mdl"), hall = dir.File("models/hall.mdl");
  ExpectFindings(report.findings,
                 {{room, 1, kNote,
                   "'door.hpc' takes 1024 bytes at 2 a texel (32 x 16), more than "
                   "the texture memory of 1023 bytes"},
                  {room, 12, kNote, "'../textures/wide.hpc' takes 1024 bytes"},
                  {room, 13, kProblem, "[nowhere.hpc]:ERROR:Cannot open file!!"},
                  {room, 25, kProblem, "'photo.png' is not a kind of texture the viewer loads"},
                  {room, 26, kProblem, "[broken.pcx]:ERROR:"},
                  {room, 27, kProblem, "[broken.jpg]:ERROR:JPEG decorder decoding errror!!"},
                  {hall, 1, kProblem, "[nowhere.hpc]:ERROR:Cannot open file!!"},
                  {hall, 2, kNote, "'DOOR.HPC' takes 1024 bytes"}});

  // A texture that exactly fills the memory is no longer noted, so the three size notes go and
  // five of the eight findings stay.
  options.textureMemoryBytes = 1024;
  EXPECT_EQ(CheckScene(files, dir.File("scene.cfg"), options).findings.size(), 5u);
}

TEST(SceneCheck, FailedAllocationsGiveAReportAndNoCrash) {
  MemoryFileSource files;
  // Each table is made too small on purpose: two separate walls against a total of 1, and two
  // strokes against counts of 1. That gives two problems even when no allocation fails.
  files.Add(kScene,
            Room("objectwallstotal 1\nobject room.mdl 0 0 0\nstroke rose.stk 0 0 0 1 1 1\n"));
  files.Add(kModel, Wall("polygon", 0, false) + kFloor);
  files.Add(kStrokes, "stroke 0 0 0 0 1 0 0 1 0\nstroke 0 0 0 1 0 0 1 0 0\n");
  const std::size_t clean = CheckScene(files, kScene).findings.size();
  ASSERT_EQ(clean, 2u);
  // Fails a later allocation in each round. As the scene has problems anyway, every report must
  // say so, whichever allocation failed. The loop ends once a run makes fewer than k attempts,
  // because the fault was then never reached and every allocation has had its turn.
  for (std::int64_t k = 1;; ++k) {
    AllocationFaultScope fault(k);
    const app::CheckReport report = CheckScene(files, kScene);
    EXPECT_TRUE(report.HasProblems()) << "allocation " << k;
    if (fault.Attempts() < k) break;
  }
}

// Bells disappear without leaving a gap, so "file\a!!" becomes "file!!", while a run of blanks,
// tabs and line ends becomes one blank and both ends are trimmed. Text with nothing else in it
// gives an empty line.
TEST(CheckText, ConsoleLinesBecomeOneLineOfWords) {
  const std::pair<std::string, std::string> cases[] = {
      {"  \a[room.mdl]: Table Full\a                ", "[room.mdl]: Table Full"},
      {"\a[x.pcx]:ERROR:Cannot open file\a!! ", "[x.pcx]:ERROR:Cannot open file!!"},
      {"[s.stk]: Name N engage error.\r\n", "[s.stk]: Name N engage error."},
      {"Cannot open vertex3Dtable for a.mdl. (memory?)\n\r",
       "Cannot open vertex3Dtable for a.mdl. (memory?)"},
      {"two\n\rlines\tand\b  blanks", "two lines and blanks"},
      {"\a\n ", ""},
  };
  for (const auto& [console, line] : cases)
    EXPECT_EQ(app::ConsoleTextAsLine(console), line);
}

TEST(CheckText, NearestWord) {
  const std::string_view words[] = {"stroke", "name", "relative"};
  // Letter case is ignored and the last argument is the largest distance accepted. "strk" is two
  // letters short of "stroke", so a limit of 1 gives no suggestion; "relativity" is 3 from
  // "relative", just within its limit.
  EXPECT_EQ(app::NearestWord("STROK", words, 2), "stroke");
  EXPECT_EQ(app::NearestWord("nam", words, 2), "name");
  EXPECT_EQ(app::NearestWord("stroke", words, 2), "");  // the word itself is no suggestion
  EXPECT_EQ(app::NearestWord("strk", words, 1), "");
  EXPECT_EQ(app::NearestWord("", words, 3), "");
  EXPECT_EQ(app::NearestWord("relativity", words, 3), "relative");
  EXPECT_EQ(app::EditDistance("kitten", "sitting", 10), 3u);
  EXPECT_EQ(app::EditDistance("kitten", "sitting", 2), 3u);  // the limit plus one
  // Two decimals at most, none when they would be zero, no minus sign on a value that rounds to
  // zero, and no exponent for large values.
  EXPECT_EQ(app::FormatNumber(607.1067), "607.11");
  EXPECT_EQ(app::FormatNumber(-0.001), "0");
  EXPECT_EQ(app::FormatNumber(1e7), "10000000");
}

}  // namespace
}  // namespace gyrovue
