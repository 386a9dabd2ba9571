/*
 * Converts rows of pixels between palette indices, 5-6-5 values, three-byte colours and grey ramp
 * indices, and matches one palette to another. The fields of a RowConverter are set first, then
 * Prepare fills its lookup table, then Convert handles a run of pixels; SourceBytes and
 * TargetBytes give the step per pixel on each side. BGR input bound for 5-6-5 goes through
 * PackRow565, which picks a vector or scalar packer at run time. BuildColourMap works apart from
 * the converter: it searches once per palette entry, so translating a pixel later is a single
 * lookup.
 */
#include "imaging/colour_conversion.h"

#include <cstdlib>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gyrovue::imaging {
namespace {

// Sum of the absolute channel differences, from 0 for equal colours to 3 * 255 = 765.
int Distance(const ColorRGB& a, const ColorRGB& b) {
  return std::abs(a.red - b.red) + std::abs(a.green - b.green) + std::abs(a.blue - b.blue);
}

std::uint8_t NearestEntry(const ColorRGB* palette, const ColorRGB& colour) {
  // Above any distance, so that entry 0 is taken when all are equally far.
  int best = 768;
  int bestIndex = 0;
  // Distance 0 cannot be beaten, so an exact match ends the scan early.
  for (int j = 0; j < kPaletteEntries && best != 0; ++j) {
    const int d = Distance(palette[j], colour);
    if (d < best) {
      best = d;
      bestIndex = j;
    }
  }
  return static_cast<std::uint8_t>(bestIndex);
}

// `red` and `blue` are byte offsets within a pixel, 0 or 2; green is the middle byte in both
// orders.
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

constexpr char kZeroLane = static_cast<char>(-128);

// Each 16-bit lane is one pixel. In the second half the load starts at byte 8 while pixel 4 starts
// at byte 12, hence the 4 in `source`: lane 5 with offset 0 gives 4 + 3 = 7, which is input byte
// 15, the start of pixel 5. Lanes of the other half stay zero, so the two shuffled loads can be
// joined with OR.
constexpr ShuffleMask MakeMask(int offset, bool highByte, bool secondHalf) {
  ShuffleMask m{};
  for (int lane = 0; lane < 8; ++lane) {
    const bool mine = (lane >= 4) == secondHalf;
    const int source = secondHalf ? 4 + 3 * (lane - 4) + offset : 3 * lane + offset;
    m.index[2 * lane + (highByte ? 1 : 0)] = mine ? static_cast<char>(source) : kZeroLane;
    m.index[2 * lane + (highByte ? 0 : 1)] = kZeroLane;
  }
  return m;
}

struct PackMasks {
  ShuffleMask redLo, redHi, greenLo, greenHi, blueLo, blueHi;
};

// Red goes to the high byte because its top five bits then already sit in bits 11-15; green and
// blue go to the low byte and are shifted into place.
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
  // The loads cover bytes 0-15 and 8-23, so a round reads exactly its eight pixels and nothing
  // beyond the row.
  for (; x + 8 <= count; x += 8, in += 24, out += 16) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 8));
    const __m128i r = _mm_or_si128(_mm_shuffle_epi8(lo, redLo), _mm_shuffle_epi8(hi, redHi));
    const __m128i g = _mm_or_si128(_mm_shuffle_epi8(lo, greenLo), _mm_shuffle_epi8(hi, greenHi));
    const __m128i b = _mm_or_si128(_mm_shuffle_epi8(lo, blueLo), _mm_shuffle_epi8(hi, blueHi));
    // Blue needs no mask, since the shift drops its low three bits and its high byte is zero. Red
    // 0xFF, green 0x80, blue 0x10 give 0xF800 | 0x0400 | 0x0002 = 0xFC02.
    const __m128i packed = _mm_or_si128(
        _mm_or_si128(_mm_and_si128(r, redBits), _mm_slli_epi16(_mm_and_si128(g, greenBits), 3)),
        _mm_srli_epi16(b, 3));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), packed);
  }
  // The pointers have moved past the packed blocks, so this takes the remaining 0 to 7 pixels.
  PackRow565Scalar(in, out, count - x, red, blue);
}
#endif

}  // namespace

void PackRow565(const std::uint8_t* in, std::uint8_t* out, std::size_t count, ChannelOrder order) {
  const int red = order == ChannelOrder::kRgb ? 0 : 2;
  const int blue = 2 - red;
#if defined(__x86_64__)
  // The CPU is asked once and the answer kept; the SSSE3 instructions would fault on a processor
  // without them.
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

// The table is a snapshot: a palette changed afterwards needs another call, whereas kIndexToBgr
// reads the palette directly in Convert.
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
        // Green is rebuilt from its two pieces, three bits from each byte, and every channel is
        // scaled to 8 bits with zeros in the dropped low bits. White, 0xFFFF, thus sums to 224 +
        // 28 + 248 + 248 = 748 and yields intensity 249.
        const int sum = ((hi & 7) << 5) + ((lo & 0xE0) >> 3) + (lo & 0x1F) * 8 + (hi & 0xF8);
        t[i] = GreyIndex(sum / 3, greyBase, greyCount);
      }
      break;
    case RowConversion::kBgrToGrey:
      for (std::size_t i = 0; i < count; ++i) {
        // An unweighted mean, so the channel order does not matter; the sum is at most 765, which
        // keeps the result within 0 to 255.
        const int v = (s[3 * i] + s[3 * i + 1] + s[3 * i + 2]) / 3;
        t[i] = GreyIndex(v, greyBase, greyCount);
      }
      break;
  }
}

ColourMap IdentityColourMap() {
  ColourMap map{};
  for (int i = 0; i < kPaletteEntries; ++i)
    map[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
  return map;
}

// Several file colours may share one target entry, so the map cannot in general be reversed.
// Without both palettes there is nothing to match, and indices pass through unchanged.
ColourMap BuildColourMap(const ColorRGB* targetPalette, const Palette* filePalette,
                         PixelFormat format) {
  const bool keepsIndices = format == PixelFormat::kFileLayout || format == PixelFormat::kIndexed;
  if (targetPalette == nullptr || filePalette == nullptr || !keepsIndices)
    return IdentityColourMap();
  ColourMap map{};
  for (std::size_t i = 0; i < map.size(); ++i)
    map[i] = NearestEntry(targetPalette, (*filePalette)[i]);
  return map;
}

}  // namespace gyrovue::imaging
