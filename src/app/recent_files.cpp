/*
 * Adding and loading both keep paths_ free of empty and repeated entries and no longer than
 * kMaxRecentFiles, so SaveTo can write it as it stands.
 */
#include "app/recent_files.h"

#include <algorithm>

namespace gyrovue::app {

void RecentFiles::Add(const std::string& path) {
  if (path.empty()) return;
  Remove(path);
  paths_.insert(paths_.begin(), path);
  if (paths_.size() > kMaxRecentFiles) paths_.resize(kMaxRecentFiles);
}

bool RecentFiles::Remove(const std::string& path) {
  const auto it = std::find(paths_.begin(), paths_.end(), path);
  if (it == paths_.end()) return false;
  paths_.erase(it);
  return true;
}

RecentFiles RecentFiles::LoadFrom(const platform::SettingsStore& store) {
  RecentFiles list;
  for (const std::string& path : store.List(kRecentFilesKey)) {
    // Counts the entries kept, not those seen, so empty and repeated ones in the store do not use
    // up places.
    if (list.paths_.size() == kMaxRecentFiles) break;
    if (path.empty() ||
        std::find(list.paths_.begin(), list.paths_.end(), path) != list.paths_.end())
      continue;
    list.paths_.push_back(path);
  }
  return list;
}

void RecentFiles::SaveTo(platform::SettingsStore& store) const {
  store.SetList(kRecentFilesKey, paths_);
}

}  // namespace gyrovue::app
