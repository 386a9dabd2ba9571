// The `new-scene` subcommand: a small room with the given pictures on its walls, as a start that
// authors edit.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

inline constexpr const char* kNewSceneSynopsis =
    "new-scene DIR IMAGE... [--kind pcx|bpc|hpc|tpc|jpg]";

int NewScene(const Arguments& args);

}  // namespace gyrovue::tool
