// Starting the sibling viewer for a picked rectangle: the program "rotaview", given the
// rectangle's object name as its one argument. It is looked up by absolute path only, so neither
// the working directory nor a scene's folder can supply it.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace gyrovue::app {

inline constexpr const char* kSiblingViewerName = "rotaview";
// Longer object names are not passed on.
inline constexpr std::size_t kMaxLaunchNameBytes = 255;

// Where to look: the folder of our own executable first, then the directories of a PATH value.
struct SiblingLookup {
  std::string ownFolder;  // empty when unknown
  std::string searchPath;

  // This process's: the folder /proc/self/exe lies in and the environment's PATH.
  static SiblingLookup OfThisProcess();
};

// Whether `name` may reach the sibling as its argument: not empty, at most kMaxLaunchNameBytes,
// not starting with '-' (it would read as an option), and free of control characters.
bool IsLaunchableName(const std::string& name);

// The absolute path of an executable regular file named kSiblingViewerName: in `ownFolder`, else
// in the first absolute directory of `searchPath` that has one. Empty and relative PATH entries
// (which mean the working directory) are skipped.
std::optional<std::string> FindSiblingViewer(const SiblingLookup& lookup);

// The argument vector that starts the sibling for `name`, or nothing when the name is refused or
// no sibling is found.
std::optional<std::vector<std::string>> SiblingLaunchArguments(const std::string& name,
                                                               const SiblingLookup& lookup);

}  // namespace gyrovue::app
