// What each fuzz target does with one input, apart from the entry point, so that the corpus test
// can replay the same steps with a checker that collects instead of stopping the process.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "message_check.h"

namespace gyrovue::fuzz {

using Input = std::span<const std::uint8_t>;

// The texts a message about `input` may quote: the input itself and the names the targets give
// the files they make.
std::vector<std::string> QuotedFor(Input input);

// The scene file reader over the bytes, as the viewer reads a scene file.
void RunSceneConfig(Input input, MessageChecker& checker);

// The model readers over a model file served from memory beside the sample scene's textures.
// The first byte chooses the table sizes the scene file would give (some refused, one with no
// model file at all), the second the pixel format and how much texture memory there is.
void RunTexturedModel(Input input, MessageChecker& checker);
void RunStrokeModel(Input input, MessageChecker& checker);

// One image file through a texture store: loaded, its pixels read, released, restored by the
// idle step and by an access, and compared with the first reading each time. The first byte
// chooses the pixel format (2 or 3), the texture memory and, for xPC, the file's extension.
enum class ImageFamily { kPcx, kXpc, kJpeg };
void RunStore(ImageFamily family, Input input, MessageChecker& checker);

// A scene opened in the viewer on the headless backend and drawn twice, from a model and scene
// settings out of the input and a camera placed by its first bytes.
void RunWholeScene(Input input, MessageChecker& checker);

}  // namespace gyrovue::fuzz
