#include "foundation/path_resolution.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "foundation/ascii.h"

namespace gyrovue {
namespace {

bool Exists(FileSource& files, const std::string& path) {
  return files.Kind(path) != EntryKind::kMissing;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

// Whether `name` (one component) exists in `folder`. A folder this load has listed answers for
// the names it does not hold, without asking the file system for each; any other name is asked.
bool ExistsIn(FileSource& files, FolderListings* listings, const std::string& folder,
              const std::string& name) {
  if (listings != nullptr && name.find('/') == std::string::npos && listings->Lacks(folder, name))
    return false;
  return Exists(files, Join(folder, name));
}

std::vector<std::string> SplitComponents(const std::string& path) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Several names can match on a case-sensitive file system; the smallest is taken so the choice
// never depends on the order in which the folder happens to list them.
void KeepSmallest(std::string& kept, bool& any, std::string& name) {
  if (!any || name < kept) kept = std::move(name);
  any = true;
}

// The entry of `folder` that equals `component` ignoring case, read from the folder itself.
bool FindEntryIgnoringCase(FileSource& files, const std::string& folder,
                           const std::string& component, std::string& found) {
  std::vector<std::string> names;
  if (!files.List(folder, names)) return false;
  bool any = false;
  for (std::string& name : names) {
    if (EqualsIgnoringAsciiCase(name, component)) KeepSmallest(found, any, name);
  }
  return any;
}

// Walks `relative` below `base` one component at a time, taking an exact match where there is one
// and a case-insensitive one otherwise.
bool MatchIgnoringCase(FileSource& files, FolderListings* listings, const std::string& base,
                       const std::string& relative, std::string& out) {
  std::string current = base;
  for (const std::string& component : SplitComponents(relative)) {
    std::string next = Join(current, component);
    const bool special = component == "." || component == "..";
    // A listing that lacks the name holds nothing that folds to it either.
    if (!special && listings != nullptr && listings->Lacks(current, component)) return false;
    if (!special && !Exists(files, next)) {
      std::string entry;
      const bool found = listings != nullptr
                             ? listings->FindIgnoringCase(current, component, entry)
                             : FindEntryIgnoringCase(files, current, component, entry);
      if (!found) return false;
      next = Join(current, entry);
    }
    current = std::move(next);
  }
  out = std::move(current);
  return true;
}

}  // namespace

std::string FolderOf(std::string_view path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

void FolderListings::HashFilter::Build(const std::vector<std::size_t>& hashes) {
  std::size_t size = 16;
  while (size < 2 * hashes.size())
    size *= 2;
  slots_.assign(size, 0);
  mask_ = size - 1;
  for (const std::size_t hash : hashes) {
    std::size_t at = hash & mask_;
    while (slots_[at] != 0 && slots_[at] != Tag(hash))
      at = (at + 1) & mask_;
    slots_[at] = Tag(hash);
  }
}

bool FolderListings::HashFilter::MayHold(std::size_t hash) const {
  if (slots_.empty()) return true;
  for (std::size_t at = hash & mask_;; at = (at + 1) & mask_) {
    if (slots_[at] == 0) return false;
    if (slots_[at] == Tag(hash)) return true;
  }
}

bool FolderListings::FindIgnoringCase(const std::string& folder, std::string_view component,
                                      std::string& found) {
  auto [entry, added] = folders_.try_emplace(folder);
  Listing& listing = entry->second;
  std::vector<std::string> names;
  if (added && files_.List(folder, names)) {
    listing.listed = true;
    for (std::string& name : names) {
      auto [at, fresh] = listing.smallestByFolded.try_emplace(AsciiLower(name));
      bool any = !fresh;
      KeepSmallest(at->second, any, name);
    }
    std::vector<std::size_t> hashes;
    hashes.reserve(listing.smallestByFolded.size());
    for (const auto& [folded, smallest] : listing.smallestByFolded)
      hashes.push_back(std::hash<std::string>{}(folded));
    listing.folded.Build(hashes);
  }
  const auto at = listing.smallestByFolded.find(AsciiLower(component));
  if (at == listing.smallestByFolded.end()) return false;
  found = at->second;
  return true;
}

bool FolderListings::Lacks(const std::string& folder, std::string_view name) const {
  const auto entry = folders_.find(folder);
  if (entry == folders_.end() || !entry->second.listed) return false;
  const std::string folded = AsciiLower(name);
  if (!entry->second.folded.MayHold(std::hash<std::string>{}(folded))) return true;
  return entry->second.smallestByFolded.count(folded) == 0;
}

std::string ResolveFileName(FileSource& files, std::string_view name,
                            std::span<const std::string> folders, FolderListings* listings) {
  std::string literal(name);
  std::string converted(name);
  for (char& c : converted) {
    if (c == '\\') c = '/';
  }
  if (converted.empty()) return converted;

  struct Candidate {
    std::string base;      // taken as it is
    std::string relative;  // matched component by component in the second pass
  };
  bool absolute = converted.front() == '/';
  std::vector<Candidate> candidates;
  if (absolute) {
    candidates.push_back({"/", converted.substr(1)});
  } else {
    // The scene's folder and a model's are often the same one; it is tried once.
    for (const std::string& folder : folders) {
      const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                    [&](const Candidate& c) { return c.base == folder; });
      if (!folder.empty() && !seen) candidates.push_back({folder, converted});
    }
    candidates.push_back({"", converted});
  }

  for (const Candidate& candidate : candidates) {
    // A `\` may also be a real character of a file name here.
    if (!absolute && literal != converted) {
      if (ExistsIn(files, listings, candidate.base, literal)) return Join(candidate.base, literal);
    }
    if (ExistsIn(files, listings, candidate.base, candidate.relative))
      return Join(candidate.base, candidate.relative);
  }

  for (const Candidate& candidate : candidates) {
    std::string path;
    if (MatchIgnoringCase(files, listings, candidate.base, candidate.relative, path)) return path;
  }
  return converted;
}

void FileCloser::operator()(std::FILE* file) const {
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): the FileHandle holding `file` is its owner.
  if (file != nullptr) std::fclose(file);
}

FileHandle OpenRegularFile(const std::string& path) {
  // Non-blocking, so that opening a FIFO cannot wait for a writer before the type is checked.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return nullptr;
  struct stat info;
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return nullptr;
  }
  return FileHandle(file);
}

std::string PrintableName(std::string_view name) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (char c : name) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace gyrovue
