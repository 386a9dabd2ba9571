// Names that text files give for other files. The scene and model files were written on a system
// whose file names ignore case, use `\` as a separator, and were looked up relative to the folder
// of the file that names them; this module finds the file such a name means here.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "foundation/file_source.h"

namespace gyrovue {

// The folder part of a path, without the last `/`: "" for a bare name, "/" for a file in the root.
std::string FolderOf(std::string_view path);

// The folders one load has listed, each read once and kept by its names folded to lower case. A
// model and its textures are looked up in the same few folders; without these every name that
// matches no file exactly would read them again. One load makes its own and drops it at the end,
// since files may come and go between loads.
class FolderListings {
 public:
  explicit FolderListings(FileSource& files) : files_(files) {}

  // The smallest name in `folder` that equals `component` ignoring ASCII case; false when there
  // is none or the folder cannot be listed.
  bool FindIgnoringCase(const std::string& folder, std::string_view component, std::string& found);
  // True when `folder` has been listed and holds nothing whose name equals `name` ignoring case,
  // so that the name cannot exist there; false when that is not known.
  bool Lacks(const std::string& folder, std::string_view name) const;
  // How many folders have been listed.
  std::size_t Listed() const { return folders_.size(); }

 private:
  // The hashes of a listing's folded names in one open-addressed array. Most names a load asks a
  // folder for are ones it lacks (every texture that is missing); this answers those from one
  // cache line, where the map's buckets and nodes of a large folder are a miss each.
  class HashFilter {
   public:
    void Build(const std::vector<std::size_t>& hashes);
    // False only when no name with this hash was built in.
    bool MayHold(std::size_t hash) const;

   private:
    static std::uint32_t Tag(std::size_t hash) {
      return static_cast<std::uint32_t>(hash >> 32) | 1u;
    }
    std::vector<std::uint32_t> slots_;  // 0 for an empty slot
    std::size_t mask_ = 0;
  };
  struct Listing {
    bool listed = false;  // false when the folder could not be listed
    // Each folded name and the smallest entry that folds to it.
    std::unordered_map<std::string, std::string> smallestByFolded;
    HashFilter folded;  // the keys of smallestByFolded
  };
  FileSource& files_;
  std::unordered_map<std::string, Listing> folders_;
};

// The path a name from a file stands for among the entries of `files`. A relative name is tried
// under each of `folders` in order, then as written (relative to the working directory); an
// absolute name only as written. Every candidate is first tried exactly, with `\` read as a
// separator; when none of them exists, each is tried again matching every path component without
// regard to ASCII case. When nothing matches, answers the name with its separators converted, so
// that opening it fails as usual. With `listings` (over the same files) the folders are listed
// through it.
std::string ResolveFileName(FileSource& files, std::string_view name,
                            std::span<const std::string> folders,
                            FolderListings* listings = nullptr);

// For the start picture, which checks a file's size before reading it.
struct FileCloser {
  void operator()(std::FILE* file) const;
};
using FileHandle = std::unique_ptr<std::FILE, FileCloser>;

// Opens a regular file for binary reading; null for anything else (missing, unreadable, a
// directory, a FIFO, a device), so that no read can block or run forever.
FileHandle OpenRegularFile(const std::string& path);

// A name read from a file, made safe to show: control bytes become \xNN so that the terminal or
// a message box never interprets them. Other bytes, `\` included, stay as they are.
std::string PrintableName(std::string_view name);

}  // namespace gyrovue
