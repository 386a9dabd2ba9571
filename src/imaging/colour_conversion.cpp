#include "imaging/colour_conversion.h"

#include <cstdlib>
#include <cstring>

#include "imaging/pixmap/pixmap_store.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gyrovue::imaging {
namespace {

void PackRow565Scalar(const std::uint8_t* in, std::uint8_t* out, std::size_t count, int red,
                      int blue) {
  for (std::size_t x = 0; x < count; ++x, in += 3, out += 2) {
    const std::uint16_t v = Pack565(in[red], in[1], in[blue]);
    out[0] = static_cast<std::uint8_t>(v);
    out[1] = static_cast<std::uint8_t>(v >> 8);
  }
}

#if defined(__x86_64__)
// Shuffle indices that put channel byte `offset` of pixels 0 to 3 (from a load at byte 0) or 4
// to 7 (from a load at byte 8) into the low or high byte of eight 16-bit lanes; -128 gives 0.
struct alignas(16) ShuffleMask {
  char index[16];
};

constexpr ShuffleMask MakeMask(int offset, bool highByte, bool secondHalf) {
  ShuffleMask m{};
  for (int lane = 0; lane < 8; ++lane) {
    const bool mine = (lane >= 4) == secondHalf;
    const int source = secondHalf ? 4 + 3 * (lane - 4) + offset : 3 * lane + offset;
    m.index[2 * lane + (highByte ? 1 : 0)] = mine ? static_cast<char>(source) : -128;
    m.index[2 * lane + (highByte ? 0 : 1)] = -128;
  }
  return m;
}

struct PackMasks {
  ShuffleMask redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

constexpr PackMasks MakeMasks(int red, int blue) {
  return PackMasks{MakeMask(red, true, false),   MakeMask(red, true, true),
                   MakeMask(1, false, false),    MakeMask(1, false, true),
                   MakeMask(blue, false, false), MakeMask(blue, false, true)};
}

constexpr PackMasks kRgbMasks = MakeMasks(0, 2);
constexpr PackMasks kBgrMasks = MakeMasks(2, 0);

// Eight pixels at a time: their 24 bytes are read as two overlapping 16-byte loads.
__attribute__((target("ssse3"))) void PackRow565Ssse3(const std::uint8_t* in, std::uint8_t* out,
                                                      std::size_t count, const PackMasks& m,
                                                      int red, int blue) {
  auto mask = [](const ShuffleMask& s) {
    return _mm_load_si128(reinterpret_cast<const __m128i*>(s.index));
  };
  const __m128i redLo = mask(m.redLo), redHi = mask(m.redHi);
  const __m128i greenLo = mask(m.greenLo), greenHi = mask(m.greenHi);
  const __m128i blueLo = mask(m.blueLo), blueHi = mask(m.blueHi);
  const __m128i redBits = _mm_set1_epi16(static_cast<short>(0xF800));
  const __m128i greenBits = _mm_set1_epi16(0x00FC);
  std::size_t x = 0;
  for (; x + 8 <= count; x += 8, in += 24, out += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(lo, redLo), _mm_shuffle_epi8(hi, redHi));
    const __m128i g = _mm_or_si128(_mm_shuffle_epi8(lo, greenLo), _mm_shuffle_epi8(hi, greenHi));
    const __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, blueLo), _mm_shuffle_epi8(hi, blueHi));
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(r, redBits), _mm_slli_epi16(_mm_and_si128(g, greenBits), 3)),
        _mm_srli_epi16(b, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  }
  PackRow565Scalar(in, out, count - x, red, blue);
}
#endif

}  // namespace

void PackRow565(const std::uint8_t* in, std::uint8_t* out, std::size_t count, ChannelOrder order) {
  const int red = order == ChannelOrder::kRgb ? 0 : 2;
  const int blue = 2 - red;
#if defined(__x86_64__)
  static const bool ssse3 = __builtin_cpu_supports("ssse3");
  if (ssse3) {
    PackRow565Ssse3(in, out, count, order == ChannelOrder::kRgb ? kRgbMasks : kBgrMasks, red, blue);
    return;
  }
#endif
  PackRow565Scalar(in, out, count, red, blue);
}

int RowConverter::SourceBytes() const {
  switch (conversion) {
    case RowConversion::kIndexTo565:
    case RowConversion::kIndexToBgr:
      return 1;
    case RowConversion::k565ToBgr:
    case RowConversion::k565ToGrey:
      return 2;
    case RowConversion::kBgrTo565:
    case RowConversion::kBgrToGrey:
      return 3;
  }
  return 1;
}

int RowConverter::TargetBytes() const {
  switch (conversion) {
    case RowConversion::kIndexTo565:
    case RowConversion::kBgrTo565:
      return 2;
    case RowConversion::kIndexToBgr:
    case RowConversion::k565ToBgr:
      return 3;
    case RowConversion::k565ToGrey:
    case RowConversion::kBgrToGrey:
      return 1;
  }
  return 1;
}

void RowConverter::Prepare() {
  if (conversion == RowConversion::kIndexTo565 && palette != nullptr) {
    for (int i = 0; i < 256; ++i) {
      table565_[i] = Pack565(palette[i].red, palette[i].green, palette[i].blue);
    }
  }
}

void RowConverter::Convert(const std::uint8_t* s, std::uint8_t* t, std::size_t count) const {
  switch (conversion) {
    case RowConversion::kIndexTo565:
      for (std::size_t i = 0; i < count; ++i) {
        const std::uint16_t v = table565_[s[i]];
        t[2 * i] = static_cast<std::uint8_t>(v);
        t[2 * i + 1] = static_cast<std::uint8_t>(v >> 8);
      }
      break;
    case RowConversion::kIndexToBgr:
      for (std::size_t i = 0; i < count; ++i) {
        const ColorRGB& c = palette[s[i]];
        t[3 * i] = c.blue;
        t[3 * i + 1] = c.green;
        t[3 * i + 2] = c.red;
      }
      break;
    case RowConversion::k565ToBgr:
      for (std::size_t i = 0; i < count; ++i) {
        const ColorRGB c = Expand565(s[2 * i], s[2 * i + 1]);
        t[3 * i] = c.blue;
        t[3 * i + 1] = c.green;
        t[3 * i + 2] = c.red;
      }
      break;
    case RowConversion::kBgrTo565:
      PackRow565(s, t, count, ChannelOrder::kBgr);
      break;
    case RowConversion::k565ToGrey:
      for (std::size_t i = 0; i < count; ++i) {
        const int lo = s[2 * i], hi = s[2 * i + 1];
        const int sum = ((hi & 7) << 5) + ((lo & 0xE0) >> 3) + (lo & 0x1F) * 8 + (hi & 0xF8);
        t[i] = GreyIndex(sum / 3, greyBase, greyCount);
      }
      break;
    case RowConversion::kBgrToGrey:
      for (std::size_t i = 0; i < count; ++i) {
        const int v = (s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3;
        t[i] = GreyIndex(v, greyBase, greyCount);
      }
      break;
  }
}

void PixmapStore::BuildColourMap(const ColorRGB* palette) {
  if (targetPalette_ != nullptr && palette != nullptr && pixelFormat_ != kPixelFormat565 &&
      pixelFormat_ != kPixelFormatBgr) {
    for (int i = 0; i < kPaletteEntries; ++i) {
      int best = 768, bestIndex = 0;
      for (int j = 0; j < kPaletteEntries && best != 0; ++j) {
        const int d = std::abs(targetPalette_[j].red - palette[i].red) +
                      std::abs(targetPalette_[j].green - palette[i].green) +
                      std::abs(targetPalette_[j].blue - palette[i].blue);
        if (d < best) {
          best = d;
          bestIndex = j;
        }
      }
      colourMap_[i] = bestIndex;
    }
    return;
  }
  for (int i = 0; i < kPaletteEntries; ++i)
    colourMap_[i] = i;
}

int PixmapStore::ConvertToFormat(ImageRecord& record, int kind) {
  if (pixelFormat_ == 0 || kind == kKindJpeg) return 1;
  RowConverter converter;
  bool indexSource = false, greyTarget = false;
  switch (kind) {
    case kKindPcx:
    case kKindBpc:
      if (pixelFormat_ == kPixelFormatIndexed) return 1;
      converter.conversion =
          pixelFormat_ == kPixelFormat565 ? RowConversion::kIndexTo565 : RowConversion::kIndexToBgr;
      indexSource = true;
      break;
    case kKindHpc:
      if (pixelFormat_ == kPixelFormat565) return 1;
      greyTarget = pixelFormat_ == kPixelFormatIndexed;
      converter.conversion = greyTarget ? RowConversion::k565ToGrey : RowConversion::k565ToBgr;
      break;
    case kKindTpc:
    case kKindPcx24:
      if (pixelFormat_ == kPixelFormatBgr) return 1;
      greyTarget = pixelFormat_ == kPixelFormatIndexed;
      converter.conversion = greyTarget ? RowConversion::kBgrToGrey : RowConversion::kBgrTo565;
      break;
    default:
      return 1;
  }
  const char* failure = nullptr;
  if (indexSource) {
    converter.palette = filePaletteValid_ ? filePalette_ : targetPalette_;
    if (converter.palette == nullptr) failure = "No Palette to extend pseudo-color image";
  }
  if (greyTarget) {
    if (targetPalette_ == nullptr) failure = "No Palette to generate pseudo-color image";
    converter.greyBase = greyBase_;
    converter.greyCount = greyCount_;
  }
  MemoryHandle converted = 0;
  if (failure == nullptr) {
    converter.Prepare();
    converted = ConvertRows(record.handle, record.width, record.height, converter.SourceBytes(),
                            converter.TargetBytes(), converter);
  } else {
    lastMessage_ = failure;
  }
  memoryManager_.Free(record.handle);
  record.handle = converted;
  if (converted == 0) return 0;
  record.bytesPerPixel = converter.TargetBytes();
  return 1;
}

MemoryHandle PixmapStore::ConvertRows(MemoryHandle source, int width, int height, int sourceBytes,
                                      int targetBytes, const RowConverter& converter) {
  if (width <= 0 || height <= 0) {
    lastMessage_ = "Cannot access image for conv.";
    return 0;
  }
  const std::uint64_t w = static_cast<std::uint64_t>(width);
  const std::uint64_t h = static_cast<std::uint64_t>(height);
  const MemoryHandle target = AllocatePixels(w * h * targetBytes, w * targetBytes);
  if (target == 0) {
    lastMessage_ = "No memory for converted image";
    return 0;
  }
  const std::size_t sourceRow = static_cast<std::size_t>(w * sourceBytes);
  const std::size_t targetRow = static_cast<std::size_t>(w * targetBytes);
  std::size_t r = 0;
  while (r < h) {
    std::size_t sourceLength = (h - r) * sourceRow;
    std::size_t targetLength = (h - r) * targetRow;
    const std::uint8_t* s = memoryManager_.Access(source, r * sourceRow, &sourceLength, nullptr);
    std::uint8_t* t =
        s ? memoryManager_.Access(target, r * targetRow, &targetLength, nullptr) : nullptr;
    // Whole rows only: a grant below one row would never advance.
    const std::size_t rows = t ? std::min(sourceLength / sourceRow, targetLength / targetRow) : 0;
    if (rows > 0) converter.Convert(s, t, rows * static_cast<std::size_t>(w));
    if (t) memoryManager_.EndAccess(target, r * targetRow);
    if (s) memoryManager_.EndAccess(source, r * sourceRow);
    if (rows == 0) {
      lastMessage_ = "Cannot access image for conv.";
      memoryManager_.Free(target);
      return 0;
    }
    r += rows;
  }
  return target;
}

}  // namespace gyrovue::imaging
