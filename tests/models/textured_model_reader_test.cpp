/*
 * Checks the reader for models whose walls carry textures: the polygons, flags, colours and
 * texture coordinates it builds, its requests to the texture store, and its messages with their
 * lines. RecordingStore takes the place of a real store, noting each request and answering with
 * ids or a refusal; the last test uses a real JPEG store. WallCorners and Wall write the model
 * text, TexturedRead runs the reader in its constructor, and the tests then inspect its mesh,
 * messages and result. Folder lookup is tried both on disk and in memory.
 */
#include "models/textured_model_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <sstream>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "imaging/list_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "imaging/pixmap/pixmap_store.h"
#include "models/text_tokens.h"

namespace gyrovue::models {

using geometry::kTextureFlash;
using geometry::Lights3D;
using geometry::TexCoord;
using geometry::TexturePolygons3D;

namespace {

using test_support::TempDir;

// The file system holds no state, so one serves every test.
FileSource& Disk() {
  static SystemFileSource disk;
  return disk;
}

// Answers ids 1, 2, ... and remembers what it was asked; or refuses with a given text.
class RecordingStore : public imaging::PixmapStore {
 public:
  // Owns copies of the arguments, since the pointers are good for certain during the call alone.
  // The two flags keep a null object name or null corners apart from present ones.
  struct Call {
    std::string file;
    bool hasObject = false;
    std::string object;
    bool hasCorners = false;
    Vertex3D corners[4];
  };

  explicit RecordingStore(imaging::ListMemoryManager& memory) : imaging::PixmapStore(16, memory) {}

  imaging::ImageId LoadFile(const char* fileName, const char* objectName, const Vertex3D* corners,
                            imaging::ImageKind kind, bool unshared) override {
    EXPECT_EQ(kind, imaging::ImageKind::kUnknown);
    EXPECT_FALSE(unshared);
    Call call;
    call.file = fileName;
    call.hasObject = objectName != nullptr;
    if (objectName != nullptr) call.object = objectName;
    call.hasCorners = corners != nullptr;
    if (corners != nullptr)
      for (int k = 0; k < 4; ++k)
        call.corners[k] = corners[k];
    calls.push_back(call);
    // A refusal is the id 0 with the reason in lastMessage_, which the reader puts in its own
    // message.
    if (refusal != nullptr) {
      lastMessage_ = refusal;
      return 0;
    }
    // The id is the number of the request, from 1. The same file asked for twice gets two ids, so
    // a test can tell which wall a texture came from.
    return static_cast<imaging::ImageId>(calls.size());
  }

  std::vector<Call> calls;
  // Null lets requests succeed; a text set here applies until it is changed. The store does not
  // own it.
  const char* refusal = nullptr;
};

// Four corners of a wall 300 wide and 200 high in the plane y = 0, starting at x: top left,
// bottom left, bottom right, top right. Each corner carries `coords` (u, v) pairs: pair j of
// corner k is (10k + j, 10k + j + 100).
std::string WallCorners(float x, int coords) {
  const float xs[4] = {x, x, x + 300, x + 300};
  const float zs[4] = {200, 0, 0, 200};
  std::ostringstream text;
  for (int k = 0; k < 4; ++k) {
    text << ' ' << xs[k] << " 0 " << zs[k] << " 0 -1 0";
    for (int j = 0; j < coords; ++j)
      text << ' ' << 10 * k + j << ' ' << 10 * k + j + 100;
  }
  text << '\n';
  return text.str();
}

// Colours are front red, green, blue, then back. `coords` has to suit the keyword: 0 for a floor,
// 1 for a textured wall, 2 for doubletexturerectangle; another number of values would throw the
// reader out of step.
std::string Wall(const std::string& keyword, float x, int coords,
                 const std::string& colours = "10 20 30 40 50 60") {
  return keyword + " " + colours + WallCorners(x, coords);
}

// Reads `name` from `folder` of `files` as a scene file there would name it.
struct TexturedRead {
  TexturedRead(FileSource& files, const std::string& folder, const char* name,
               imaging::PixmapStore* store, int items = 16, int shadingFormat = 2,
               int vertices = 64, int normals = 64, int pairs = 64)
      : lights(1) {
    const ModelReadOptions options{files, &sink, folder};
    result = ReadTexturedModel(name, {vertices, normals, pairs, items}, group, lights, store,
                               shadingFormat, true, options);
  }
  // From a folder on disk.
  TexturedRead(const TempDir& folder, const char* name, imaging::PixmapStore* store, int items = 16,
               int shadingFormat = 2, int vertices = 64, int normals = 64, int pairs = 64)
      : TexturedRead(Disk(), folder.Path(), name, store, items, shadingFormat, vertices, normals,
                     pairs) {}

  // Null after a load that made no mesh, which Polygons() turns into 0. The name is checked first
  // because static_cast would not notice another type.
  TexturePolygons3D* Mesh() const {
    return group.object && group.object->IsA("TexturePolygons3D")
               ? static_cast<TexturePolygons3D*>(group.object.get())
               : nullptr;
  }
  std::uint32_t Polygons() const { return Mesh() != nullptr ? Mesh()->Count() : 0; }

  Lights3D lights;
  StringSink sink;
  ModelTables group;
  ModelLoadResult result;
};

struct Textures {
  // 99 is a value no test expects, so an output left unset by GetPolygonTexture fails the
  // comparison.
  std::uint32_t front = 99, back = 99;
  geometry::TextureFlags frontFlags = geometry::TextureFlags::FromBits(99);
  geometry::TextureFlags backFlags = geometry::TextureFlags::FromBits(99);
};

Textures TexturesOf(TexturePolygons3D& mesh, std::uint32_t index) {
  Textures t;
  EXPECT_EQ(mesh.GetPolygonTexture(index, t.front, t.back, &t.frontFlags, &t.backFlags), 1);
  return t;
}

void ExpectCorners(const Vertex3D* got, const std::vector<Vertex3D>& want, const char* label) {
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(got[k].x, want[k].x) << label << " corner " << k;
    EXPECT_EQ(got[k].y, want[k].y) << label << " corner " << k;
    EXPECT_EQ(got[k].z, want[k].z) << label << " corner " << k;
  }
}

class TexturedModelReaderTest : public ::testing::Test {
 protected:
  // The store is built on memory_, so memory_ has to be declared first and is destroyed last.
  imaging::ListMemoryManager memory_{64};
  RecordingStore store_{memory_};
  TempDir folder_;
};

TEST_F(TexturedModelReaderTest, ReadsEveryRecordAndMode) {
  folder_.Write("wall.jpg", "x");
  folder_.Write("plain.pcx", "x");
  // The texture record and the shading and zero settings hold for the walls after them until
  // changed, while flash covers one wall. Single and singleback walls texture one side, the double
  // wall reads a second coordinate pair for its back, and the last wall follows notexture and gets
  // none.
  folder_.Write("m.mdl",
                "// five textured walls, a floor and a wall without texture\r\n"
                "texture wall.jpg OBJECT Door 10 20 100 50\r\n" +
                    Wall("texturerectangle", 0, 1) + "noshading zerotransparent flash\r\n" +
                    Wall("SingleTextureRectangle", 1000, 1, "256 -1 300 0 255 128") +
                    Wall("singlebacktexturerectangle", 2000, 1) + "shading zeroopaque\n" +
                    Wall("doubletexturerectangle", 3000, 2) + "texture Plain.PCX noobject\n" +
                    Wall("texturerectangle", 4000, 1) + Wall("floor", 5000, 0) + "notexture\n" +
                    Wall("TEXTURERECTANGLE", 6000, 1));
  TexturedRead read(folder_, "m.mdl", &store_);
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.result.error, ModelLoadError::kNone);
  EXPECT_EQ(read.sink.text, "");
  ASSERT_EQ(read.Polygons(), 7u);
  TexturePolygons3D& mesh = *read.Mesh();
  EXPECT_EQ(mesh.TwoSided(), 0);
  EXPECT_EQ(mesh.ShadingFormat(), 2);
  EXPECT_EQ(mesh.Shading().diffuse, 1.3f);
  EXPECT_EQ(mesh.Shading().specular, 0.9f);

  // The store is asked for the walls of modes 1 to 4 that have a texture, never for the floor.
  ASSERT_EQ(store_.calls.size(), 5u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(store_.calls[i].file, folder_.File("wall.jpg"));
    EXPECT_EQ(store_.calls[i].object, "Door");
    ASSERT_TRUE(store_.calls[i].hasCorners);
  }
  // Door 10 20 100 50 means 10 along the wall, 20 down from its top, 100 wide and 50 high: x runs
  // from 10 to 110 and z from 200 - 20 = 180 to 180 - 50 = 130. The second wall starts at x =
  // 1000, so its rectangle moves with it.
  ExpectCorners(store_.calls[0].corners, {{10, 0, 180}, {10, 0, 130}, {110, 0, 130}, {110, 0, 180}},
                "first wall");
  ExpectCorners(store_.calls[1].corners,
                {{1010, 0, 180}, {1010, 0, 130}, {1110, 0, 130}, {1110, 0, 180}}, "second wall");
  EXPECT_EQ(store_.calls[4].file, folder_.File("plain.pcx"));
  EXPECT_FALSE(store_.calls[4].hasObject);
  EXPECT_FALSE(store_.calls[4].hasCorners);

  struct Expected {
    std::uint32_t front, back;
    std::uint8_t flags;  // bits
  };
  // The ids are the request numbers 1 to 5. Wall 2 has noshading, zerotransparent and flash, bits
  // 7; wall 3 still has the first two but no flash, bits 3; wall 4 follows shading and zeroopaque
  // and is back to 0.
  const Expected expected[] = {{1, 1, 0}, {2, 0, 7}, {0, 3, 3}, {4, 4, 0},
                               {5, 5, 0}, {0, 0, 0}, {0, 0, 0}};
  for (std::uint32_t i = 1; i <= 7; ++i) {
    const Textures t = TexturesOf(mesh, i);
    EXPECT_EQ(t.front, expected[i - 1].front) << i;
    EXPECT_EQ(t.back, expected[i - 1].back) << i;
    EXPECT_EQ(t.frontFlags.ToBits(), expected[i - 1].flags) << i;
    EXPECT_EQ(t.backFlags.ToBits(), expected[i - 1].flags) << i;
  }
  for (std::uint32_t i : {1u, 3u, 4u}) {
    // Walls 1 and 3 have one pair per corner, shared by both sides; wall 4 takes pair 1 for its
    // back, so its corner 2 is (20, 120) in front and (21, 121) behind.
    const TexCoord* front = mesh.TexCoords(i, false);
    const TexCoord* back = mesh.TexCoords(i, true);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(front[k].u, 10 * k) << i;
      EXPECT_EQ(front[k].v, 10 * k + 100) << i;
      EXPECT_EQ(back[k].u, 10 * k + (i == 4 ? 1 : 0)) << i;
      EXPECT_EQ(back[k].v, 10 * k + 100 + (i == 4 ? 1 : 0)) << i;
    }
  }
  EXPECT_EQ(mesh.FrontColour(1).red, 10);
  EXPECT_EQ(mesh.BackColour(1).blue, 60);
  // Colours are held to 0 to 255 instead of wrapping.
  EXPECT_EQ(mesh.FrontColour(2).red, 255);
  EXPECT_EQ(mesh.FrontColour(2).green, 0);
  EXPECT_EQ(mesh.FrontColour(2).blue, 255);
  EXPECT_EQ(mesh.BackColour(2).blue, 128);
  Vertex3D centre;
  ASSERT_EQ(mesh.GetPolygonCentre(6, centre), 1);
  EXPECT_EQ(centre.x, 5150);
  EXPECT_EQ(centre.z, 100);
}

TEST(ObjectRectangle, CornersFollowTheWall) {
  // Fills the output first, so a refusal can be seen to leave it untouched.
  const Vertex3D marker{-7, -7, -7};
  struct Case {
    const char* label;
    Vertex3D wall[4];
    int a, b, c, d;
    bool ok;
    std::vector<Vertex3D> corners;
  };
  // The first number moves along the line from corner 0 to corner 2, the second up or down from
  // corner 0; the third and fourth are added to reach the far edges. In the second case corner 1
  // is level, so corner 3 at z = 80 sets the direction to up: y goes from 4 to 4 + 20 and z from
  // 10 to 10 + 30. In the third the wall runs from x = 300 to 0, so 5 along is 295. In the last
  // the width 6e38 exceeds the largest float, about 3.4e38.
  const Case cases[] = {
      {"corner 1 below corner 0",
       {{0, 0, 200}, {0, 0, 0}, {300, 0, 200}, {300, 0, 0}},
       10,
       20,
       100,
       50,
       true,
       {{10, 0, 180}, {10, 0, 130}, {110, 0, 130}, {110, 0, 180}}},
      {"corner 1 level with corner 0: corner 3 gives the direction",
       {{0, 0, 0}, {0, 5, 0}, {0, 40, 0}, {0, 0, 80}},
       4,
       10,
       20,
       30,
       true,
       {{0, 4, 10}, {0, 4, 40}, {0, 24, 40}, {0, 24, 10}}},
      {"a wall running towards -x, corner 1 above corner 0",
       {{300, 0, 0}, {300, 0, 10}, {0, 0, 0}, {0, 0, 10}},
       5,
       0,
       5,
       1,
       true,
       {{295, 0, 0}, {295, 0, 1}, {290, 0, 1}, {290, 0, 0}}},
      {"corners 0, 1 and 3 at one height",
       {{0, 0, 0}, {0, 5, 0}, {300, 0, 9}, {9, 9, 0}},
       1,
       1,
       1,
       1,
       false,
       {}},
      {"corners 0 and 2 one above the other",
       {{5, 5, 0}, {5, 5, 100}, {5, 5, 200}, {0, 0, 0}},
       1,
       1,
       1,
       1,
       false,
       {}},
      {"a wall too wide for floats",
       {{-3e38f, 0, 0}, {0, 0, 10}, {3e38f, 0, 0}, {0, 0, 0}},
       1,
       1,
       1,
       1,
       false,
       {}},
  };
  for (const Case& c : cases) {
    Vertex3D out[4] = {marker, marker, marker, marker};
    EXPECT_EQ(ObjectRectangleCorners(c.wall, c.a, c.b, c.c, c.d, out), c.ok) << c.label;
    if (c.ok)
      ExpectCorners(out, c.corners, c.label);
    else
      ExpectCorners(out, {marker, marker, marker, marker}, c.label);
  }
}

TEST_F(TexturedModelReaderTest, WallsWithoutAUsableRectangleRegisterTheTextureAlone) {
  // Corners 0, 1 and 3 level; then corners 0 and 2 one above the other; then c = 0.
  folder_.Write("m.mdl",
                "texture t.jpg object Sign 1 1 10 10\n"
                "texturerectangle 1 1 1 1 1 1"
                " 0 0 0 0 1 0 0 0  5 0 0 0 1 0 0 0  5 0 9 0 1 0 0 0  0 9 0 0 1 0 0 0\n"
                "texturerectangle 1 1 1 1 1 1"
                " 0 0 0 0 1 0 0 0  0 0 10 0 1 0 0 0  0 0 20 0 1 0 0 0  1 0 0 0 1 0 0 0\n"
                "texture t.jpg object Sign 1 1 0 10\n" +
                    Wall("texturerectangle", 0, 1));
  TexturedRead read(folder_, "m.mdl", &store_);
  EXPECT_EQ(read.Polygons(), 3u);
  ASSERT_EQ(store_.calls.size(), 3u);
  // The object name is dropped together with the corners: the texture is still asked for, as a
  // plain one.
  for (const RecordingStore::Call& call : store_.calls) {
    EXPECT_FALSE(call.hasObject);
    EXPECT_FALSE(call.hasCorners);
  }
}

TEST_F(TexturedModelReaderTest, RecordsThatEndTheReadingKeepWhatCameBefore) {
  const std::string wall = Wall("texturerectangle", 0, 1);
  const std::string longName(kMaxTokenBytes + 1, 't');
  struct Case {
    const char* label;
    std::string text;
    std::uint32_t polygons;
  };
  // The polygon count shows how far reading got. A broken record ends it without a message and is
  // not added, even in part, so a good wall after it is lost too. The coordinate limit is
  // 16777216, 2 to the power 24, up to which a float holds whole numbers exactly; 16777217 is
  // refused. The mistyped keyword is taken as the start of an untextured wall, and the next token,
  // texturerectangle, is no colour, so reading ends there.
  const Case cases[] = {
      {"the file ends after a flag keyword", wall + "shading", 1},
      {"the file ends after flash", wall + "flash\r\n", 1},
      {"a wall cut short after its second corner",
       wall + "texturerectangle 1 2 3 4 5 6 0 0 0 0 1 0 0 0 1 1 1 0 1 0 5 5", 1},
      {"a texture record neither object nor noobject", wall + "texture t.jpg plain\n" + wall, 1},
      {"a texture record cut short", wall + "texture t.jpg object Door 1 2 3", 1},
      {"the largest coordinates are accepted",
       wall + "texturerectangle 1 2 3 4 5 6  0 0 200 0 -1 0 16777216 -16777216"
              "  0 0 0 0 -1 0 0 0  300 0 0 0 -1 0 0 0  300 0 200 0 -1 0 0 0\n",
       2},
      {"a coordinate beyond any texture",
       wall + "texturerectangle 1 2 3 4 5 6  0 0 200 0 -1 0 16777217 0\n" + wall, 1},
      {"a colour beyond int", wall + Wall("floor", 0, 0, "1 2 3 4 5 99999999999") + wall, 1},
      {"a corner that is not a number", wall + "floor 1 2 3 4 5 6 0 nan 0 0 -1 0\n" + wall, 1},
      {"a normal that is infinite", wall + "floor 1 2 3 4 5 6 0 0 0 0 -inf 0\n" + wall, 1},
      {"a mistyped keyword starts an untextured wall that cannot be read",
       wall + "texturerectangel\n" + wall, 1},
      {"a long comment hides nothing after it",
       "// " + std::string(200, 'c') + " notexture flash\n" + wall + wall, 2},
      {"everything after Ctrl-Z is ignored", wall + "\x1A" + wall, 1},
  };
  for (const Case& c : cases) {
    MemoryFileSource files;
    files.Add("m.mdl", c.text);
    // Without a store the walls are still read, with no texture and no message.
    TexturedRead read(files, "", "m.mdl", nullptr);
    EXPECT_EQ(read.result.status, ModelReadStatus::kRead) << c.label;
    EXPECT_EQ(read.result.error, ModelLoadError::kNone) << c.label;
    EXPECT_EQ(read.sink.text, "") << c.label;
    EXPECT_EQ(read.Polygons(), c.polygons) << c.label;
  }
}

// A name that cannot be passed on is reported; the later walls are still read, without the
// texture (an unusable file name) or with it but unnamed (an unusable object name).
TEST_F(TexturedModelReaderTest, UnusableNamesAreReportedAndTheWallsAfterThemKept) {
  const std::string wall = Wall("texturerectangle", 0, 1);
  const std::string longName(kMaxTokenBytes + 1, 't');
  const std::string shown = std::string(64, 't') + "...";
  // The lengths 25 and 33 keep the NUL bytes, at which a plain literal would end. A name is shown
  // with its NUL as \x00, and an overlong one cut to 64 bytes and three dots.
  folder_.Write("m.mdl", "texture " + longName + " object Door 1 2 3 4\n" + wall +
                             "texture t.jpg object " + longName + " 1 2 3 4\n" + wall +
                             std::string("texture a\0b.jpg noobject\n", 25) + wall +
                             std::string("texture t.jpg object D\0r 1 2 3 4\n", 33) + wall);
  TexturedRead read(folder_, "m.mdl", &store_);
  EXPECT_EQ(read.sink.text, "[m.mdl]: Name " + shown + " is too long, not used.\r\n" +
                                "[m.mdl]: Name " + shown + " is too long, not used.\r\n" +
                                "[m.mdl]: Name a\\x00b.jpg holds a NUL byte, not used.\r\n" +
                                "[m.mdl]: Name D\\x00r holds a NUL byte, not used.\r\n");
  EXPECT_EQ(read.sink.lines, (std::vector<std::uint32_t>{1, 3, 5, 7}));
  EXPECT_EQ(read.Polygons(), 4u);
  // Walls 1 and 3 have no usable file name and ask for nothing. Walls 2 and 4 lost the object name
  // alone and ask for t.jpg without name or corners.
  ASSERT_EQ(store_.calls.size(), 2u);
  for (const RecordingStore::Call& call : store_.calls) {
    EXPECT_EQ(call.file, "t.jpg");
    EXPECT_FALSE(call.hasObject);
    EXPECT_FALSE(call.hasCorners);
  }
}

TEST_F(TexturedModelReaderTest, FlashAppliesToOneRecordAndAFullTableEndsTheReading) {
  folder_.Write("m.mdl",
                "flash\n" + Wall("texturerectangle", 0, 1) + Wall("texturerectangle", 400, 1));
  folder_.Write("full.mdl", "noshading\n" + Wall("texturerectangle", 0, 1) + "flash\n" +
                                Wall("texturerectangle", 400, 1) +
                                Wall("texturerectangle", 800, 1));
  {
    TexturedRead read(folder_, "m.mdl", &store_);
    ASSERT_EQ(read.Polygons(), 2u);
    EXPECT_EQ(TexturesOf(*read.Mesh(), 1).frontFlags, kTextureFlash);
    EXPECT_TRUE(TexturesOf(*read.Mesh(), 2).frontFlags.Empty());
  }
  // Room for one polygon: the second wall is read, finds the table full and ends the reading, so
  // the message comes once although a third wall follows.
  TexturedRead read(folder_, "full.mdl", &store_, 1);
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.sink.text, "  \a[full.mdl]: Table Full\a                ");
  EXPECT_EQ(read.Polygons(), 1u);
}

TEST_F(TexturedModelReaderTest, EachProblemCarriesTheLineOfItsWall) {
  MemoryFileSource files;
  files.Add("m.mdl", "texture t.jpg noobject\n" + Wall("texturerectangle", 0, 1) +
                         "flash\ntexturerectangle\n10 20 30 40 50 60" + WallCorners(400, 1) +
                         Wall("texturerectangle", 800, 1));
  store_.refusal = "Cannot open file";
  TexturedRead read(files, "", "m.mdl", &store_, 2);
  EXPECT_EQ(read.sink.text,
            "\a[t.jpg]:ERROR:Cannot open file\a!! "
            "\a[t.jpg]:ERROR:Cannot open file\a!! "
            "\a[t.jpg]:ERROR:Cannot open file\a!! "
            "  \a[m.mdl]: Table Full\a                ");
  EXPECT_EQ(read.sink.lines, (std::vector<std::uint32_t>{2, 4, 6, 6}));
  EXPECT_EQ(read.Polygons(), 2u);
}

TEST_F(TexturedModelReaderTest, FailuresThatLoadNothing) {
  // A folder and a FIFO must fail like a missing file; opening a FIFO that has no writer could
  // otherwise block the test for good.
  folder_.Write("ok.mdl", Wall("floor", 0, 0));
  ::mkdir(folder_.File("folder.mdl").c_str(), 0700);
  ::mkfifo(folder_.File("pipe.mdl").c_str(), 0600);
  struct Case {
    const char* label;
    const char* name;
    int items, format, vertices, normals, pairs;
    ModelLoadError error;
    std::string expected;
  };
  // Negative or huge sizes and a shading format of 3 are reported like a shortage of memory: the
  // message names the table that could not be made and the error is kNoMemory.
  const Case cases[] = {
      {"missing", "none.mdl", 8, 2, 8, 8, 8, ModelLoadError::kCannotOpen,
       "[none.mdl]: OPEN ERROR\n\r"},
      {"a folder", "folder.mdl", 8, 2, 8, 8, 8, ModelLoadError::kCannotOpen,
       "[folder.mdl]: OPEN ERROR\n\r"},
      {"a FIFO", "pipe.mdl", 8, 2, 8, 8, 8, ModelLoadError::kCannotOpen,
       "[pipe.mdl]: OPEN ERROR\n\r"},
      {"vertex table", "ok.mdl", 8, 2, -1, 8, 8, ModelLoadError::kNoMemory,
       "Cannot create vertex3Dtable for ok.mdl. (memory?)\n\r"},
      {"normal table", "ok.mdl", 8, 2, 8, 1 << 30, 8, ModelLoadError::kNoMemory,
       "Cannot create vertex3Dtable for Normals (memory?) [ok.mdl]\n\r"},
      {"pair table", "ok.mdl", 8, 2, 8, 8, -3, ModelLoadError::kNoMemory,
       "Cannot create VertexNormal3Dtable (memory?) [ok.mdl]\n\r"},
      {"polygon table", "ok.mdl", -1, 2, 8, 8, 8, ModelLoadError::kNoMemory,
       "Cannot create TexturePolygons3D (memory?) [ok.mdl]\n\r"},
      {"a shading format the mesh cannot draw", "ok.mdl", 8, 3, 8, 8, 8, ModelLoadError::kNoMemory,
       "Cannot create TexturePolygons3D (memory?) [ok.mdl]\n\r"},
  };
  for (const Case& c : cases) {
    TexturedRead read(folder_, c.name, &store_, c.items, c.format, c.vertices, c.normals, c.pairs);
    EXPECT_EQ(read.result.status, ModelReadStatus::kFailed) << c.label;
    EXPECT_EQ(read.result.error, c.error) << c.label;
    EXPECT_EQ(read.sink.text, c.expected) << c.label;
  }
  EXPECT_TRUE(store_.calls.empty());
}

TEST_F(TexturedModelReaderTest, EveryAllocationFailureWhileSettingUpIsReportedAsMemory) {
  folder_.Write("ok.mdl", Wall("floor", 0, 0));
  bool reachedTheEnd = false;
  // Fails allocation 1, then 2 and so on, until a read needs fewer allocations than failAt and so
  // runs undisturbed. The bound 200 stops the loop should that not happen, and the check after it
  // then fails.
  for (int failAt = 1; failAt <= 200 && !reachedTheEnd; ++failAt) {
    AllocationFaultScope faults(failAt);
    TexturedRead read(folder_, "ok.mdl", &store_);
    reachedTheEnd = faults.Attempts() < failAt;
    if (read.result.status == ModelReadStatus::kFailed) {
      EXPECT_EQ(read.result.error, ModelLoadError::kNoMemory) << failAt;
      // The bytes of the file are the last allocation of the set-up.
      EXPECT_TRUE(read.sink.text.rfind("Cannot create ", 0) == 0 ||
                  read.sink.text == "[ok.mdl]: OPEN ERROR\n\r")
          << failAt << read.sink.text;
    } else {
      // A failure after the set-up can only cost the wall, which is then reported as full.
      EXPECT_TRUE(read.sink.text.empty() ||
                  read.sink.text == "  \a[ok.mdl]: Table Full\a                ")
          << failAt;
    }
  }
  EXPECT_TRUE(reachedTheEnd);
}

TEST_F(TexturedModelReaderTest, TexturesTheStoreRefusesAreReportedByTheirWrittenName) {
  // The name starts with a control byte, which the message must show as \x07 instead of sending it
  // out; the letter case stays as written.
  folder_.Write("m.mdl", "texture \x07Wall.jpg noobject\n" + Wall("texturerectangle", 0, 1) +
                             Wall("texturerectangle", 400, 1));
  store_.refusal = "Cannot open file";
  {
    TexturedRead read(folder_, "m.mdl", &store_);
    EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
    EXPECT_EQ(read.result.error, ModelLoadError::kNone);
    EXPECT_EQ(read.sink.text,
              "\a[\\x07Wall.jpg]:ERROR:Cannot open file\a!! "
              "\a[\\x07Wall.jpg]:ERROR:Cannot open file\a!! ");
    ASSERT_EQ(read.Polygons(), 2u);
    EXPECT_EQ(TexturesOf(*read.Mesh(), 1).front, 0u);
  }
  // RecordingStore changes nothing but the text between the two refusals, so the reader has to
  // recognise the shortage by that text. The status stays kRead and both walls are kept; the error
  // alone tells the caller.
  store_.refusal = "No available memory from memory manager";
  TexturedRead read(folder_, "m.mdl", &store_);
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.result.error, ModelLoadError::kNoMemory);
  EXPECT_EQ(read.Polygons(), 2u);
}

TEST_F(TexturedModelReaderTest, TextureForWithoutAStoreAsksNothing) {
  ModelLoadError error = ModelLoadError::kNone;
  StringSink sink;
  MemoryFileSource files;
  const TextureLookup lookup{files, sink, "", ""};
  // The fourth argument is the missing store. 0 is the answer for no texture and, without a store,
  // is no error.
  EXPECT_EQ(TextureFor("t.jpg", nullptr, nullptr, nullptr, lookup, 1, error), 0u);
  EXPECT_EQ(sink.text, "");
  EXPECT_EQ(error, ModelLoadError::kNone);
}

TEST_F(TexturedModelReaderTest, AModelServedFromMemoryFindsItsTexturesAsOnDisk) {
  MemoryFileSource files;
  files.Add("scene/Models/near.JPG", "x");
  files.Add("scene/Models/both.jpg", "x");
  files.Add("scene/both.jpg", "x");
  files.Add("scene/Models/room.mdl",
            "texture NEAR.jpg noobject\n" + Wall("texturerectangle", 0, 1) +
                "texture both.jpg noobject\n" + Wall("texturerectangle", 400, 1) +
                "texture gone.jpg noobject\n" + Wall("texturerectangle", 800, 1));
  TexturedRead read(files, "scene", "models\\room.mdl", &store_);
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.Polygons(), 3u);
  ASSERT_EQ(store_.calls.size(), 3u);
  // The scene folder is searched before the model's own: both.jpg exists in both and comes from
  // the scene, while near.JPG is found beside the model whatever its letter case. gone.jpg is in
  // neither and is passed on as written, leaving the refusal to the store.
  EXPECT_EQ(store_.calls[0].file, "scene/Models/near.JPG");
  EXPECT_EQ(store_.calls[1].file, "scene/both.jpg");
  EXPECT_EQ(store_.calls[2].file, "gone.jpg");
  // Looking for textures must not read the model again.
  EXPECT_EQ(files.Reads("scene/Models/room.mdl"), 1);
}

TEST(TexturedModelReaderStore, TexturesResolveAndCarryTheirRectangleIntoTheStore) {
  TempDir folder;
  // The model lives below the scene; one texture only beside the model, one in both places.
  folder.Write("Models/near.JPG", "compressed bytes");
  folder.Write("Models/both.jpg", "compressed bytes");
  folder.Write("both.jpg", "compressed bytes");
  folder.Write("Models/room.mdl",
               "texture NEAR.jpg object Door 10 20 100 50\n" + Wall("texturerectangle", 0, 1) +
                   "texture both.jpg noobject\n" + Wall("texturerectangle", 400, 1) +
                   "texture gone.jpg noobject\n" + Wall("texturerectangle", 800, 1));
  imaging::ListMemoryManager memory(64);
  imaging::JpegPixmapStore store(8, memory, nullptr);
  ASSERT_EQ(store.IsValid(), 1);
  TexturedRead read(folder, "models\\room.mdl", &store);
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.sink.text, "\a[gone.jpg]:ERROR:Cannot open JPEG file.\a!! ");
  ASSERT_EQ(read.Polygons(), 3u);
  const std::uint32_t door = TexturesOf(*read.Mesh(), 1).front;
  const std::uint32_t both = TexturesOf(*read.Mesh(), 2).front;
  // The files hold no JPEG data and no pixel format has been set on this store, yet they get ids:
  // the textures are registered here without being decoded.
  ASSERT_NE(door, 0u);
  ASSERT_NE(both, 0u);
  EXPECT_EQ(TexturesOf(*read.Mesh(), 3).front, 0u);
  // The record keeps the full path that was found, with the case used on disk, not the name
  // written in the model.
  EXPECT_STREQ(store.Record(door)->name.get(), folder.File("Models/near.JPG").c_str());
  EXPECT_STREQ(store.Record(both)->name.get(), folder.File("both.jpg").c_str());
  const imaging::ObjectRectangle* rectangle = store.Rectangle(door);
  ASSERT_NE(rectangle, nullptr);
  EXPECT_STREQ(rectangle->objectName.get(), "Door");
  ExpectCorners(rectangle->corners, {{10, 0, 180}, {10, 0, 130}, {110, 0, 130}, {110, 0, 180}},
                "door");
  EXPECT_EQ(store.Rectangle(both), nullptr);
}

}  // namespace
}  // namespace gyrovue::models
