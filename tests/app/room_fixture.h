// A small scene for the window procedure's tests: one room around the start point, with a wall
// 200 units ahead facing the viewer, covered by a 32 x 32 texture whose named rectangle "Door"
// sits in the middle of the view.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

#include "../support/scratch_folder.h"

namespace gyrovue::test_fixtures {

inline bool WriteTextFile(const std::filesystem::path& path, const std::string& text) {
  return test_support::WriteBytes(path.string(), text.data(), text.size());
}

// Writes into `dir`: room.cfg, limited.cfg (with the visibility limit), free.cfg (auto-level
// off), far.cfg (the only range far from the start, limited), bad.cfg (one unknown command,
// then the room), empty.cfg (no scene), room.mdl and door.hpc.
inline bool WriteRoomScene(const std::filesystem::path& dir) {
  const auto room = [&dir](const std::string& name, const std::string& extra) {
    return WriteTextFile(dir / (name + ".cfg"), "fullscreenviewdeg 60\n" + extra +
                                                    "objectstotal 2\n"
                                                    "objectvisiblerangeradius 305\n"
                                                    "objectwallstotal 4\n"
                                                    "object room.mdl 0 0 0\n");
  };
  std::string image = {32, 0, 32, 0};
  image.append(std::size_t{32} * 32 * 2, '\x5a');
  return room("room", "") && room("limited", "limittovisible\n") && room("free", "noautolevel\n") &&
         WriteTextFile(dir / "far.cfg",
                       "limittovisible\nobjectstotal 1\nobjectvisiblerangeradius 100\n"
                       "object room.mdl 0 1000 0\n") &&
         WriteTextFile(dir / "bad.cfg",
                       "fullscreenviewdeg 60\nnonsense\nobjectstotal 2\nobject room.mdl 0 0 0\n") &&
         WriteTextFile(dir / "empty.cfg", "// nothing here\n") &&
         WriteTextFile(dir / "room.mdl",
                       "noshading\n"
                       "texture door.hpc object Door 50 25 100 100\n"
                       "texturerectangle 200 200 200 200 200 200\n"
                       "  -100 200 75 0 -1 0 0 0\n"
                       "  -100 200 -75 0 -1 0 0 31\n"
                       "  100 200 -75 0 -1 0 31 31\n"
                       "  100 200 75 0 -1 0 31 0\n") &&
         WriteTextFile(dir / "door.hpc", image);
}

}  // namespace gyrovue::test_fixtures
