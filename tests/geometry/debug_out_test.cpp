/*
 * Runs DebugOutSink against real files in a temporary folder. Lines gather in a buffer while the
 * sink is on and reach the end of the file at EndFrame or on destruction; the file does not appear
 * before there is something to write. The other tests cover the targets the sink refuses, the size
 * cap, the single message on standard error and the private folders it makes.
 */
#include "geometry/debug_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

#include "../support/temp_dir.h"

namespace gyrovue {

using geometry::DebugOutSink;

namespace {

// lstat does not follow links, so a link counts as existing even when its target is missing.
bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(DebugOutSink, WritesTheLinesInOrderAtTheEndOfEachFrame) {
  test_support::TempDir dir;
  const std::string path = dir.File("debug.out");
  {
    // The temporary stream closes at the end of this statement, so its text is in the file before
    // the sink opens it.
    std::ofstream(path) << "earlier run\n";
    DebugOutSink sink;
    sink.SwitchOn(path.c_str());
    EXPECT_TRUE(sink.IsOn());
    sink.ItemsTotal(12);
    sink.VerticesTotal(-3);
    sink.NoShading();
    // Buffered until the frame ends.
    EXPECT_EQ(test_support::ReadText(path), "earlier run\n");
    sink.EndFrame();
    EXPECT_EQ(test_support::ReadText(path),
              "earlier run\n"
              "In ColorPolygons3D AItemsTotal = 12\n"
              "In ColorPolygons3D AVerticesTotal = -3\n"
              "In ColorPolygons3D_NoShading\n");
    sink.NoShading();
  }
  // Destruction writes what was left.
  EXPECT_EQ(test_support::ReadText(path).substr(test_support::ReadText(path).size() - 29),
            "In ColorPolygons3D_NoShading\n");

  // A buffer's worth of lines in one frame loses none of them.
  const std::string many = dir.File("many.out");
  DebugOutSink sink;
  sink.SwitchOn(many.c_str());
  // 10000 lines of 29 bytes, newline included, make 290000 bytes, so the buffer may have to be
  // emptied within the frame.
  for (int i = 0; i < 10000; ++i)
    sink.NoShading();
  sink.EndFrame();
  EXPECT_EQ(test_support::ReadText(many).size(), 10000u * 29);
}

TEST(DebugOutSink, OffWritesNothing) {
  test_support::TempDir dir;
  const std::string path = dir.File("debug.out");
  DebugOutSink sink;
  sink.NoShading();
  sink.EndFrame();
  // Switching on must not create the file by itself, and lines sent while off are dropped rather
  // than kept.
  sink.SwitchOn(path.c_str());
  sink.SwitchOff();
  sink.ItemsTotal(1);
  sink.EndFrame();
  EXPECT_FALSE(Exists(path));
}

TEST(DebugOutSink, NeverFollowsALinkNorWritesIntoAnythingButAFile) {
  test_support::TempDir dir;
  const std::string target = dir.File("victim");
  std::ofstream(target) << "precious\n";
  const std::string link = dir.File("debug.out");
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  const std::string fifo = dir.File("fifo.out");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  // A plain open for writing on a FIFO blocks until a reader comes, so a sink that waited there
  // would hang the test.
  for (const std::string& path : {link, fifo, dir.File("")}) {
    DebugOutSink sink;
    sink.SwitchOn(path.c_str());
    sink.NoShading();
    sink.EndFrame();
  }
  EXPECT_EQ(test_support::ReadText(target), "precious\n");
}

TEST(DebugOutSink, StopsOnceTheFileHasPassedItsCap) {
  test_support::TempDir dir;
  const std::string path = dir.File("debug.out");
  // ftruncate sets the size without writing data, so a file at the cap is quick to make.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Exactly at the cap, one more line still goes in; after it, nothing.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(DebugOutSink::kMaxBytes)), 0);
  close(fd);
  DebugOutSink sink;
  sink.SwitchOn(path.c_str());
  sink.NoShading();
  // Both lines sit in one frame and only the first may reach the file, so the cap has to hold per
  // line, not per frame.
  sink.NoShading();
  sink.EndFrame();
  sink.ItemsTotal(5);
  sink.EndFrame();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), DebugOutSink::kMaxBytes + 29);
}

// Two frames of lines into a sink on `path`; answers what the standard error stream got.
std::string TwoFramesInto(const std::string& path) {
  // The capture is process-wide and must be ended by GetCapturedStderr. The second frame is there
  // so that a message repeated per frame would be counted twice.
  testing::internal::CaptureStderr();
  DebugOutSink sink;
  sink.SwitchOn(path.c_str());
  for (int frame = 0; frame < 2; ++frame) {
    sink.NoShading();
    sink.EndFrame();
  }
  return testing::internal::GetCapturedStderr();
}

std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t n = 0;
  // Steps on by one character, so overlapping matches count too: "aa" occurs twice in "aaa".
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++n;
  return n;
}

TEST(DebugOutSink, RefusesAFileWithAnotherNameOrOwnerAndSaysWhyOnce) {
  test_support::TempDir dir;
  const std::string precious = dir.Write("precious", "precious\n");
  struct Case {
    const char* name;
    std::function<bool(const std::string&)> make;
    const char* why;
  };
  // Each make puts an obstacle at the path it is given, except for the missing folder, which needs
  // none.
  const Case cases[] = {
      {"hard link", [&](const std::string& p) { return link(precious.c_str(), p.c_str()) == 0; },
       "more than one name"},
      {"symbolic link",
       [&](const std::string& p) { return symlink(precious.c_str(), p.c_str()) == 0; },
       "symbolic link"},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700) == 0; }, "directory"},
      {"missing folder", [](const std::string&) { return true; }, "No such file"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = dir.File("debug" + std::to_string(n++) + ".out");
    if (std::string(c.name) == "missing folder") path = dir.File("nowhere/debug.out");
    ASSERT_TRUE(c.make(path));
    const std::string said = TwoFramesInto(path);
    // Over both frames together the message must name the path once and give the expected reason
    // once.
    EXPECT_EQ(Count(said, path), 1u) << said;
    EXPECT_EQ(Count(said, c.why), 1u) << said;
  }
  // The hard link shares its data with this file, so a write through either kind of link would
  // show here.
  EXPECT_EQ(test_support::ReadText(precious), "precious\n");

  // Another user's file; only the superuser can make one here.
  if (geteuid() == 0) {
    const std::string foreign = dir.Write("foreign.out", "");
    ASSERT_EQ(chown(foreign.c_str(), 65534, 65534), 0);
    EXPECT_EQ(Count(TwoFramesInto(foreign), "another user"), 1u);
    EXPECT_EQ(test_support::ReadText(foreign), "");
  }
  // A file of one's own with one name is written without a word.
  EXPECT_EQ(TwoFramesInto(dir.File("mine.out")), "");
  // Two frames of one 29-byte line make 58 bytes.
  EXPECT_EQ(test_support::ReadText(dir.File("mine.out")).size(), 2u * 29);
}

TEST(DebugOutSink, TheStateFolderIsMadeForTheUserAlone) {
  EXPECT_EQ(geometry::StateFolderDebugOutPath("/s/state", "/home/u"), "/s/state/gyrovue/debug.out");
  EXPECT_EQ(geometry::StateFolderDebugOutPath(nullptr, "/home/u"),
            "/home/u/.local/state/gyrovue/debug.out");
  // A relative or empty state home is ignored, as the base directory rules ask.
  EXPECT_EQ(geometry::StateFolderDebugOutPath("state", "/home/u"),
            "/home/u/.local/state/gyrovue/debug.out");
  EXPECT_EQ(geometry::StateFolderDebugOutPath("", "/home/u"),
            "/home/u/.local/state/gyrovue/debug.out");
  EXPECT_EQ(geometry::StateFolderDebugOutPath(nullptr, "relative"), "");
  EXPECT_EQ(geometry::StateFolderDebugOutPath(nullptr, nullptr), "");

  test_support::TempDir dir;
  const std::string home = dir.File("home");
  const std::string path = geometry::StateFolderDebugOutPath(nullptr, home.c_str());
  {
    DebugOutSink sink;
    sink.SwitchOn(path.c_str(), DebugOutSink::MissingFolder::kCreatePrivate);
    // Nothing is made before the first line.
    EXPECT_FALSE(Exists(home));
    sink.NoShading();
    sink.EndFrame();
  }
  EXPECT_EQ(test_support::ReadText(path), "In ColorPolygons3D_NoShading\n");
  // Four levels were missing, the home folder itself included, and each is checked, not just the
  // innermost.
  for (const std::string& folder :
       {home, home + "/.local", home + "/.local/state", home + "/.local/state/gyrovue"}) {
    SCOPED_TRACE(folder);
    struct stat info;
    ASSERT_EQ(stat(folder.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permissions; 0700 leaves nothing to group or
    // others.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
  }
}

}  // namespace
}  // namespace gyrovue
