#include "imaging/pcx_reader.h"
#include "platform/texts.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gyrovue::imaging {
namespace {

constexpr std::uint8_t kManufacturer = 10;
constexpr int kMinVersion = 5;
constexpr std::uint8_t kRunLength = 1;
constexpr std::uint8_t kPaletteMarker = 12;
// A byte with both top bits set counts the run its next byte makes.
constexpr std::uint8_t kRunFlag = 192;

int Int16Of(const std::uint8_t (&field)[2]) {
  return static_cast<std::int16_t>(field[0] | (field[1] << 8));
}

int SignedOf(std::uint8_t byte) {
  return byte < 128 ? byte : byte - 256;
}

PcxError CheckHeader(const PcxFileHeader& header, const PcxLayout& layout) {
  if (header.manufacturer != kManufacturer) return PcxError::kNotPcx;
  if (SignedOf(header.version) < kMinVersion) return PcxError::kOldVersion;
  if (header.encoding != kRunLength) return PcxError::kNotRunLength;
  if (header.bitsPerPixel != 8) return PcxError::kNot8Bits;
  if (layout.width < 1 || layout.height < 1 || layout.width > kMaxImageSide ||
      layout.height > kMaxImageSide ||
      !FitsPixelBlock(layout.width, layout.height, layout.planes)) {
    return PcxError::kBadSize;
  }
  if (layout.bytesPerLine < layout.width) return PcxError::kShortLines;
  return PcxError::kNone;
}

// The palette of the last 769 bytes, when they are there and start with the marker.
bool FindPalette(std::span<const std::uint8_t> bytes, Palette* palette) {
  if (bytes.size() < sizeof(PcxFileHeader) + sizeof(PcxPaletteTail)) return false;
  PcxPaletteTail tail{};
  std::memcpy(&tail, bytes.data() + bytes.size() - sizeof tail, sizeof tail);
  if (tail.marker != kPaletteMarker) return false;
  *palette = tail.palette;
  return true;
}

// The runs of the image data, each value already through the colour map. A run may continue
// across the padding of a line, into the next plane and the next row.
class RunDecoder {
 public:
  RunDecoder(std::span<const std::uint8_t> data, const ColourMap& colourMap)
      : data_(data), colourMap_(colourMap) {}

  // Makes sure a run is pending (it may count 0); false when the data ends first.
  bool Fill() {
    if (count_ > 0) return true;
    if (next_ >= data_.size()) return false;
    std::uint8_t value = data_[next_++];
    count_ = 1;
    if (value >= kRunFlag) {
      if (next_ >= data_.size()) return false;
      count_ = value & 63;
      value = data_[next_++];
    }
    value_ = colourMap_[value];
    return true;
  }

  // Up to `wanted` values of the pending run; they are gone from it.
  int Take(int wanted) {
    const int n = std::min(count_, wanted);
    count_ -= n;
    return n;
  }
  std::uint8_t Value() const { return value_; }

 private:
  std::span<const std::uint8_t> data_;
  const ColourMap& colourMap_;
  std::size_t next_ = 0;
  int count_ = 0;
  std::uint8_t value_ = 0;
};

// One plane line: `width` values into `dest`, one every `stride` bytes, then the padding up to
// the bytes per line, which is dropped. False when the data ends inside the visible part; an end
// inside the padding goes unremarked.
bool DecodeLine(RunDecoder& runs, std::uint8_t* dest, const PcxLayout& layout, int stride) {
  int stored = 0;
  while (stored < layout.width) {
    if (!runs.Fill()) return false;
    const int n = runs.Take(layout.width - stored);
    if (stride == 1) {
      std::memset(dest + stored, runs.Value(), static_cast<std::size_t>(n));
    } else {
      for (int i = 0; i < n; ++i)
        dest[static_cast<std::size_t>(stored + i) * static_cast<std::size_t>(stride)] =
            runs.Value();
    }
    stored += n;
  }
  for (int counted = layout.width; counted < layout.bytesPerLine;) {
    if (!runs.Fill()) break;
    counted += runs.Take(layout.bytesPerLine - counted);
  }
  return true;
}

}  // namespace

const char* MessageOf(PcxError error) {
  switch (error) {
    case PcxError::kNone:
      return "";
    case PcxError::kShortHeader:
      return texts::kPcxHeaderError;
    case PcxError::kNotPcx:
    case PcxError::kOldVersion:
    case PcxError::kNotRunLength:
    case PcxError::kNot8Bits:
    case PcxError::kBadSize:
    case PcxError::kShortLines:
      return texts::kNot256ColourPcx;
    case PcxError::kNoMemory:
      return texts::kNoManagerMemory;
    case PcxError::kNoAccess:
      return texts::kCannotAccessMemory;
    case PcxError::kTruncated:
      return texts::kPictureLoadError;
  }
  return "";
}

PcxFile ParsePcx(std::span<const std::uint8_t> bytes) {
  PcxFile file;
  PcxFileHeader header{};
  if (bytes.size() < sizeof header) {
    file.error = PcxError::kShortHeader;
    return file;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  file.layout.width = Int16Of(header.xmax) - Int16Of(header.xmin) + 1;
  file.layout.height = Int16Of(header.ymax) - Int16Of(header.ymin) + 1;
  file.layout.planes = header.planes == 3 ? 3 : 1;
  file.layout.bytesPerLine = Int16Of(header.bytesPerLine);
  file.error = CheckHeader(header, file.layout);
  if (file.error == PcxError::kNone && file.layout.planes == 1)
    file.hasPalette = FindPalette(bytes, &file.palette);
  return file;
}

PcxPixels DecodePcx(std::span<const std::uint8_t> bytes, const PcxLayout& layout,
                    const ColourMap& colourMap, PixelAllocator& allocator) {
  PcxPixels result;
  const std::size_t rowBytes =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.planes);
  ScopedBlock block = AllocatePixelBlock(
      allocator, static_cast<std::uint64_t>(rowBytes) * static_cast<std::uint64_t>(layout.height),
      rowBytes);
  if (!block) {
    result.error = PcxError::kNoMemory;
    return result;
  }
  RunDecoder runs(bytes.subspan(std::min(bytes.size(), sizeof(PcxFileHeader))), colourMap);
  for (int y = 0; y < layout.height; ++y) {
    const std::size_t offset = static_cast<std::size_t>(y) * rowBytes;
    for (int plane = 0; plane < layout.planes; ++plane) {
      const BlockAccess row(allocator.PixelMemory(), block.Get(), offset, rowBytes);
      if (row.Bytes() == nullptr || row.Length() < rowBytes) {
        result.error = PcxError::kNoAccess;
        return result;
      }
      // Planes come red, green, blue; pixels are stored blue, green, red.
      std::uint8_t* dest = row.Bytes() + (layout.planes - 1 - plane);
      if (!DecodeLine(runs, dest, layout, layout.planes)) {
        result.error = PcxError::kTruncated;
        return result;
      }
    }
  }
  result.pixels = std::move(block);
  return result;
}

}  // namespace gyrovue::imaging
