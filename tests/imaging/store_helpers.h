// What the store tests share: loading as the model reader does, reading an image's pixels back
// through AccessRows, and a store with its protected operations in reach.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

class PlainStore : public imaging::PixmapStore {
 public:
  using PixmapStore::PixmapStore;
  using PixmapStore::SwapOut;
};

}  // namespace gyrovue::testing
