// xPC files (BPC, HPC, TPC): width and height as signed 16-bit values, then the raw pixels; a BPC
// file may end with a palette.
#include <cstring>

#include "imaging/image_file.h"
#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kHeaderBytes = 4;

std::int16_t Int16At(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

}  // namespace

int PixmapStore::ReadXPC(ImageFile& file, ImageRecord& record, int bytesPerPixel) {
  std::uint8_t header[kHeaderBytes];
  if (file.Read(header, kHeaderBytes) != kHeaderBytes) {
    lastMessage_ = "Error loading xPC image header";
    return 0;
  }
  const int width = Int16At(header), height = Int16At(header + 2);
  if (width <= 0 || height <= 0) {
    lastMessage_ = "xPC: Header Error";
    return 0;
  }
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  const std::uint64_t pixelBytes = pixels * static_cast<std::uint64_t>(bytesPerPixel);
  // Refused before anything is allocated: a 4-byte file may claim a gigabyte.
  if (file.Length() < kHeaderBytes + pixelBytes) {
    lastMessage_ = "Error loading picture";
    return 0;
  }

  if (bytesPerPixel == 1) {
    if (file.Length() > kHeaderBytes + pixels) {
      // Bytes missing from a short palette are black, never colours of an earlier file.
      ColorRGB palette[kPaletteEntries] = {};
      if (file.Seek(kHeaderBytes + pixels)) file.Read(palette, sizeof palette);
      std::memcpy(filePalette_, palette, sizeof palette);
      BuildColourMap(filePalette_);
      filePaletteValid_ = 1;
    } else {
      BuildColourMap(nullptr);
      filePaletteValid_ = 0;
    }
  } else {
    filePaletteValid_ = 0;
  }

  const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
  const MemoryHandle handle = AllocateFilePixels(file, pixelBytes, rowBytes, kHeaderBytes);
  if (handle == 0) return 0;
  const bool mapIndices = bytesPerPixel == 1 && filePaletteValid_ &&
                          pixelFormat_ != kPixelFormat565 && pixelFormat_ != kPixelFormatBgr;
  std::uint8_t map[kPaletteEntries];
  for (int i = 0; i < kPaletteEntries; ++i)
    map[i] = static_cast<std::uint8_t>(colourMap_[i]);

  std::size_t copied = 0;
  const std::size_t total = static_cast<std::size_t>(pixelBytes);
  while (copied < total) {
    std::size_t granted = total - copied;
    std::uint8_t* p = memoryManager_.Access(handle, copied, &granted, nullptr);
    if (p == nullptr) {
      memoryManager_.Free(handle);
      lastMessage_ = "Cannot Access Memory?";
      return 0;
    }
    if (file.Read(p, granted) != granted) {
      memoryManager_.EndAccess(handle, copied);
      memoryManager_.Free(handle);
      lastMessage_ = "Error loading picture";
      return 0;
    }
    if (mapIndices) {
      for (std::size_t i = 0; i < granted; ++i)
        p[i] = map[p[i]];
    }
    memoryManager_.EndAccess(handle, copied);
    copied += granted;
  }
  record.handle = handle;
  record.width = width;
  record.height = height;
  return 1;
}

}  // namespace gyrovue::imaging
