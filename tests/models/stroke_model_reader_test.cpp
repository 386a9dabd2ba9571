/*
 * Reads small stroke files and checks the strokes, names and relations built, the exact message
 * text and the line given with a message. Most tests go through StrokeRead, whose constructor runs
 * the reader and keeps its result, tables and messages for the checks that follow. Files come from
 * memory where content matters, and from a temporary folder where the test needs a real directory,
 * a FIFO or Windows-style name lookup. Table set-up is also made to fail, by impossible sizes and
 * by failing one allocation at a time.
 */
#include "models/stroke_model_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "geometry/strokes3d.h"
#include "models/text_tokens.h"

namespace gyrovue::models {

using geometry::Strokes3D;

namespace {

using test_support::TempDir;

// The file system holds no state, so one serves every test.
FileSource& Disk() {
  static SystemFileSource disk;
  return disk;
}

// Reads `name` from `folder` of `files` as a scene file there would name it.
struct StrokeRead {
  // The whole read happens in the constructor body, after sink and group exist. The options hold a
  // pointer to this object's own sink. The pair limit is passed as 0; the fixed 2 and true come
  // back as ShadingFormat() 2 and LastFlag() 1.
  StrokeRead(FileSource& files, const std::string& folder, const char* name, int items = 8,
             int vertices = 32, int normals = 16) {
    const ModelReadOptions options{files, &sink, folder};
    result = ReadStrokeModel(name, {vertices, normals, 0, items}, group, nullptr, 2, true, options);
  }
  // From a folder on disk.
  StrokeRead(const TempDir& folder, const char* name, int items = 8, int vertices = 32,
             int normals = 16)
      : StrokeRead(Disk(), folder.Path(), name, items, vertices, normals) {}

  // Null when the load made no object or one of another type; the IsA check has to come before the
  // cast, which checks nothing itself.
  Strokes3D* Strokes() const {
    return group.object && group.object->IsA("Strokes3D")
               ? static_cast<Strokes3D*>(group.object.get())
               : nullptr;
  }
  // Zero also stands for no object, so failed loads can be compared like the others.
  std::uint32_t Count() const { return Strokes() != nullptr ? Strokes()->Count() : 0; }

  StringSink sink;
  ModelTables group;
  ModelLoadResult result;
};

// Start point, end point, then three more floats; the line end lets records be joined by plain
// concatenation.
const std::string kStroke = "stroke 0 0 0 1 0 0 0 0 1\n";

TEST(StrokeModelReader, ReadsStrokesNamesAndRelations) {
  MemoryFileSource files;
  // Keywords are given in mixed case, two records share a line, and the comment and the text after
  // Ctrl-Z both contain the word stroke: reading either would break the count of 3 or print a
  // message.
  files.Add("set.stk",
            "// strokes of the door frame, then stroke 9 9 9 in a comment\r\n"
            "STROKE 0 0 0  1 0 0  0 0 1\r\n"
            "Name Left\r\n"
            "stroke 1 0 0 1 0 2.5 0 -1 +0\r\n"
            "name Right\r\n"
            "stroke -1e1 .5 3. 0 0 0 1 0 0 name Top\r\n"
            "RELATIVE Left Right relative Top Left\r\n"
            "\x1Astroke 5 5 5 5 5 5 5 5 5\r\n");
  StrokeRead read(files, "", "set.stk");
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.result.error, ModelLoadError::kNone);
  EXPECT_EQ(read.sink.text, "");
  ASSERT_EQ(read.Count(), 3u);
  Strokes3D& strokes = *read.Strokes();
  EXPECT_EQ(strokes.FindStroke("Left"), 1u);
  EXPECT_EQ(strokes.FindStroke("Right"), 2u);
  EXPECT_EQ(strokes.FindStroke("Top"), 3u);
  // Points shared with exclusive 0: stroke 2 starts where stroke 1 ends.
  EXPECT_EQ(strokes.StrokeAt(2)->start, strokes.StrokeAt(1)->end);
  Vertex3D end, start3;
  ASSERT_EQ(read.group.vertices->GetVertex(strokes.StrokeAt(2)->end, end), 1);
  EXPECT_EQ(end.z, 2.5f);
  ASSERT_EQ(read.group.vertices->GetVertex(strokes.StrokeAt(3)->start, start3), 1);
  EXPECT_EQ(start3.x, -10.0f);
  EXPECT_EQ(start3.y, 0.5f);
  EXPECT_EQ(start3.z, 3.0f);
  // RELATIVE Left Right puts stroke 2 in the dependents of stroke 1, while relative Top Left puts
  // stroke 3 in the referenced list of stroke 1.
  ASSERT_NE(strokes.StrokeAt(1)->dependents, nullptr);
  EXPECT_EQ(strokes.StrokeAt(1)->dependents->stroke, 2u);
  EXPECT_EQ(strokes.StrokeAt(1)->referenced->stroke, 3u);
  // One pair slot, as strokes use none.
  EXPECT_EQ(read.group.pairs->Capacity(), 1u);
  EXPECT_EQ(strokes.ShadingFormat(), 2);
  EXPECT_EQ(strokes.LastFlag(), 1);
}

TEST(StrokeModelReader, WritesExactlyTheSpecifiedLines) {
  // One byte over the limit, the shortest length that is cut.
  const std::string longName(kMaxTokenBytes + 1, 'n');
  const std::string longToken(kMaxTokenBytes + 1, 'W');
  struct Case {
    const char* label;
    std::string text;
    int items;
    std::string expected;
    std::uint32_t strokes;
  };
  // The stroke count tells what ends the reading. After a broken stroke or a full table the
  // records that follow are dropped; after an unknown word or an unusable name, reading goes on to
  // the next stroke. In the NUL case the length 22 keeps std::string from stopping at the first
  // NUL, and c is consumed as the second name of the skipped relation, or it would be reported as
  // an unknown word.
  const Case cases[] = {
      {"eight floats then a keyword", kStroke + "stroke 1 2 3 4 5 6 7 8 name x\n" + kStroke, 8,
       "  \aStroke [s.stk] Read Error\a                ", 1},
      {"the file ends inside a stroke", kStroke + "stroke 1 2 3", 8,
       "  \aStroke [s.stk] Read Error\a                ", 1},
      {"a value that is not finite", "stroke 0 0 0 1 nan 0 0 0 1\n" + kStroke, 8,
       "  \aStroke [s.stk] Read Error\a                ", 0},
      {"one stroke too many", kStroke + kStroke + kStroke + "name late", 2,
       "  \a[s.stk] Table Full\a                ", 2},
      {"a name that looks like a format", "name %s%n%x\n" + kStroke, 8,
       "[s.stk]: Name %s%n%x engage error.\r\n", 1},
      {"a name before any stroke", "name Early\n" + kStroke, 8,
       "[s.stk]: Name Early engage error.\r\n", 1},
      {"relating names that are not there", kStroke + "name Door relative door Door\n" + kStroke, 8,
       " [s.stk] Relative door & Door register error.\r\n", 2},
      {"unknown words, shown in lower case", "Hello " + kStroke + "WORLD", 8,
       "[s.stk]: What is \"hello\"? [s.stk]: What is \"world\"? ", 1},
      {"a terminal escape in a word", "\x1b[2J " + kStroke, 8, "[s.stk]: What is \"\\x1B[2j\"? ",
       1},
      {"a name too long to keep is reported and the reading goes on",
       kStroke + "name " + longName + " " + kStroke, 8,
       "[s.stk]: Name " + std::string(64, 'n') + "... is too long, not used.\r\n", 2},
      {"names with a NUL byte are reported and their records skipped",
       kStroke + std::string("name a\0 relative b\0 c\n", 22) + kStroke, 8,
       "[s.stk]: Name a\\x00 holds a NUL byte, not used.\r\n"
       "[s.stk]: Name b\\x00 holds a NUL byte, not used.\r\n",
       2},
      {"a relation with one name ends the reading", kStroke + "name a relative a", 8, "", 1},
      {"a long word is shown cut", longToken + " " + kStroke, 8,
       "[s.stk]: What is \"" + std::string(kMaxTokenBytes, 'w') + "\"? ", 1},
  };
  for (const Case& c : cases) {
    MemoryFileSource files;
    // The file lives in scene/, but messages must show the name as it was passed, without the
    // folder.
    files.Add("scene/s.stk", c.text);
    StrokeRead read(files, "scene", "s.stk", c.items);
    EXPECT_EQ(read.result.status, ModelReadStatus::kRead) << c.label;
    EXPECT_EQ(read.result.error, ModelLoadError::kNone) << c.label;
    EXPECT_EQ(read.sink.text, c.expected) << c.label;
    EXPECT_EQ(read.Count(), c.strokes) << c.label;
  }
}

TEST(StrokeModelReader, EachProblemCarriesTheLineOfItsRecord) {
  MemoryFileSource files;
  files.Add("s.stk",
            "name Early\n"
            "\n" +
                kStroke +
                "Hello // and a comment\n"
                "relative a\n"
                "  b\n"
                "stroke 1 2 3\n"
                "4 5 6 7 8\n"
                "name x\n");
  StrokeRead read(files, "", "s.stk");
  EXPECT_EQ(read.sink.text,
            "[s.stk]: Name Early engage error.\r\n"
            "[s.stk]: What is \"hello\"? "
            " [s.stk] Relative a & b register error.\r\n"
            "  \aStroke [s.stk] Read Error\a                ");
  EXPECT_EQ(read.sink.lines, (std::vector<std::uint32_t>{1, 4, 5, 7}));
  EXPECT_EQ(read.Count(), 1u);
}

TEST(StrokeModelReader, FailuresThatLoadNothing) {
  // The FIFO has no writer, so a plain blocking open for reading would hang the test instead of
  // failing.
  TempDir folder;
  folder.Write("ok.stk", kStroke);
  ::mkdir(folder.File("folder.stk").c_str(), 0700);
  ::mkfifo(folder.File("pipe.stk").c_str(), 0600);
  struct Case {
    const char* label;
    const char* name;
    int items, vertices, normals;
    ModelLoadError error;
    std::string expected;
  };
  // Sizes of -1, 1 << 30 and -5 are reported as kNoMemory, with the message of the table that
  // could not be made.
  const Case cases[] = {
      {"missing", "none.stk", 8, 8, 8, ModelLoadError::kCannotOpen, "[none.stk] OPEN ERROR\n\r"},
      {"a folder", "folder.stk", 8, 8, 8, ModelLoadError::kCannotOpen,
       "[folder.stk] OPEN ERROR\n\r"},
      {"a FIFO", "pipe.stk", 8, 8, 8, ModelLoadError::kCannotOpen, "[pipe.stk] OPEN ERROR\n\r"},
      {"vertex table", "ok.stk", 8, -1, 8, ModelLoadError::kNoMemory,
       "Cannot create vertex3Dtable for ok.stk. (memory?)\n\r"},
      {"normal table", "ok.stk", 8, 8, 1 << 30, ModelLoadError::kNoMemory,
       "Cannot create vertex3Dtable for Normals (memory?) [ok.stk]\n\r"},
      {"stroke set", "ok.stk", -5, 8, 8, ModelLoadError::kNoMemory,
       "Cannot create Strokes3D (memory?) [ok.stk]\n\r"},
  };
  for (const Case& c : cases) {
    StrokeRead read(folder, c.name, c.items, c.vertices, c.normals);
    EXPECT_EQ(read.result.status, ModelReadStatus::kFailed) << c.label;
    EXPECT_EQ(read.result.error, c.error) << c.label;
    EXPECT_EQ(read.sink.text, c.expected) << c.label;
  }
}

TEST(StrokeModelReader, EveryAllocationFailureIsReportedAsMemory) {
  MemoryFileSource files;
  files.Add("ok.stk", kStroke);
  // Each table is an object and three blocks; the set is an object, its placement and its array.
  const char* expected[] = {
      "Cannot create vertex3Dtable for ok.stk. (memory?)\n\r",
      "Cannot create vertex3Dtable for ok.stk. (memory?)\n\r",
      "Cannot create vertex3Dtable for ok.stk. (memory?)\n\r",
      "Cannot create vertex3Dtable for ok.stk. (memory?)\n\r",
      "Cannot create vertex3Dtable for Normals (memory?) [ok.stk]\n\r",
      "Cannot create vertex3Dtable for Normals (memory?) [ok.stk]\n\r",
      "Cannot create vertex3Dtable for Normals (memory?) [ok.stk]\n\r",
      "Cannot create vertex3Dtable for Normals (memory?) [ok.stk]\n\r",
      "Cannot create VertexNormal3Dtable (memory?) [ok.stk]\n\r",
      "Cannot create VertexNormal3Dtable (memory?) [ok.stk]\n\r",
      "Cannot create VertexNormal3Dtable (memory?) [ok.stk]\n\r",
      "Cannot create VertexNormal3Dtable (memory?) [ok.stk]\n\r",
      "Cannot create Strokes3D (memory?) [ok.stk]\n\r",
      "Cannot create Strokes3D (memory?) [ok.stk]\n\r",
      "Cannot create Strokes3D (memory?) [ok.stk]\n\r",
  };
  // Allocations 1 to 4 belong to the vertex table, 5 to 8 to the normals, 9 to 12 to the pairs and
  // 13 to 15 to the stroke set. Adding or reordering an allocation in the set-up shifts this list
  // and the bound 15.
  for (int failAt = 1; failAt <= 15; ++failAt) {
    AllocationFaultScope faults(failAt);
    StrokeRead read(files, "", "ok.stk");
    EXPECT_EQ(read.result.status, ModelReadStatus::kFailed) << failAt;
    EXPECT_EQ(read.result.error, ModelLoadError::kNoMemory) << failAt;
    EXPECT_EQ(read.sink.text, expected[failAt - 1]) << failAt;
  }
}

TEST(StrokeModelReader, WithoutASinkTheLinesGoToTheStandardOutput) {
  MemoryFileSource files;
  ModelTables group;
  const ModelReadOptions options{files, nullptr, ""};
  ::testing::internal::CaptureStdout();
  const ModelLoadResult result =
      ReadStrokeModel("none.stk", {8, 8, 0, 4}, group, nullptr, 2, true, options);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[none.stk] OPEN ERROR\n\r");
  EXPECT_EQ(result.error, ModelLoadError::kCannotOpen);
}

TEST(StrokeModelReader, NamesFromTheSceneFileAreFoundTheWindowsWay) {
  TempDir folder;
  folder.Write("Strokes/Frame.STK", kStroke + kStroke);
  // Backslash counts as a folder separator, and the case of both folder and file may differ from
  // the disk.
  StrokeRead read(folder, "strokes\\frame.stk");
  EXPECT_EQ(read.result.status, ModelReadStatus::kRead);
  EXPECT_EQ(read.Count(), 2u);
  EXPECT_EQ(read.sink.text, "");
}

}  // namespace
}  // namespace gyrovue::models
