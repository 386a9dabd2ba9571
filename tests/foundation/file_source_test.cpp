/*
 * Holds two file sources to the same statuses: SystemFileSource on a real temporary folder and
 * MemoryFileSource on strings added by path. Each test reuses one FileBytes, which a refused read
 * must leave empty. The allocation fault comes last in both tests because it stays active until
 * the scope ends.
 */
#include "foundation/file_source.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/allocation.h"

namespace gyrovue {
namespace {

// Folder listings are compared without relying on the order in which a source returns the names.
std::vector<std::string> Sorted(std::vector<std::string> names) {
  std::sort(names.begin(), names.end());
  return names;
}

TEST(SystemFileSource, ReadsRegularFilesAndRefusesWhatCouldBlock) {
  test_support::TempDir dir;
  // The explicit length keeps the zero byte and what follows it: 15 bytes up to the newline, the
  // zero, and four letters make 20.
  const std::string text = dir.Write("scene.cfg", std::string("objectstotal 1\n\0tail", 20));
  const std::string empty = dir.Write("empty.mdl", "");
  const std::string fifo = dir.File("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

  SystemFileSource files;
  FileBytes bytes;
  ASSERT_EQ(files.Read(text, bytes), FileReadStatus::kRead);
  EXPECT_EQ(bytes.Text(), std::string_view("objectstotal 1\n\0tail", 20));
  ASSERT_EQ(files.Read(empty, bytes), FileReadStatus::kRead);
  EXPECT_EQ(bytes.Size(), 0u);
  // A FIFO without a writer would block a plain open and never end a read.
  EXPECT_EQ(files.Read(fifo, bytes), FileReadStatus::kNotRegular);
  EXPECT_EQ(files.Read(dir.Path(), bytes), FileReadStatus::kNotRegular);
  EXPECT_EQ(files.Read(dir.File("missing"), bytes), FileReadStatus::kMissing);
  EXPECT_EQ(bytes.Size(), 0u);
  // A limit refuses a longer file before its bytes are read; the limit itself is allowed.
  ASSERT_EQ(files.Read(text, bytes), FileReadStatus::kRead);
  // The buffer holds 20 bytes from the read just above, so a size of 0 afterwards shows that a
  // refusal drops old content.
  EXPECT_EQ(files.Read(text, bytes, 19), FileReadStatus::kTooLarge);
  EXPECT_EQ(bytes.Size(), 0u);
  EXPECT_EQ(files.Read(text, bytes, 20), FileReadStatus::kRead);
  // A limit of 0 is a real limit that an empty file meets, not a code for unlimited.
  EXPECT_EQ(files.Read(empty, bytes, 0), FileReadStatus::kRead);

  EXPECT_EQ(files.Kind(text), EntryKind::kRegularFile);
  EXPECT_EQ(files.Kind(dir.Path()), EntryKind::kFolder);
  EXPECT_EQ(files.Kind(fifo), EntryKind::kOther);
  EXPECT_EQ(files.Kind(dir.File("missing")), EntryKind::kMissing);
  std::vector<std::string> names;
  ASSERT_TRUE(files.List(dir.Path(), names));
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"empty.mdl", "pipe", "scene.cfg"}));
  EXPECT_FALSE(files.List(text, names));

  AllocationFaultScope faults(1);
  EXPECT_EQ(files.Read(text, bytes), FileReadStatus::kNoMemory);
}

TEST(MemoryFileSource, ServesFilesAndTheFoldersTheirPathsImply) {
  // Folders are not added on their own; they exist because a file's path passes through them.
  MemoryFileSource files;
  files.Add("scene/gallery.cfg", "objectstotal 1\n");
  files.Add("scene/models/hall.mdl", "polygon\n");
  files.Add("scene/models/Brick.PCX", std::string_view("\x0a\x05", 2));
  // The leading slash is part of the name, so abs/t.jpg without it is missing further down.
  files.Add("/abs/t.jpg", "x");

  FileBytes bytes;
  ASSERT_EQ(files.Read("scene/gallery.cfg", bytes), FileReadStatus::kRead);
  EXPECT_EQ(bytes.Text(), "objectstotal 1\n");
  // The spellings a resolver joins name the same file.
  ASSERT_EQ(files.Read("./scene//models/../gallery.cfg", bytes), FileReadStatus::kRead);
  // Reads are counted per file, not per spelling, so both reads above add up to 2.
  EXPECT_EQ(files.Reads("scene/gallery.cfg"), 2);
  EXPECT_EQ(files.Read("scene/models", bytes), FileReadStatus::kNotRegular);
  EXPECT_EQ(files.Read("scene/GALLERY.cfg", bytes), FileReadStatus::kMissing);
  EXPECT_EQ(files.Read("/abs/t.jpg", bytes), FileReadStatus::kRead);
  EXPECT_EQ(files.Read("abs/t.jpg", bytes), FileReadStatus::kMissing);
  // The text is 15 bytes long, so 14 is refused and 15 is allowed.
  EXPECT_EQ(files.Read("scene/gallery.cfg", bytes, 14), FileReadStatus::kTooLarge);
  EXPECT_EQ(bytes.Size(), 0u);
  EXPECT_EQ(files.Read("scene/gallery.cfg", bytes, 15), FileReadStatus::kRead);
  EXPECT_EQ(files.Reads("scene/gallery.cfg"), 4);  // refused reads count as reads asked for

  EXPECT_EQ(files.Kind("scene"), EntryKind::kFolder);
  EXPECT_EQ(files.Kind(""), EntryKind::kFolder);
  EXPECT_EQ(files.Kind("scene/models/hall.mdl"), EntryKind::kRegularFile);
  // A folder matches by whole path parts: scene/mod is only the start of scene/models.
  EXPECT_EQ(files.Kind("scene/mod"), EntryKind::kMissing);
  std::vector<std::string> names;
  ASSERT_TRUE(files.List("scene/models", names));
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"Brick.PCX", "hall.mdl"}));
  ASSERT_TRUE(files.List("scene", names));
  EXPECT_EQ(Sorted(names), (std::vector<std::string>{"gallery.cfg", "models"}));
  ASSERT_TRUE(files.List("", names));
  // Three files lie below scene but it is listed once, and the absolute path does not show up
  // under the relative root.
  EXPECT_EQ(names, (std::vector<std::string>{"scene"}));
  EXPECT_FALSE(files.List("scene/gallery.cfg", names));

  AllocationFaultScope faults(1);
  EXPECT_EQ(files.Read("scene/gallery.cfg", bytes), FileReadStatus::kNoMemory);
}

}  // namespace
}  // namespace gyrovue
