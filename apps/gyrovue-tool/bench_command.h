// The `bench` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

extern const Command kBenchCommand;

}  // namespace gyrovue::tool
