// PCX files: a 128-byte header, run-length coded lines of one or three planes, and for
// one-plane files an optional palette in the last 769 bytes.
#include <cstring>

#include "imaging/image_file.h"
#include "imaging/pixmap/pixmap_store.h"

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kHeaderBytes = 128;
constexpr std::uint64_t kPaletteTailBytes = 769;  // marker byte and 256 entries
constexpr int kPaletteMarker = 12;

struct PcxHeader {
  int manufacturer = 0;
  int version = 0;
  int encoding = 0;
  int bitsPerPixel = 0;
  int xmin = 0, ymin = 0, xmax = 0, ymax = 0;
  int planes = 0;
  int bytesPerLine = 0;
};

std::int16_t Int16At(const std::uint8_t* p) {
  return static_cast<std::int16_t>(p[0] | (p[1] << 8));
}

PcxHeader ParseHeader(const std::uint8_t (&bytes)[kHeaderBytes]) {
  PcxHeader h;
  h.manufacturer = bytes[0];
  h.version = static_cast<std::int8_t>(bytes[1]);
  h.encoding = bytes[2];
  h.bitsPerPixel = bytes[3];
  h.xmin = Int16At(bytes + 4);
  h.ymin = Int16At(bytes + 6);
  h.xmax = Int16At(bytes + 8);
  h.ymax = Int16At(bytes + 10);
  h.planes = bytes[65];
  h.bytesPerLine = Int16At(bytes + 66);
  return h;
}

// The run being decoded; a run may continue across the padding, planes and rows.
struct PendingRun {
  int count = 0;
  std::uint8_t value = 0;
};

// Reads the next run into *run; false when the file ends.
inline bool NextRun(ImageFile& file, const int (&colourMap)[kPaletteEntries], PendingRun* run) {
  const int b = file.ReadByte();
  if (b < 0) return false;
  int value = b, count = 1;
  if (b >= 192) {
    count = b & 63;
    value = file.ReadByte();
    if (value < 0) return false;
  }
  run->count = count;
  run->value = static_cast<std::uint8_t>(colourMap[value]);
  return true;
}

}  // namespace

int PixmapStore::ReadPCX(ImageFile& file, ImageRecord& record) {
  std::uint8_t bytes[kHeaderBytes];
  if (file.Read(bytes, kHeaderBytes) != kHeaderBytes) {
    lastMessage_ = "Error loading PCX header";
    return 0;
  }
  const PcxHeader header = ParseHeader(bytes);
  const int width = header.xmax - header.xmin + 1;
  const int height = header.ymax - header.ymin + 1;
  if (header.manufacturer != 10 || header.version < 5 || header.encoding != 1 ||
      header.bitsPerPixel != 8 || width < 1 || height < 1 || width > kMaxImageSide ||
      height > kMaxImageSide || header.bytesPerLine < width) {
    lastMessage_ = "Not 256-color PCX";
    return 0;
  }
  const int planes = header.planes == 3 ? 3 : 1;

  bool havePalette = false;
  if (planes == 1 && file.Length() >= kHeaderBytes + kPaletteTailBytes &&
      file.Seek(file.Length() - kPaletteTailBytes) && file.ReadByte() == kPaletteMarker) {
    ColorRGB palette[kPaletteEntries];
    if (file.Read(palette, sizeof palette) == sizeof palette) {
      std::memcpy(filePalette_, palette, sizeof palette);
      havePalette = true;
    }
  }
  BuildColourMap(havePalette ? filePalette_ : nullptr);
  if (havePalette) filePaletteValid_ = 1;

  const std::size_t rowBytes = static_cast<std::size_t>(width) * planes;
  const MemoryHandle handle = AllocateFilePixels(
      file, static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(height), rowBytes,
      kHeaderBytes);
  if (handle == 0) return 0;

  PendingRun run;
  for (int y = 0; y < height; ++y) {
    const std::size_t offset = static_cast<std::size_t>(y) * rowBytes;
    for (int plane = 0; plane < planes; ++plane) {
      std::size_t granted = rowBytes;
      std::uint8_t* row = memoryManager_.Access(handle, offset, &granted, nullptr);
      if (row == nullptr || granted < rowBytes) {
        if (row != nullptr) memoryManager_.EndAccess(handle, offset);
        memoryManager_.Free(handle);
        lastMessage_ = "Cannot Access Memory?";
        return 0;
      }
      // Planes come red, green, blue; pixels are stored blue, green, red.
      std::uint8_t* dest = row + (planes - 1 - plane);
      int stored = 0;
      while (stored < width) {
        if (run.count == 0 && !NextRun(file, colourMap_, &run)) {
          memoryManager_.EndAccess(handle, offset);
          memoryManager_.Free(handle);
          lastMessage_ = "Error loading picture";
          return 0;
        }
        const int n = run.count < width - stored ? run.count : width - stored;
        if (planes == 1) {
          std::memset(dest + stored, run.value, static_cast<std::size_t>(n));
        } else {
          for (int i = 0; i < n; ++i)
            dest[static_cast<std::size_t>(stored + i) * 3] = run.value;
        }
        stored += n;
        run.count -= n;
      }
      int counted = width;
      while (counted < header.bytesPerLine) {
        if (run.count == 0 && !NextRun(file, colourMap_, &run)) break;
        const int n =
            run.count < header.bytesPerLine - counted ? run.count : header.bytesPerLine - counted;
        counted += n;
        run.count -= n;
      }
      memoryManager_.EndAccess(handle, offset);
    }
  }
  record.handle = handle;
  record.width = width;
  record.height = height;
  return planes == 1 ? 1 : 2;
}

}  // namespace gyrovue::imaging
