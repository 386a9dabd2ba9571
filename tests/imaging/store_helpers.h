// What the store tests share: loading as the model reader does, reading an image's pixels back
// through AccessRows, and a store with its protected operations in reach.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "foundation/file_source.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue::testing {

// A load as the model reader asks for it: the kind decided by the name, shared.
inline imaging::ImageId Load(imaging::PixmapStore& store, const std::string& path,
                             const char* objectName = nullptr, const Vertex3D* corners = nullptr) {
  return store.LoadFile(path.c_str(), objectName, corners, imaging::ImageKind::kUnknown, false);
}

// Every stored byte of `id`, row after row, read in the pieces AccessRows grants; empty when the
// pixels cannot be had.
inline std::vector<std::uint8_t> StoredPixels(imaging::PixmapStore& store, imaging::ImageId id) {
  std::vector<std::uint8_t> out;
  const int height = store.Height(id);
  const imaging::ImageRecord* record = store.Record(id);
  int y = 0;
  while (y < height) {
    int rows = height - y;
    const std::uint8_t* p = store.AccessRows(id, &rows, 0, y, nullptr);
    if (p == nullptr || rows < 1) {
      store.EndAccess();
      return {};
    }
    out.insert(out.end(), p, p + static_cast<std::size_t>(rows) * record->rowBytes);
    store.EndAccess();
    y += rows;
  }
  return out;
}

class TestStore : public imaging::JpegPixmapStore {
 public:
  TestStore(std::uint32_t capacity, imaging::ListMemoryManager& memory,
            imaging::JpegStatusCallback callback = nullptr)
      : JpegPixmapStore(capacity, memory, std::move(callback)) {}
  TestStore(std::uint32_t capacity, imaging::ListMemoryManager& memory, FileSource& files,
            imaging::JpegStatusCallback callback = nullptr)
      : JpegPixmapStore(capacity, memory, files, std::move(callback)) {}
  using JpegPixmapStore::Compare;
  using JpegPixmapStore::SwapIn;
  using JpegPixmapStore::SwapOut;
};

// Files that claim any length without holding the bytes: a read whose limit the claim exceeds is
// refused as a file of that length on disk would be; everything else comes from `inner`.
class ClaimedLengths final : public FileSource {
 public:
  explicit ClaimedLengths(FileSource& inner) : inner_(inner) {}
  void Claim(const std::string& path, std::uint64_t length) { claims_[path] = length; }

  using FileSource::Read;
  FileReadStatus Read(const std::string& path, FileBytes& out, std::uint64_t maxBytes) override {
    const auto it = claims_.find(path);
    if (it != claims_.end() && it->second > maxBytes) {
      out = FileBytes{};
      return FileReadStatus::kTooLarge;
    }
    return inner_.Read(path, out, maxBytes);
  }
  EntryKind Kind(const std::string& path) override { return inner_.Kind(path); }
  bool List(const std::string& folder, std::vector<std::string>& names) override {
    return inner_.List(folder, names);
  }

 private:
  FileSource& inner_;
  std::map<std::string, std::uint64_t> claims_;
};

class PlainStore : public imaging::PixmapStore {
 public:
  using PixmapStore::PixmapStore;
  using PixmapStore::SwapOut;
};

}  // namespace gyrovue::testing
