// The `render` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

inline constexpr const char* kRenderSynopsis =
    "render SCENE.cfg -o OUT.png [--size 1|2|3] [--still] [--keys K,K,...] [--debug-out] "
    "[--texture-memory MIB]";

int Render(const Arguments& args);

}  // namespace gyrovue::tool
