// The `render` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

extern const Command kRenderCommand;

}  // namespace gyrovue::tool
