// The `check` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

extern const Command kCheckCommand;

}  // namespace gyrovue::tool
