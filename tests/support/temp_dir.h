// The tests' temporary folder: a ScratchFolder whose failures (a folder that cannot be made, a
// file that cannot be written, a folder that cannot be removed) fail the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "scratch_folder.h"

namespace gyrovue::test_support {

class TempDir {
 public:
  explicit TempDir(std::string_view prefix = "gyrovue-test") : folder_(prefix) {
    EXPECT_FALSE(folder_.Path().empty()) << "cannot make a temporary folder for " << prefix;
  }
  // Something the test made and cannot be removed is left behind.
  ~TempDir() {
    std::error_code error;
    EXPECT_TRUE(folder_.Remove(error))
        << "cannot remove " << folder_.Path() << ": " << error.message();
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return folder_.Path(); }
  // The full path of `name` (which may hold folders) inside this one.
  std::string File(std::string_view name) const { return folder_.File(name); }

  // Writes the file `name` and answers its full path.
  std::string Write(std::string_view name, std::string_view bytes) const {
    return WriteChecked(name, bytes.data(), bytes.size());
  }
  std::string Write(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    return WriteChecked(name, bytes.data(), bytes.size());
  }

 private:
  std::string WriteChecked(std::string_view name, const void* bytes, std::size_t size) const {
    const std::string full = File(name);
    EXPECT_TRUE(WriteBytes(full, bytes, size)) << "cannot write " << full;
    return full;
  }

  ScratchFolder folder_;
};

}  // namespace gyrovue::test_support
