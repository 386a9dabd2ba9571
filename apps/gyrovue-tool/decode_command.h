// The `decode` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

inline constexpr const char* kDecodeSynopsis = "decode IMAGE -o OUT [--format 2|3]";

int Decode(const Arguments& args);

}  // namespace gyrovue::tool
