// The diagnostic file "debug.out" that meshes append to while they are shown. Every line it can
// hold is written here, so the texts stay in one place. The embedding program decides whether it
// is on; the file is opened once, on the first line, and kept; lines are buffered and written at
// the end of each frame. Once the file has passed kMaxBytes nothing more is written to it.
//
// Only a regular file of the user's, with no other name (hard link) than this one, is written;
// a symbolic link is never followed. A refused file is reported once on the standard error
// stream, saying why.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace gyrovue::geometry {

class DebugOutSink {
 public:
  static constexpr std::uint64_t kMaxBytes = std::uint64_t{64} << 20;
  static constexpr const char* kDefaultPath = "debug.out";

  // What to do when the folder the file is to go in does not exist.
  enum class MissingFolder {
    kRefuse,
    kCreatePrivate,  // make it, and any missing folder above it, readable by the user alone
  };

  // Off: every line is dropped.
  DebugOutSink() = default;
  ~DebugOutSink();
  DebugOutSink(const DebugOutSink&) = delete;
  DebugOutSink& operator=(const DebugOutSink&) = delete;

  // Lines go to `path` (relative names against the working directory). Switching on again after
  // a failed open tries the file once more.
  void SwitchOn(const char* path = kDefaultPath, MissingFolder folder = MissingFolder::kRefuse);
  // Writes what is buffered and closes the file.
  void SwitchOff();
  bool IsOn() const { return on_; }

  // "In ColorPolygons3D AItemsTotal = %d\n"
  void ItemsTotal(int total);
  // "In ColorPolygons3D AVerticesTotal = %d\n"
  void VerticesTotal(int total);
  // "In ColorPolygons3D_NoShading\n"
  void NoShading();

  // Writes the buffered lines; the frame cycle calls it after every frame.
  void EndFrame();

 private:
  void Append(const char* text, std::size_t length);
  bool Open();

  // Answers why the file just opened as `fd` may not be written, or null when it may.
  static const char* RefusalOf(int fd);
  void ReportRefusal(const std::string& why);

  bool on_ = false;
  bool openFailed_ = false;
  MissingFolder folder_ = MissingFolder::kRefuse;
  int fd_ = -1;
  std::string path_;
  std::uint64_t fileBytes_ = 0;  // size of the file plus what is buffered
  char buffer_[16384];
  std::size_t buffered_ = 0;
};

// Where the desktop viewer keeps "debug.out": `stateHome`/gyrovue/debug.out, or, when the state
// home is unset, empty or relative (which the base directory rules say to ignore),
// `home`/.local/state/gyrovue/debug.out. Empty when neither is an absolute path.
std::string StateFolderDebugOutPath(const char* stateHome, const char* home);

}  // namespace gyrovue::geometry
