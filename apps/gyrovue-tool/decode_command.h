// The `decode` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

extern const Command kDecodeCommand;

}  // namespace gyrovue::tool
