// gyrovue-tool: what the viewer does, without a display.
#include <cstdio>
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
const Command* const kCommands[] = {
    &kDecodeCommand, &kRenderCommand,  &kBenchCommand,
    &kCheckCommand,  &kConvertCommand, &kNewSceneCommand,
};

void PrintHelp() {
  std::printf("gyrovue-tool %s: the Gyrovue walk-through viewer's command-line tool\n\n", kVersion);
  std::printf("usage: gyrovue-tool COMMAND [ARGUMENTS]\n");
  std::printf("       gyrovue-tool COMMAND --help   what COMMAND does, and its options\n\n");
  // Names are padded to 11 columns so that the summaries line up; a longer name would push its own
  // summary to the right.
  for (const Command* c : kCommands)
    std::printf("  %-11s %s\n", c->name, c->summary);
  std::printf("\n  -h, --help  this text\n");
  std::printf("  --version   the version\n");
}

// Answers the usage exit status so that main can return it directly. The command names come from
// kCommands, so a subcommand added to the table shows up here and in PrintHelp with no further
// edit.
int MainUsage(const std::string& problem) {
  if (!problem.empty()) std::fprintf(stderr, "gyrovue-tool: %s\n", problem.c_str());
  std::fprintf(stderr, "usage: gyrovue-tool --help | --version | COMMAND [ARGUMENTS]\n");
  std::fprintf(stderr, "The commands are");
  // The first entry gets a blank and the others a comma and a blank, which makes "The commands are
  // X, Y, Z" without a trailing comma.
  for (const Command* c : kCommands)
    std::fprintf(stderr, "%s %s", c == kCommands[0] ? "" : ",", c->name);
  std::fprintf(stderr, "; 'gyrovue-tool COMMAND --help' tells more.\n");
  return kExitUsage;
}

// Help is looked for before the command runs, so a request for it never reaches the command's own
// parser and ends with success.
int RunCommand(const Command& command, const Arguments& args) {
  if (AsksForHelp(args)) {
    std::printf("usage: gyrovue-tool %s\n\n", command.synopsis);
    command.help();
    return kExitOk;
  }
  return command.run(args);
}

}  // namespace
}  // namespace gyrovue::tool

int main(int argc, char** argv) {
  using namespace gyrovue::tool;
  if (argc < 2) return MainUsage("no command given");
  const std::string name = argv[1];
  if (name == "--help" || name == "-h") {
    PrintHelp();
    return kExitOk;
  }
  if (name == "--version") {
    std::printf("gyrovue-tool %s\n", kVersion);
    return kExitOk;
  }
  for (const Command* c : kCommands) {
    // With no further arguments argv + 2 equals argv + argc and the command gets an empty list;
    // the argc check above keeps the range valid.
    if (name == c->name) return RunCommand(*c, Arguments(argv + 2, argv + argc));
  }
  // An empty name is reported as an option too.
  return MainUsage((name.empty() || name[0] == '-' ? "unknown option " : "unknown command ") +
                   ShellWord(name));
}
