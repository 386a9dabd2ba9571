// The tool's subcommands. Each takes the arguments after its name and returns the exit status:
// 0 success, 1 failure, 2 usage.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace gyrovue::tool {

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

using Arguments = std::vector<std::string>;

struct Command {
  const char* name;
  const char* synopsis;  // the usage line after "gyrovue-tool "
  const char* summary;   // a few words for the tool's own --help
  int (*run)(const Arguments& args);
  void (*help)();  // what `gyrovue-tool NAME --help` prints after the usage line
};

// Says on stderr what was wrong (when `problem` is not empty), then the usage line and where the
// help is; returns kExitUsage.
int Usage(const Command& command, const std::string& problem = {});

// Whether the arguments ask for the command's help: --help or -h among them.
bool AsksForHelp(const Arguments& args);

// `text` as one word for a POSIX shell: as it is when it holds only letters, digits and
// "%+,-./:=@_", else in single quotes. Hints the tool prints can then be pasted as they are.
std::string ShellWord(const std::string& text);

// Whether the file name `path` ends in `extension` (".png"), ignoring ASCII case, with a name
// before it.
bool HasExtension(std::string_view path, std::string_view extension);

}  // namespace gyrovue::tool
