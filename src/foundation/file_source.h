// Where readers get the bytes of the files a scene names: the file system for the viewer and the
// tool, memory for tests and fuzzers. Name lookups ask the same source, so a scene served from
// memory finds its models and textures exactly as one on disk would.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace gyrovue {

// Larger files are refused: every byte of a file is held in memory while it is read, and no
// scene, model or texture comes near this.
inline constexpr std::uint64_t kMaxFileBytes = std::uint64_t{1} << 31;

enum class FileReadStatus {
  kRead,
  kMissing,     // nothing of that name, or it cannot be opened
  kNotRegular,  // a folder, a FIFO, a device: reading it could block or never end
  kTooLarge,    // above kMaxFileBytes, or above the limit the reader gave
  kNoMemory,    // no room for its bytes
  kReadError,
};

enum class EntryKind { kMissing, kRegularFile, kFolder, kOther };

// The bytes of one file, owned; their memory comes through the allocation seam.
class FileBytes {
 public:
  FileBytes() = default;

  std::span<const std::uint8_t> Bytes() const { return {data_.get(), size_}; }
  std::size_t Size() const { return size_; }
  std::string_view Text() const { return {reinterpret_cast<const char*>(data_.get()), size_}; }

  // Room for `size` bytes, the old ones dropped; false when it cannot be had.
  bool Allocate(std::size_t size);
  std::uint8_t* Data() { return data_.get(); }
  // Keeps only the first `size` bytes (a file that shrank while it was read).
  void Shrink(std::size_t size) {
    if (size < size_) size_ = size;
  }

 private:
  struct Free {
    void operator()(std::uint8_t* p) const;
  };
  std::unique_ptr<std::uint8_t, Free> data_;
  std::size_t size_ = 0;
};

class FileSource {
 public:
  virtual ~FileSource() = default;

  // The whole file at `path`; `out` is left empty unless the answer is kRead.
  FileReadStatus Read(const std::string& path, FileBytes& out) {
    return Read(path, out, kMaxFileBytes);
  }
  // The same, but a file of more than `maxBytes` (at most kMaxFileBytes count) is kTooLarge
  // before any of its bytes is read.
  virtual FileReadStatus Read(const std::string& path, FileBytes& out, std::uint64_t maxBytes) = 0;
  virtual EntryKind Kind(const std::string& path) = 0;
  // The names a folder holds ("." and ".." left out), in no particular order; false when it
  // cannot be listed. `folder` "" is the working folder.
  virtual bool List(const std::string& folder, std::vector<std::string>& names) = 0;

 protected:
  FileSource() = default;
  FileSource(const FileSource&) = default;
  FileSource& operator=(const FileSource&) = default;
};

// The file system. Holds no state; any number may exist.
class SystemFileSource final : public FileSource {
 public:
  using FileSource::Read;
  FileReadStatus Read(const std::string& path, FileBytes& out, std::uint64_t maxBytes) override;
  EntryKind Kind(const std::string& path) override;
  bool List(const std::string& folder, std::vector<std::string>& names) override;
};

// Files kept in memory under the paths they are added with. Folders exist wherever an added
// path has one; "a/b.txt" is found as "a/b.txt" and, like a relative path on disk, also from
// the working folder "".
class MemoryFileSource final : public FileSource {
 public:
  void Add(std::string path, std::string_view bytes);
  void Add(std::string path, std::span<const std::uint8_t> bytes);

  using FileSource::Read;
  FileReadStatus Read(const std::string& path, FileBytes& out, std::uint64_t maxBytes) override;
  EntryKind Kind(const std::string& path) override;
  bool List(const std::string& folder, std::vector<std::string>& names) override;

  // How many times Read was asked for `path`, refused or not (tests count reopened files with it).
  int Reads(const std::string& path) const;

 private:
  static std::string Normal(std::string_view path);

  std::map<std::string, std::vector<std::uint8_t>, std::less<>> files_;
  std::map<std::string, int, std::less<>> reads_;
};

}  // namespace gyrovue
