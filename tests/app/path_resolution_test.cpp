#include "foundation/path_resolution.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"

namespace gyrovue {
namespace {

class PathResolution : public ::testing::Test {
 protected:
  // The file on disk, and the same path in memory.
  std::string Make(const std::string& relative) {
    memory_.Add(At(relative), "x");
    return dir_.Write(relative, "x");
  }
  std::string At(const std::string& relative) const { return dir_.File(relative); }

  test_support::TempDir dir_;
  SystemFileSource disk_;
  MemoryFileSource memory_;
};

// Files served from memory are found exactly as the same files on disk.
TEST_F(PathResolution, NamesFromWindowsSceneFiles) {
  Make("scene/Models/Wall.TXT");
  Make("scene/exact.txt");
  Make("scene/EXACT.txt");
  Make("other/only-here.txt");
  Make("other/Case.txt");
  Make("scene/case.TXT");
  struct Case {
    const char* name;
    std::string expected;
  };
  const Case cases[] = {
      {"models\\wall.txt", At("scene/Models/Wall.TXT")},  // separators and case per component
      {"Models/Wall.TXT", At("scene/Models/Wall.TXT")},
      {"exact.txt", At("scene/exact.txt")},          // an exact match beats a case-insensitive one
      {"Exact.txt", At("scene/EXACT.txt")},          // several matches: the smallest name
      {"only-here.txt", At("other/only-here.txt")},  // the folders in order
      {"Case.txt", At("other/Case.txt")},  // exact in a later folder beats a case match earlier
      {".\\Models\\..\\exact.txt", At("scene/./Models/../exact.txt")},
      {"missing\\file.txt", "missing/file.txt"},  // nothing matches: as written, converted
  };
  // A folder named twice (the scene's and the model's are often one) answers as once.
  const std::vector<std::string> once = {At("scene"), At("other")};
  const std::vector<std::string> twice = {At("scene"), At("scene"), At("other"), At("other")};
  for (FileSource* files : {static_cast<FileSource*>(&disk_), static_cast<FileSource*>(&memory_)}) {
    for (const std::vector<std::string>* named : {&once, &twice}) {
      const std::vector<std::string>& folders = *named;
      SCOPED_TRACE(files == &disk_ ? "on disk" : "in memory");
      SCOPED_TRACE(named == &once ? "each folder once" : "each folder twice");
      // The same answers whether each lookup lists its folders or one set of listings serves all.
      FolderListings listings(*files);
      for (FolderListings* kept : {static_cast<FolderListings*>(nullptr), &listings}) {
        SCOPED_TRACE(kept != nullptr ? "listed once" : "listed each time");
        for (const Case& c : cases) {
          SCOPED_TRACE(c.name);
          EXPECT_EQ(ResolveFileName(*files, c.name, folders, kept), c.expected);
        }
        // Absolute names are not looked up in the folders.
        EXPECT_EQ(ResolveFileName(*files, At("SCENE/exact.txt"), folders, kept),
                  At("scene/exact.txt"));
      }
      EXPECT_GT(listings.Listed(), 0u);
    }
  }
}

// Listings kept for a load answer only for the names a folder lacks: an entry that is listed but
// that the file system does not find (a dangling link) is still passed over for a real file in a
// later folder, as without listings.
TEST_F(PathResolution, ListedNamesAreStillAskedFor) {
  Make("other/link.txt");
  dir_.Write("scene/keep.txt", "x");
  ASSERT_EQ(::symlink(At("nowhere").c_str(), At("scene/link.txt").c_str()), 0);
  const std::vector<std::string> folders = {At("scene"), At("other")};
  FolderListings listings(disk_);
  EXPECT_EQ(ResolveFileName(disk_, "missing.txt", folders, &listings), "missing.txt");
  EXPECT_EQ(ResolveFileName(disk_, "link.txt", folders, &listings), At("other/link.txt"));
  EXPECT_EQ(ResolveFileName(disk_, "KEEP.TXT", folders, &listings), At("scene/keep.txt"));
}

TEST_F(PathResolution, FolderOf) {
  EXPECT_EQ(FolderOf("/a/b/scene.cfg"), "/a/b");
  EXPECT_EQ(FolderOf("/scene.cfg"), "/");
  EXPECT_EQ(FolderOf("scene.cfg"), "");
  EXPECT_EQ(FolderOf("rel/scene.cfg"), "rel");
}

TEST_F(PathResolution, OnlyRegularFilesOpen) {
  std::string file = Make("plain.txt");
  std::string fifo = At("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_NE(OpenRegularFile(file), nullptr);
  for (const std::string& path : {dir_.Path(), fifo, std::string("/dev/null"), At("missing")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(OpenRegularFile(path), nullptr);
  }
}

TEST(PrintableName, EscapesControlBytesOnly) {
  EXPECT_EQ(PrintableName(std::string("a\x1b[2J\tb\x7f\0c", 10)), "a\\x1B[2J\\x09b\\x7F\\x00c");
  EXPECT_EQ(PrintableName("C:\\scenes\\h\xc3\xa4us.cfg"), "C:\\scenes\\h\xc3\xa4us.cfg");
}

}  // namespace
}  // namespace gyrovue
