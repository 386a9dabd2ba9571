// Texture files judged for the scene checker the way the viewer's texture stores take them: the
// kind by the name's extension, then the whole file read (a JPEG decoded) by a store of its own
// that is gone again before the next one, so no pixels are kept. Each file is judged once however
// many walls and models name it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "foundation/file_source.h"
#include "imaging/list_memory_manager.h"

namespace gyrovue::app {

struct TextureVerdict {
  bool knownKind = false;  // an extension the stores load
  bool loaded = false;
  // Why the store refused it, in its own words.
  std::string storeMessage;
  int width = 0;
  int height = 0;

  // Bytes of its pixels in the viewer's 16-bit frame format.
  std::uint64_t PixelBytes() const {
    return std::uint64_t{2} * static_cast<std::uint64_t>(width) *
           static_cast<std::uint64_t>(height);
  }
};

class TextureChecker {
 public:
  // Texture files are read from `files`, which must outlive the checker.
  explicit TextureChecker(FileSource& files);
  ~TextureChecker();
  TextureChecker(const TextureChecker&) = delete;
  TextureChecker& operator=(const TextureChecker&) = delete;

  // The verdict on the file at `path` (the name as it resolved), judged the first time.
  const TextureVerdict& Judge(const std::string& path);

 private:
  TextureVerdict Examine(const std::string& path);

  FileSource& files_;
  std::unique_ptr<imaging::ListMemoryManager> memory_;
  std::map<std::string, TextureVerdict> verdicts_;
};

}  // namespace gyrovue::app
