// What the store tests share: reading an image's pixels back through AccessRows, and a store
// with its protected operations in reach.
#pragma once

#include <cstdint>
#include <vector>

#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue::testing {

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
