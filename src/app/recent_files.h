// The scene files opened last, newest first, as File > Open Recent lists them and the settings
// store remembers them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/settings_store.h"

namespace gyrovue::app {

inline constexpr std::size_t kMaxRecentFiles = 8;
// Where the list is kept in the settings store.
inline constexpr const char* kRecentFilesKey = "recent/files";

class RecentFiles {
 public:
  RecentFiles() = default;

  // Puts `path` first; an entry already there moves up rather than showing twice, and the
  // oldest drops out beyond kMaxRecentFiles. Empty paths are ignored.
  void Add(const std::string& path);
  // False when `path` was not listed.
  bool Remove(const std::string& path);
  const std::vector<std::string>& Paths() const { return paths_; }

  // The list `store` keeps, cut to kMaxRecentFiles, without empty or repeated entries: the file
  // may have been edited by hand.
  static RecentFiles LoadFrom(const platform::SettingsStore& store);
  void SaveTo(platform::SettingsStore& store) const;

 private:
  std::vector<std::string> paths_;
};

}  // namespace gyrovue::app
