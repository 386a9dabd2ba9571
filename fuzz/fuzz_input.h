// The readers take files by name: each input is written to an in-memory file, which /proc names.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue::fuzz {

inline const std::string& InputPath(const std::uint8_t* data, std::size_t size) {
  static const int fd = memfd_create("fuzz-input", 0);
  static const std::string path = "/proc/self/fd/" + std::to_string(fd);
  if (ftruncate(fd, 0) == 0) {
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
      if (n <= 0) break;
      done += static_cast<std::size_t>(n);
    }
  }
  return path;
}

// Loads the input as `kind` into a store of each pixel format and reads every row back.
inline void LoadEverywhere(const std::uint8_t* data, std::size_t size, int kind) {
  const std::string& path = InputPath(data, size);
  static constexpr ColorRGB kPalette[256] = {};
  for (int format = imaging::kPixelFormatIndexed; format <= imaging::kPixelFormatBgr; ++format) {
    imaging::FlatMemoryManager memory(900, std::uint64_t{64} << 20);
    imaging::JpegPixmapStore store(4, memory, nullptr);
    store.SetPixelFormat(format);
    store.SetPalette(kPalette, 0, 0);
    const imaging::ImageId id = store.LoadFile(path.c_str(), nullptr, nullptr, kind, 1);
    const int height = store.Height(id);
    for (int y = 0; y < height;) {
      int rows = height - y;
      const std::uint8_t* p = store.AccessRows(id, &rows, 0, y, nullptr);
      if (p == nullptr || rows < 1) break;
      volatile std::uint8_t sink =
          p[static_cast<std::size_t>(rows) * store.Record(id)->rowBytes - 1];
      (void)sink;
      y += rows;
    }
    store.EndAccess();
  }
}

}  // namespace gyrovue::fuzz
