/*
 * Builds the command line that opens one named object in another viewer program. The name is
 * checked first, then one folder test is applied to our own folder and to each PATH entry in turn,
 * and the first hit wins. The places to look are passed in as plain strings, so the search itself
 * reads neither the environment nor /proc.
 */
#include "app/sibling_launch.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace gyrovue::app {
namespace {

bool IsExecutableFile(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
         ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> CandidateIn(std::string_view folder) {
  if (folder.empty() || folder.front() != '/') return std::nullopt;
  std::string path(folder);
  if (path.back() != '/') path += '/';
  path += kSiblingViewerName;
  if (!IsExecutableFile(path)) return std::nullopt;
  return path;
}

}  // namespace

SiblingLookup SiblingLookup::OfThisProcess() {
  SiblingLookup lookup;
  char buffer[4096];
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer);
  // readlink adds no terminator and cuts a long target silently, so a result that fills the buffer
  // is dropped and ownFolder stays empty.
  if (n > 0 && static_cast<std::size_t>(n) < sizeof buffer) {
    std::string self(buffer, static_cast<std::size_t>(n));
    const std::size_t slash = self.rfind('/');
    // "/opt/bin/x" gives "/opt/bin"; "/x" keeps its slash, because an empty folder would mean
    // unknown.
    if (slash != std::string::npos) lookup.ownFolder = self.substr(0, slash == 0 ? 1 : slash);
  }
  if (const char* path = std::getenv("PATH")) lookup.searchPath = path;
  return lookup;
}

bool IsLaunchableName(const std::string& name) {
  if (name.empty() || name.size() > kMaxLaunchNameBytes || name.front() == '-') return false;
  for (const char c : name) {
    // As unsigned, UTF-8 bytes from 0x80 up pass; a signed char would make them negative, thus
    // below 0x20.
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

std::optional<std::string> FindSiblingViewer(const SiblingLookup& lookup) {
  if (auto own = CandidateIn(lookup.ownFolder)) return own;
  std::string_view rest = lookup.searchPath;
  while (true) {
    const std::size_t colon = rest.find(':');
    // Without a further colon, substr(0, npos) takes the whole rest, so the last entry is tried
    // before the loop ends.
    if (auto found = CandidateIn(rest.substr(0, colon))) return found;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> SiblingLaunchArguments(const std::string& name,
                                                               const SiblingLookup& lookup) {
  if (!IsLaunchableName(name)) return std::nullopt;
  std::optional<std::string> program = FindSiblingViewer(lookup);
  if (!program) return std::nullopt;
  return std::vector<std::string>{*program, name};
}

}  // namespace gyrovue::app
