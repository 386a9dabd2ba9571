// The scene configuration file: viewing and navigation settings, the scene manager's size, and one
// line per scene object. No model is read here; the scene manager loads them later, when the
// viewer enters their ranges.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "app/settings.h"
#include "scene/scene_manager.h"

namespace gyrovue::platform {
class Window;
}  // namespace gyrovue::platform

namespace gyrovue::app {

// Larger counts are refused: tables this big would only seem to be allocated under overcommit.
inline constexpr int kMaxObjectWallsTotal = 1'000'000;
inline constexpr int kMaxStrokeCount = 1'000'000;

// After this many message boxes from one file, one more says the rest are not shown.
inline constexpr int kMaxMessageBoxesPerFile = 20;

// Reads the scene file at `path`. Every problem is shown in a message box owned by `window`,
// captioned "ERROR". The per-file object values of `settings` are reset first; the other settings
// change only where the file sets them. On "objectstotal" the scene manager is made in `scene`
// (any previous one is destroyed first), with `loadObject` as its load callback. Answers 1 when
// the file was read to its end, whatever single lines did wrong, and 0 when it cannot be opened
// or the scene manager cannot be made (then `scene` is empty).
int ReadSceneConfig(const std::string& path, platform::Window& window, Settings& settings,
                    const scene::LoadObjectCallback& loadObject,
                    std::unique_ptr<scene::SceneManager>& scene);

}  // namespace gyrovue::app
