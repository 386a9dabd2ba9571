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
#include "text_file.h"

namespace gyrovue::tool {
namespace {

constexpr std::uint64_t kMaxTextureMemoryMiB = std::uint64_t{1} << 40;

void PrintHelp() {
  std::printf(
      "Reads SCENE.cfg and every model, stroke file and texture it names, without drawing, and\n"
      "prints each problem as FILE:LINE: message, and each observation that is no error as\n"
      "FILE:LINE: note: message. A clean scene prints nothing.\n"
      "\n"
      "  --texture-memory MIB  the texture memory the viewer will be given (default %llu)\n"
      "  -h, --help            this text\n"
      "\n"
      "Exit status: 0 no problem (notes aside), 1 problems found, 2 usage.\n",
      static_cast<unsigned long long>(app::kDefaultTextureMemoryBytes >> 20));
}

// Whole MiB, at least one, and few enough that the byte count fits.
bool ParseMiB(const std::string& text, std::uint64_t* mib) {
  const char* end = text.data() + text.size();
  const auto [ptr, error] = std::from_chars(text.data(), end, *mib);
  return error == std::errc() && ptr == end && !text.empty() && *mib >= 1 &&
         *mib <= kMaxTextureMemoryMiB;
}

// The scene file and the options; what was wrong, or "".
std::string ParseOptions(const Arguments& args, std::string* scene, app::CheckOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::uint64_t mib = 0;
    if (a == "--texture-memory") {
      if (i + 1 >= args.size()) return "--texture-memory needs a value";
      if (!ParseMiB(args[++i], &mib)) {
        return "--texture-memory " + ShellWord(args[i]) + ": a whole number of MiB from 1 to " +
               std::to_string(kMaxTextureMemoryMiB);
      }
      options->textureMemoryBytes = mib << 20;
    } else if (a.empty()) {
      return "an empty scene file name";
    } else if (a[0] == '-') {
      return "unknown option " + ShellWord(a);
    } else if (!scene->empty()) {
      return "one scene file only, but " + ShellWord(*scene) + " and " + ShellWord(a) +
             " were given";
    } else {
      *scene = a;
    }
  }
  return scene->empty() ? "no scene file given" : "";
}

int Check(const Arguments& args) {
  std::string scene;
  app::CheckOptions options;
  const std::string problem = ParseOptions(args, &scene, &options);
  if (!problem.empty()) return Usage(kCheckCommand, problem);

  const std::string notText = WhyFileIsNotText(scene);
  if (!notText.empty()) {
    std::printf("%s\n", NotASceneFile(scene, notText).c_str());
    return kExitFailure;
  }
  SystemFileSource files;
  const app::CheckReport report = app::CheckScene(files, scene, options);
  for (const app::Finding& finding : report.findings)
    std::printf("%s\n", app::FormatFinding(finding).c_str());
  std::fflush(stdout);
  return report.HasProblems() ? kExitFailure : kExitOk;
}

}  // namespace

const Command kCheckCommand = {"check", "check SCENE.cfg [--texture-memory MIB]",
                               "reads a scene and all it names, and lists its problems", Check,
                               PrintHelp};

}  // namespace gyrovue::tool
