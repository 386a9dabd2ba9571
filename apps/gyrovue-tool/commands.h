// The tool's subcommands. Each takes the arguments after its name and returns the exit status:
// 0 success, 1 failure, 2 usage.
#pragma once

#include <string>
#include <vector>

namespace gyrovue::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "gyrovue-tool "
  int (*run)(const Arguments& args);
};

// Prints "usage: gyrovue-tool <synopsis>" on stderr and returns kExitUsage.
int Usage(const Command& command);

}  // namespace gyrovue::tool
