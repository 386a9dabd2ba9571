// The `new-scene` subcommand: a small room with the given pictures on its walls, as a start that
// authors edit.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

extern const Command kNewSceneCommand;

}  // namespace gyrovue::tool
