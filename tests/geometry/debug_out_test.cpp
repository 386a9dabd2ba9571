#include "geometry/debug_out.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../support/temp_dir.h"

namespace gyrovue {

using geometry::DebugOutSink;

namespace {

bool Exists(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0;
}

TEST(DebugOutSink, WritesTheLinesInOrderAtTheEndOfEachFrame) {
  test_support::TempDir dir;
  const std::string path = dir.File("debug.out");
  {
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
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  // Exactly at the cap, one more line still goes in; after it, nothing.
  ASSERT_EQ(ftruncate(fd, static_cast<off_t>(DebugOutSink::kMaxBytes)), 0);
  close(fd);
  DebugOutSink sink;
  sink.SwitchOn(path.c_str());
  sink.NoShading();
  sink.NoShading();
  sink.EndFrame();
  sink.ItemsTotal(5);
  sink.EndFrame();
  struct stat info;
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(static_cast<std::uint64_t>(info.st_size), DebugOutSink::kMaxBytes + 29);
}

}  // namespace
}  // namespace gyrovue
