// A fresh folder under the system's temporary folder, removed with everything in it at the end,
// and the small file helpers used with it. Free of any test framework, so that the benchmarks can
// use it too; tests use TempDir (temp_dir.h), which reports failures to the test.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <system_error>

namespace gyrovue::test_support {

// Writes `bytes` exactly (no line-end translation), making the folders on the way; false when the
// file cannot be written.
inline bool WriteBytes(const std::string& path, const void* bytes, std::size_t size) {
  std::error_code ignored;
  const std::filesystem::path parent = std::filesystem::path(path).parent_path();
  if (!parent.empty()) std::filesystem::create_directories(parent, ignored);
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(static_cast<const char*>(bytes), static_cast<std::streamsize>(size));
  return static_cast<bool>(out);
}

// The whole file; empty when it cannot be read.
inline std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ScratchFolder {
 public:
  // `prefix` names the folder, so that one left behind by a crashed run says whose it was. The
  // path is empty when no folder could be made.
  explicit ScratchFolder(std::string_view prefix = "gyrovue-test") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    Remove(ignored);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& Path() const { return path_; }
  // The full path of `name` (which may hold folders) inside this one.
  std::string File(std::string_view name) const { return path_ + "/" + std::string(name); }

  // Removes the folder now; false (with the reason in `error`) when something is left.
  bool Remove(std::error_code& error) {
    error.clear();
    if (path_.empty()) return true;
    std::filesystem::remove_all(path_, error);
    if (!error) path_.clear();
    return !error;
  }

 private:
  std::string path_;
};

}  // namespace gyrovue::test_support
