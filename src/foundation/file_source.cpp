/*
 * Reads whole files into owned blocks and tells what a path names, once from the file system and
 * once from a map in memory. Both readers empty the output first, refuse oversized files before
 * allocating, fill a local FileBytes and move it out only on success, so a failed read hands over
 * no partial bytes. The memory version passes paths through Normal, so that adding, reading,
 * listing and counting agree on one key. Its folders are not stored but inferred from the prefixes
 * of those keys.
 */
#include "foundation/file_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>

#include "foundation/allocation.h"

namespace gyrovue {
namespace {

// read(2) that retries interrupted calls; the bytes read, 0 at the end, -1 on error.
ssize_t ReadSome(int fd, void* out, std::size_t count) {
  for (;;) {
    const ssize_t n = ::read(fd, out, count);
    if (n >= 0 || errno != EINTR) return n;
  }
}

// Owns one open descriptor, so that each early return in Read closes it. A negative number from a
// failed open is held but not closed. Copying is off because two owners would close the same
// number twice.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int Get() const { return fd_; }

 private:
  int fd_;
};

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kRegularFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  return EntryKind::kOther;
}

}  // namespace

void FileBytes::Free::operator()(std::uint8_t* p) const {
  FreeAllocation(p);
}

bool FileBytes::Allocate(std::size_t size) {
  // The old block goes before the new one is requested, so the two are not held at once and a
  // failure leaves the object empty with size 0.
  data_.reset();
  size_ = 0;
  // An empty file still gets a block, so that Bytes() never spans a null pointer by surprise.
  auto* block = static_cast<std::uint8_t*>(TryAllocate(size));
  if (block == nullptr) return false;
  data_.reset(block);
  size_ = size;
  return true;
}

FileReadStatus SystemFileSource::Read(const std::string& path, FileBytes& out,
                                      std::uint64_t maxBytes) {
  out = FileBytes{};
  // Non-blocking, so that opening a FIFO cannot wait for a writer before the type is checked.
  const Descriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (fd.Get() < 0) return FileReadStatus::kMissing;
  struct stat info {};
  // Asks the open descriptor, not the path, so the type and length belong to the file being read
  // even if the name is given to another file meanwhile.
  if (::fstat(fd.Get(), &info) != 0) return FileReadStatus::kReadError;
  if (!S_ISREG(info.st_mode)) return FileReadStatus::kNotRegular;
  const auto length = static_cast<std::uint64_t>(info.st_size);
  if (length > kMaxFileBytes || length > maxBytes) return FileReadStatus::kTooLarge;
  FileBytes bytes;
  if (!bytes.Allocate(static_cast<std::size_t>(length))) return FileReadStatus::kNoMemory;
  std::size_t done = 0;
  // One read may deliver less than was asked, so each round continues at `done`. With a length of
  // 100 and reads of 60, 30 and 0 bytes, the loop stops at 90 and Shrink keeps those 90. Bytes
  // appended after fstat are not read.
  while (done < bytes.Size()) {
    const ssize_t n = ReadSome(fd.Get(), bytes.Data() + done, bytes.Size() - done);
    if (n < 0) return FileReadStatus::kReadError;
    if (n == 0) break;  // the file shrank since fstat
    done += static_cast<std::size_t>(n);
  }
  bytes.Shrink(done);
  out = std::move(bytes);
  return FileReadStatus::kRead;
}

EntryKind SystemFileSource::Kind(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links: a link counts as what it points to, and a dangling one as
  // missing.
  if (::stat(path.empty() ? "." : path.c_str(), &info) != 0) return EntryKind::kMissing;
  return KindOfMode(info.st_mode);
}

bool SystemFileSource::List(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (dir == nullptr) return false;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name == "." || name == "..") continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return true;
}

std::string MemoryFileSource::Normal(std::string_view path) {
  // "./a//b" and "a/b" name one file, "a/../b" names "b"; the working folder is "".
  const bool absolute = !path.empty() && path.front() == '/';
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view part = path.substr(start, end - start);
    // The parts work as a stack, so "/a/./b/../c" becomes "/a/c". A ".." with nothing left to
    // remove is dropped: "../b" becomes "b", and "/.." stays "/".
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (const std::string_view part : parts) {
    if (!out.empty() && out.back() != '/') out += '/';
    out += part;
  }
  return out;
}

void MemoryFileSource::Add(std::string path, std::string_view bytes) {
  files_[Normal(path)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

void MemoryFileSource::Add(std::string path, std::span<const std::uint8_t> bytes) {
  files_[Normal(path)] = std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

FileReadStatus MemoryFileSource::Read(const std::string& path, FileBytes& out,
                                      std::uint64_t maxBytes) {
  out = FileBytes{};
  const std::string key = Normal(path);
  ++reads_[key];
  const auto it = files_.find(key);
  if (it == files_.end()) {
    return Kind(path) == EntryKind::kFolder ? FileReadStatus::kNotRegular
                                            : FileReadStatus::kMissing;
  }
  const std::uint64_t length = it->second.size();
  if (length > kMaxFileBytes || length > maxBytes) return FileReadStatus::kTooLarge;
  FileBytes bytes;
  if (!bytes.Allocate(it->second.size())) return FileReadStatus::kNoMemory;
  // An empty vector may return a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!it->second.empty()) std::memcpy(bytes.Data(), it->second.data(), it->second.size());
  out = std::move(bytes);
  return FileReadStatus::kRead;
}

EntryKind MemoryFileSource::Kind(const std::string& path) {
  const std::string key = Normal(path);
  if (files_.count(key) != 0) return EntryKind::kRegularFile;
  if (key.empty() || key == "/") return EntryKind::kFolder;
  // The slash keeps a file "ab/x" from making "a" a folder. lower_bound finds the first key not
  // below "a/", and if keys with that prefix exist, this is the first of them, so one comparison
  // settles it.
  const std::string prefix = key + "/";
  const auto it = files_.lower_bound(prefix);
  if (it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0)
    return EntryKind::kFolder;
  return EntryKind::kMissing;
}

bool MemoryFileSource::List(const std::string& folder, std::vector<std::string>& names) {
  names.clear();
  if (Kind(folder) != EntryKind::kFolder) return false;
  const std::string key = Normal(folder);
  const std::string prefix = key.empty() || key == "/" ? key : key + "/";
  // Files "a/x" and "a/y" both yield "a", which the set keeps once. Its views point into the map's
  // keys, which do not change during the loop; the names are copied out at the end.
  std::set<std::string_view> found;
  for (auto it = files_.lower_bound(prefix);
       it != files_.end() && it->first.compare(0, prefix.size(), prefix) == 0; ++it) {
    const std::string_view rest = std::string_view(it->first).substr(prefix.size());
    const std::string_view name = rest.substr(0, rest.find('/'));
    // The working folder's empty prefix also matches absolute keys. The first part of "/x" is
    // empty, so such keys stay out of its listing.
    if (!name.empty()) found.insert(name);
  }
  names.assign(found.begin(), found.end());
  return true;
}

int MemoryFileSource::Reads(const std::string& path) const {
  const auto it = reads_.find(Normal(path));
  return it == reads_.end() ? 0 : it->second;
}

}  // namespace gyrovue
