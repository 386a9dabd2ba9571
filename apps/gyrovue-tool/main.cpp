// gyrovue-tool: what the viewer does, without a display.
#include <cstdio>
#include <cstring>
#include <string>

#include "bench_command.h"
#include "check_command.h"
#include "commands.h"
#include "convert_command.h"
#include "decode_command.h"
#include "new_scene_command.h"
#include "render_command.h"
#include "version.h"

namespace gyrovue::tool {
namespace {

// Subcommands are added here as they come.
constexpr Command kCommands[] = {
    {"--version", "--version", nullptr},        {"decode", kDecodeSynopsis, Decode},
    {"render", kRenderSynopsis, Render},        {"bench", kBenchSynopsis, Bench},
    {"check", kCheckSynopsis, Check},           {"convert", kConvertSynopsis, Convert},
    {"new-scene", kNewSceneSynopsis, NewScene},
};

void PrintHelp() {
  std::printf("gyrovue-tool %s: the Gyrovue walk-through viewer's command-line tool\n\n", kVersion);
  std::printf("usage: gyrovue-tool COMMAND [ARGUMENTS]\n\n");
  std::printf("  --help       this text\n");
  std::printf("  --version    the version\n");
  for (const Command& c : kCommands) {
    if (c.run) std::printf("  %s\n", c.synopsis);
  }
}

int MainUsage() {
  std::fprintf(stderr, "usage: gyrovue-tool --help | --version | COMMAND [ARGUMENTS]\n");
  return kExitUsage;
}

}  // namespace

int Usage(const Command& command) {
  std::fprintf(stderr, "usage: gyrovue-tool %s\n", command.synopsis);
  return kExitUsage;
}

}  // namespace gyrovue::tool

int main(int argc, char** argv) {
  using namespace gyrovue::tool;
  if (argc < 2) return MainUsage();
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintHelp();
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("gyrovue-tool %s\n", kVersion);
    return kExitOk;
  }
  for (const Command& c : kCommands) {
    if (c.run && name == c.name) return c.run(Arguments(argv + 2, argv + argc));
  }
  return MainUsage();
}
