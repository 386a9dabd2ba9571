// `check`: reads a scene file and everything it names, as the viewer would but without drawing,
// and prints each problem as FILE:LINE: message. The status is 1 when there is a problem; notes
// alone leave it 0.
#include "check_command.h"

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <string>

#include "app/scene_check.h"
#include "foundation/file_source.h"

namespace gyrovue::tool {
namespace {

const Command kCheck = {"check", kCheckSynopsis, nullptr};

constexpr const char* kHelp =
    "Reads SCENE.cfg and every model, stroke file and texture it names, without drawing, and\n"
    "prints each problem as FILE:LINE: message, and each observation that is no error as\n"
    "FILE:LINE: note: message. A clean scene prints nothing.\n"
    "\n"
    "  --texture-memory MIB   the texture memory the viewer will be given (default %llu)\n"
    "\n"
    "Exit status: 0 no problem (notes aside), 1 problems found, 2 usage.\n";

// Whole MiB, at least one, and few enough that the byte count fits.
bool ParseMiB(const std::string& text, std::uint64_t* mib) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, *mib);
  return error == std::errc() && ptr == end && !text.empty() && *mib >= 1 &&
         *mib <= (std::uint64_t{1} << 40);
}

}  // namespace

int Check(const Arguments& args) {
  std::string scene;
  app::CheckOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::uint64_t mib = 0;
    if (args[i] == "--help" || args[i] == "-h") {
      std::printf("usage: gyrovue-tool %s\n\n", kCheckSynopsis);
      std::printf(kHelp, static_cast<unsigned long long>(app::kDefaultTextureMemoryBytes >> 20));
      return kExitOk;
    }
    if (args[i] == "--texture-memory" && i + 1 < args.size() && ParseMiB(args[i + 1], &mib)) {
      options.textureMemoryBytes = mib << 20;
      ++i;
    } else if (!args[i].empty() && args[i][0] != '-' && scene.empty()) {
      scene = args[i];
    } else {
      return Usage(kCheck);
    }
  }
  if (scene.empty()) return Usage(kCheck);

  SystemFileSource files;
  const app::CheckReport report = app::CheckScene(files, scene, options);
  for (const app::Finding& finding : report.findings)
    std::printf("%s\n", app::FormatFinding(finding).c_str());
  std::fflush(stdout);
  return report.HasProblems() ? kExitFailure : kExitOk;
}

}  // namespace gyrovue::tool
