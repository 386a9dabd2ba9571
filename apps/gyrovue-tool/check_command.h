// The `check` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

inline constexpr const char* kCheckSynopsis = "check SCENE.cfg [--texture-memory MIB]";

int Check(const Arguments& args);

}  // namespace gyrovue::tool
