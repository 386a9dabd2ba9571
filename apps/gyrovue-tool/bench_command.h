// The `bench` subcommand.
#pragma once

#include "commands.h"

namespace gyrovue::tool {

inline constexpr const char* kBenchSynopsis =
    "bench SCENE.cfg [--frames N] [--size 1|2|3] [--still] [--keys K,K,...] [--debug-out] "
    "[--texture-memory MIB] [--walk UNITS]";

int Bench(const Arguments& args);

}  // namespace gyrovue::tool
