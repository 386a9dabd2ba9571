/*
 * Checks how the viewer program is looked up and how its argument list is built, using tiny shell
 * scripts in a temporary folder tree. The lookup takes a program's own folder and a
 * colon-separated path, and gives the full path of the first fitting candidate or nothing. The
 * argument builder adds a check of the name, so it yields a list only if both steps succeed. Tests
 * place candidates with Put, whose flag decides whether the script is executable.
 */
#include "app/sibling_launch.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "../support/temp_dir.h"

namespace gyrovue {

using app::FindSiblingViewer;
using app::IsLaunchableName;
using app::kMaxLaunchNameBytes;
using app::kSiblingViewerName;
using app::SiblingLaunchArguments;
using app::SiblingLookup;

namespace {

namespace fs = std::filesystem;

class SiblingLaunchTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* d : {"own", "first", "second", "plain", "cwd"})
      fs::create_directories(root_ / d);
  }

  std::string Dir(const char* name) const { return (root_ / name).string(); }
  void Put(const char* dir, bool executable) {
    const fs::path path = root_ / dir / kSiblingViewerName;
    const std::string script = "#!/bin/sh\n";
    // A failed assertion leaves just this helper; the calling test is marked as failed but runs
    // on.
    ASSERT_TRUE(test_support::WriteBytes(path.string(), script.data(), script.size())) << path;
    ::chmod(path.c_str(), executable ? 0755 : 0644);
  }
  std::string In(const char* dir) const { return (root_ / dir / kSiblingViewerName).string(); }

  // Must stay ahead of root_: members are initialized in declaration order, and root_ reads the
  // path from this one.
  test_support::TempDir temp_{"gyrovue-sibling"};
  fs::path root_ = temp_.Path();
};

TEST_F(SiblingLaunchTest, OwnFolderFirstThenAbsolutePathEntriesInOrder) {
  Put("first", true);
  Put("second", true);
  Put("plain", false);
  // The plain folder comes first but its script is not executable, so the search has to pass over
  // it.
  const std::string path = Dir("plain") + ":" + Dir("first") + ":" + Dir("second");
  EXPECT_EQ(FindSiblingViewer({Dir("own"), path}), In("first"));
  Put("own", true);
  EXPECT_EQ(FindSiblingViewer({Dir("own"), path}), In("own"));
  EXPECT_EQ(FindSiblingViewer({"", Dir("second") + "/"}), In("second"));
  EXPECT_EQ(FindSiblingViewer({Dir("own") + "/missing", ""}), std::nullopt);
}

TEST_F(SiblingLaunchTest, WorkingDirectoryIsNeverSearched) {
  Put("cwd", true);
  const fs::path before = fs::current_path();
  // The folder made current holds a runnable viewer, so a relative lookup would find it. The
  // change affects the whole process and is undone at the end.
  fs::current_path(root_ / "cwd");
  // Empty entries, "." and relative names all mean the working directory.
  for (const std::string& path : {std::string(""), std::string(":"), std::string("."),
                                  std::string("::."), std::string("cwd"), std::string("./")}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(FindSiblingViewer({"", path}), std::nullopt);
    EXPECT_EQ(FindSiblingViewer({".", path}), std::nullopt);
  }
  fs::current_path(before);
}

TEST_F(SiblingLaunchTest, DirectoryNamedLikeTheProgramIsNotIt) {
  // Directories normally carry execute permission, so a test of that permission alone would accept
  // this one.
  fs::create_directories(root_ / "first" / kSiblingViewerName);
  EXPECT_EQ(FindSiblingViewer({Dir("first"), ""}), std::nullopt);
}

TEST_F(SiblingLaunchTest, NamesAreOneArgumentOrRefused) {
  Put("own", true);
  const SiblingLookup lookup{Dir("own"), ""};
  // Shell characters must arrive unchanged as a single element, with no splitting or quoting.
  const std::string tricky = "a;b$(rm -rf x)'q'\"dq\"*";
  EXPECT_EQ(SiblingLaunchArguments(tricky, lookup), (std::vector<std::string>{In("own"), tricky}));
  const std::string longest(kMaxLaunchNameBytes, 'n');
  EXPECT_TRUE(SiblingLaunchArguments(longest, lookup));
  // One byte past the limit, a leading dash, which a program could take for an option, and control
  // bytes are refused. A dash further in, as in a-b, is fine.
  for (const std::string& refused :
       {std::string(), longest + "n", std::string("-rf"), std::string("--help"),
        std::string("a\nb"), std::string("a\x1b[2Jb"), std::string("a\x7f")}) {
    EXPECT_FALSE(IsLaunchableName(refused)) << refused;
    EXPECT_EQ(SiblingLaunchArguments(refused, lookup), std::nullopt);
  }
  EXPECT_TRUE(IsLaunchableName("a-b"));
  EXPECT_TRUE(IsLaunchableName("Sunset"));
  EXPECT_EQ(SiblingLaunchArguments("Sunset", {Dir("second"), ""}), std::nullopt) << "none found";
}

TEST(SiblingLookupTest, ThisProcessLooksNextToItsOwnExecutable) {
  const SiblingLookup lookup = SiblingLookup::OfThisProcess();
  // Asserted because front() on an empty string is undefined.
  ASSERT_FALSE(lookup.ownFolder.empty());
  EXPECT_EQ(lookup.ownFolder.front(), '/');
  EXPECT_TRUE(std::filesystem::is_directory(lookup.ownFolder));
}

}  // namespace
}  // namespace gyrovue
