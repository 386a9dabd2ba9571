// The scene configuration file: viewing and navigation settings, the scene manager's size, and one
// line per scene object. No model is read here; the scene manager loads them later, when the
// viewer enters their ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "app/settings.h"
#include "foundation/geometry_values.h"
#include "models/model_tables.h"
#include "scene/scene_manager.h"

namespace gyrovue {
class FileSource;
}  // namespace gyrovue

namespace gyrovue::platform {
class Window;
}  // namespace gyrovue::platform

namespace gyrovue::app {

// The keywords of a scene file, lower case, in the order the format lists them.
std::span<const std::string_view> SceneKeywords();

// Larger counts are refused: tables this big would only seem to be allocated under overcommit.
inline constexpr int kMaxObjectWallsTotal = 1'000'000;
inline constexpr int kMaxStrokeCount = 1'000'000;

// After this many message boxes from one file, one more says the rest are not shown.
inline constexpr int kMaxMessageBoxesPerFile = 20;

// What became of an "object" or "stroke" line.
enum class SceneObjectOutcome {
  kRegistered,
  kNoScene,        // no "objectstotal" made the scene manager before it
  kIncomplete,     // a value is missing or a count is out of range
  kNameRefused,    // too long or holding a NUL; said in a message of its own
  kNotRegistered,  // the scene manager took no more
};

// An "object" or "stroke" line as the reader took it, with the values in force there. `name` lives
// only as long as the call that hands it on.
struct SceneObjectLine {
  std::uint32_t line = 0;
  SceneObjectOutcome outcome = SceneObjectOutcome::kRegistered;
  scene::RecordKind kind = scene::RecordKind::kFree;
  std::string_view name;  // empty when the file ends after the keyword
  Vertex3D position;
  float rangeRadius = 0;
  models::ModelTableSizes sizes;
};

// Where the problems of a scene file go, each with the line it was found on (0 when it concerns
// the file as a whole). The text is the message the viewer shows, line end included. A sink that
// wants to follow the reading exactly (the scene checker does) also hears of each "objectstotal"
// value taken and each record line; the viewer ignores them.
class SceneMessageSink {
 public:
  virtual ~SceneMessageSink() = default;
  virtual void Report(std::string_view text, std::uint32_t line) = 0;
  // Called before the scene manager of that size is made.
  virtual void ObjectsTotal(int /*count*/, std::uint32_t /*line*/) {}
  virtual void ObjectLine(const SceneObjectLine& /*object*/) {}

 protected:
  SceneMessageSink() = default;
  SceneMessageSink(const SceneMessageSink&) = default;
  SceneMessageSink& operator=(const SceneMessageSink&) = default;
};

// The viewer's: a modal box owned by the window, captioned "ERROR", for each problem. A file that
// is not a scene file at all would otherwise bury the user in boxes, one per token, so after
// kMaxMessageBoxesPerFile one more says the rest are not shown. One per file read.
class SceneMessageBoxes final : public SceneMessageSink {
 public:
  explicit SceneMessageBoxes(platform::Window& window) : window_(window) {}
  void Report(std::string_view text, std::uint32_t line) override;

 private:
  platform::Window& window_;
  int shown_ = 0;
};

// Reads the text of a scene file. The per-file object values of `settings` are reset first; the
// other settings change only where the text sets them. On "objectstotal" the scene manager is
// made in `scene` (any previous one is destroyed first), with `loadObject` as its load callback.
// True when the text was read to its end, whatever single lines did wrong; false when the scene
// manager cannot be made (then `scene` is empty).
bool ReadSceneConfigText(std::string_view text, SceneMessageSink& messages, Settings& settings,
                         const scene::LoadObjectCallback& loadObject,
                         std::unique_ptr<scene::SceneManager>& scene);

// Reads the scene file at `path` from `files`, as ReadSceneConfigText; false also when it cannot
// be read, which is reported with the path (the per-file object values are reset all the same).
// A file read to its end without making a scene manager is reported too: there is nothing to
// show.
bool ReadSceneConfig(FileSource& files, const std::string& path, SceneMessageSink& messages,
                     Settings& settings, const scene::LoadObjectCallback& loadObject,
                     std::unique_ptr<scene::SceneManager>& scene);

}  // namespace gyrovue::app
