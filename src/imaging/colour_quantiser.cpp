#include "imaging/colour_quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "imaging/texel_transparency.h"

namespace gyrovue::imaging {
namespace {

// The histogram keeps 5 bits a channel; each bin also sums its pixels' exact colours, so the
// palette entries are true means, not bin centres.
constexpr int kBinBits = 5;
constexpr int kSide = 1 << kBinBits;
constexpr int kBins = kSide * kSide * kSide;
constexpr int kRefineRounds = 4;
// Dithering moves each channel by up to half the spacing of the palette's entries, within these.
constexpr int kLeastSpread = 4;
constexpr int kMostSpread = 96;
constexpr int kCacheSlots = 1 << 16;

// Sums of one set of pixels: enough for their mean and their squared error around it.
struct Moments {
  std::uint64_t count = 0;
  std::uint64_t sum[3] = {};
  std::uint64_t squares = 0;  // red² + green² + blue², summed

  void Add(const Moments& other) {
    count += other.count;
    for (int c = 0; c < 3; ++c)
      sum[c] += other.sum[c];
    squares += other.squares;
  }
  void Add(ColorRGB p) {
    ++count;
    const std::uint64_t channel[3] = {p.red, p.green, p.blue};
    for (int c = 0; c < 3; ++c) {
      sum[c] += channel[c];
      squares += channel[c] * channel[c];
    }
  }
  double SquaredError() const {
    if (count == 0) return 0;
    double meanSquares = 0;
    for (const std::uint64_t s : sum)
      meanSquares += static_cast<double>(s) * static_cast<double>(s);
    return static_cast<double>(squares) - meanSquares / static_cast<double>(count);
  }
  ColorRGB Mean() const {
    std::uint8_t m[3] = {};
    for (int c = 0; c < 3; ++c)
      m[c] = count == 0 ? 0 : static_cast<std::uint8_t>((sum[c] + count / 2) / count);
    return ColorRGB{m[0], m[1], m[2]};
  }
};

int BinIndex(int r, int g, int b) {
  return (r << (2 * kBinBits)) | (g << kBinBits) | b;
}

int BinOf(ColorRGB p) {
  constexpr int kShift = 8 - kBinBits;
  return BinIndex(p.red >> kShift, p.green >> kShift, p.blue >> kShift);
}

// A box of bins, inclusive on every axis (0 red, 1 green, 2 blue).
struct Box {
  int lo[3] = {0, 0, 0};
  int hi[3] = {kSide - 1, kSide - 1, kSide - 1};
  Moments moments;
  bool splittable = true;
};

class Histogram {
 public:
  bool Build(const PixelBuffer& rgb, bool keepZeroApart) {
    bins_ = TryMakeUniqueArray<Moments>(kBins);
    if (bins_ == nullptr) return false;
    for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
      const ColorRGB p = rgb.Rgb(i);
      if (!(keepZeroApart && PacksToZero(p))) bins_[static_cast<std::size_t>(BinOf(p))].Add(p);
    }
    return true;
  }
  const Moments& At(int r, int g, int b) const {
    return bins_[static_cast<std::size_t>(BinIndex(r, g, b))];
  }
  const Moments& At(int index) const { return bins_[static_cast<std::size_t>(index)]; }

  // Calls visit(position along `axis`, bin) for every bin of `box`.
  template <class Visit>
  void ForEachBin(const Box& box, int axis, Visit visit) const {
    int at[3];
    for (at[0] = box.lo[0]; at[0] <= box.hi[0]; ++at[0])
      for (at[1] = box.lo[1]; at[1] <= box.hi[1]; ++at[1])
        for (at[2] = box.lo[2]; at[2] <= box.hi[2]; ++at[2])
          visit(at[axis], At(at[0], at[1], at[2]));
  }

 private:
  std::unique_ptr<Moments[]> bins_;
};

// Shrinks `box` to the bins that hold pixels and sums them; false when it holds none.
bool Fit(const Histogram& histogram, Box& box) {
  int lo[3] = {kSide, kSide, kSide}, hi[3] = {-1, -1, -1};
  Moments total;
  int at[3];
  for (at[0] = box.lo[0]; at[0] <= box.hi[0]; ++at[0])
    for (at[1] = box.lo[1]; at[1] <= box.hi[1]; ++at[1])
      for (at[2] = box.lo[2]; at[2] <= box.hi[2]; ++at[2]) {
        const Moments& bin = histogram.At(at[0], at[1], at[2]);
        if (bin.count == 0) continue;
        total.Add(bin);
        for (int c = 0; c < 3; ++c) {
          lo[c] = std::min(lo[c], at[c]);
          hi[c] = std::max(hi[c], at[c]);
        }
      }
  if (total.count == 0) return false;
  std::copy(lo, lo + 3, box.lo);
  std::copy(hi, hi + 3, box.hi);
  box.moments = total;
  box.splittable = lo[0] != hi[0] || lo[1] != hi[1] || lo[2] != hi[2];
  return true;
}

struct Cut {
  int axis = -1;
  int last = 0;  // the last position along `axis` that stays in the first half
  double error = 0;
};

// The cut along `axis` that leaves the least squared error in the two halves together.
Cut BestCutAlong(const Histogram& histogram, const Box& box, int axis) {
  Moments slices[kSide];
  histogram.ForEachBin(box, axis, [&](int at, const Moments& bin) { slices[at].Add(bin); });
  Cut best;
  Moments below;
  for (int at = box.lo[axis]; at < box.hi[axis]; ++at) {
    below.Add(slices[at]);
    Moments above = box.moments;
    above.count -= below.count;
    for (int c = 0; c < 3; ++c)
      above.sum[c] -= below.sum[c];
    above.squares -= below.squares;
    if (below.count == 0 || above.count == 0) continue;
    const double error = below.SquaredError() + above.SquaredError();
    if (best.axis < 0 || error < best.error) best = Cut{axis, at, error};
  }
  return best;
}

// Splits `box` in two at its best cut; false when no cut leaves pixels on both sides.
bool Split(const Histogram& histogram, Box& box, Box& second) {
  Cut best;
  for (int axis = 0; axis < 3; ++axis) {
    const Cut cut = BestCutAlong(histogram, box, axis);
    if (cut.axis >= 0 && (best.axis < 0 || cut.error < best.error)) best = cut;
  }
  if (best.axis < 0) return false;
  second = box;
  box.hi[best.axis] = best.last;
  second.lo[best.axis] = best.last + 1;
  return Fit(histogram, box) && Fit(histogram, second);
}

// Median cut: the box with the most squared error is split until there are `wanted` boxes or
// none can be split. Answers the boxes made.
int CutBoxes(const Histogram& histogram, int wanted, Box* boxes) {
  if (!Fit(histogram, boxes[0])) return 0;
  int count = 1;
  while (count < wanted) {
    int worst = -1;
    for (int i = 0; i < count; ++i) {
      if (boxes[i].splittable &&
          (worst < 0 || boxes[i].moments.SquaredError() > boxes[worst].moments.SquaredError())) {
        worst = i;
      }
    }
    if (worst < 0) break;
    if (!Split(histogram, boxes[worst], boxes[count])) {
      boxes[worst].splittable = false;
      continue;
    }
    ++count;
  }
  return count;
}

int SquaredDistance(ColorRGB a, ColorRGB b) {
  const int dr = a.red - b.red, dg = a.green - b.green, db = a.blue - b.blue;
  return dr * dr + dg * dg + db * db;
}

// The entries [first, end) of the palette; the lowest index among equally near ones.
struct PaletteRange {
  const Palette& palette;
  int first;
  int end;

  int Nearest(ColorRGB c) const {
    int best = first, bestDistance = SquaredDistance(c, palette[static_cast<std::size_t>(first)]);
    for (int i = first + 1; i < end && bestDistance > 0; ++i) {
      const int d = SquaredDistance(c, palette[static_cast<std::size_t>(i)]);
      if (d < bestDistance) {
        best = i;
        bestDistance = d;
      }
    }
    return best;
  }
};

// Lloyd's rounds over the histogram: every bin's pixels go to their nearest entry, and each entry
// moves to the mean of what it got. An entry that got nothing stays where it is.
void Refine(const Histogram& histogram, Palette& palette, int first, int end) {
  for (int round = 0; round < kRefineRounds; ++round) {
    Moments gathered[kPaletteEntries];
    const PaletteRange range{palette, first, end};
    for (int bin = 0; bin < kBins; ++bin) {
      const Moments& m = histogram.At(bin);
      if (m.count != 0) gathered[range.Nearest(m.Mean())].Add(m);
    }
    for (int i = first; i < end; ++i) {
      if (gathered[i].count != 0) palette[static_cast<std::size_t>(i)] = gathered[i].Mean();
    }
  }
}

// Remembers the nearest entry of recently seen colours: pictures repeat colours a great deal.
class NearestCache {
 public:
  bool Allocate() {
    slots_ = TryMakeUniqueArray<Slot>(kCacheSlots);
    return slots_ != nullptr;
  }
  int Nearest(const PaletteRange& range, ColorRGB c) {
    const std::uint32_t key = (std::uint32_t{c.red} << 16) | (std::uint32_t{c.green} << 8) | c.blue;
    Slot& slot = slots_[(key * 2654435761u) >> 16];
    if (slot.key != key + 1) slot = Slot{key + 1, range.Nearest(c)};
    return slot.index;
  }

 private:
  struct Slot {
    std::uint32_t key;  // the colour + 1; 0 for an empty slot
    int index;
  };
  std::unique_ptr<Slot[]> slots_;
};

constexpr std::uint8_t kBayer8[8][8] = {
    {0, 32, 8, 40, 2, 34, 10, 42},  {48, 16, 56, 24, 50, 18, 58, 26},
    {12, 44, 4, 36, 14, 46, 6, 38}, {60, 28, 52, 20, 62, 30, 54, 22},
    {3, 35, 11, 43, 1, 33, 9, 41},  {51, 19, 59, 27, 49, 17, 57, 25},
    {15, 47, 7, 39, 13, 45, 5, 37}, {63, 31, 55, 23, 61, 29, 53, 21},
};

std::uint8_t Nudge(int channel, int offset) {
  return static_cast<std::uint8_t>(std::clamp(channel + offset, 0, 255));
}

ColorRGB Dithered(ColorRGB c, int x, int y, int spread) {
  const int offset = (2 * kBayer8[y & 7][x & 7] - 63) * spread / 128;
  return ColorRGB{Nudge(c.red, offset), Nudge(c.green, offset), Nudge(c.blue, offset)};
}

// How far apart the entries lie: the mean distance from each to its nearest neighbour. A
// pattern of that amplitude lets neighbouring pixels take neighbouring entries, so that
// together they show the colour between.
int DitherSpread(const PaletteRange& range) {
  double sum = 0;
  int counted = 0;
  for (int i = range.first; i < range.end; ++i) {
    int nearest = -1;
    for (int j = range.first; j < range.end; ++j) {
      const int d = SquaredDistance(range.palette[static_cast<std::size_t>(i)],
                                    range.palette[static_cast<std::size_t>(j)]);
      if (j != i && (nearest < 0 || d < nearest)) nearest = d;
    }
    if (nearest >= 0) {
      sum += std::sqrt(static_cast<double>(nearest));
      ++counted;
    }
  }
  const int mean = counted == 0 ? 0 : static_cast<int>(sum / counted);
  return std::clamp(mean, kLeastSpread, kMostSpread);
}

bool MapPixels(const PixelBuffer& rgb, const QuantiseOptions& options, const PaletteRange& range,
               PixelBuffer& indices) {
  NearestCache cache;
  if (!cache.Allocate()) return false;
  const int spread = options.dither ? DitherSpread(range) : 0;
  for (int y = 0; y < rgb.Height(); ++y) {
    const std::size_t row = static_cast<std::size_t>(y) * static_cast<std::size_t>(rgb.Width());
    std::uint8_t* out = indices.Row(y);
    for (int x = 0; x < rgb.Width(); ++x) {
      const ColorRGB p = rgb.Rgb(row + static_cast<std::size_t>(x));
      if (options.keepZeroApart && PacksToZero(p)) {
        out[x] = 0;
        continue;
      }
      out[x] = static_cast<std::uint8_t>(
          cache.Nearest(range, options.dither ? Dithered(p, x, y, spread) : p));
    }
  }
  return true;
}

// Entries made by averaging may pack to 0 though none of their pixels does.
void KeepEntriesOpaque(IndexedImage& out, int first) {
  for (int i = first; i < out.colours; ++i) {
    ColorRGB& entry = out.palette[static_cast<std::size_t>(i)];
    entry = NearestOpaque(entry);
  }
}

QuantiseResult BuildPalette(const PixelBuffer& rgb, const QuantiseOptions& options,
                            IndexedImage& out) {
  Histogram histogram;
  if (!histogram.Build(rgb, options.keepZeroApart)) return QuantiseResult::kNoMemory;
  const int first = options.keepZeroApart ? 1 : 0;
  Box boxes[kPaletteEntries];
  const int made = CutBoxes(histogram, options.colours - first, boxes);
  out.palette = Palette{};
  for (int i = 0; i < made; ++i)
    out.palette[static_cast<std::size_t>(first) + static_cast<std::size_t>(i)] =
        boxes[i].moments.Mean();
  // A picture that is all see-through still needs one entry to look up.
  out.colours = first + std::max(made, 1);
  Refine(histogram, out.palette, first, first + made);
  if (options.keepZeroApart) KeepEntriesOpaque(out, first);
  return QuantiseResult::kIndexed;
}

bool UsableOptions(const PixelBuffer& rgb, const QuantiseOptions& options) {
  return rgb.BytesPerPixel() == 3 && options.colours >= 2 && options.colours <= kPaletteEntries;
}

// Open addressing over the colours seen so far; far more slots than entries, so it never fills.
class ColourIndex {
 public:
  static constexpr std::size_t kSlots = 1024;
  // The entry of `key` (a colour + 1), or -1 when it is not there; `slot` is where it is or goes.
  int Find(std::uint32_t key, std::size_t* slot) const {
    const std::uint32_t hash = key * 2654435761u;
    std::size_t at = hash % kSlots;
    while (keys_[at] != 0 && keys_[at] != key)
      at = (at + 1) % kSlots;
    *slot = at;
    return keys_[at] == key ? entries_[at] : -1;
  }
  void Put(std::size_t slot, std::uint32_t key, int entry) {
    keys_[slot] = key;
    entries_[slot] = entry;
  }

 private:
  std::uint32_t keys_[kSlots] = {};
  int entries_[kSlots] = {};
};

}  // namespace

QuantiseResult IndexExactColours(const PixelBuffer& rgb, const QuantiseOptions& options,
                                 IndexedImage& out) {
  if (!UsableOptions(rgb, options)) return QuantiseResult::kBadOptions;
  if (!out.indices.Allocate(rgb.Width(), rgb.Height(), 1)) return QuantiseResult::kNoMemory;
  out.palette = Palette{};
  out.colours = options.keepZeroApart ? 1 : 0;
  ColourIndex seen;
  for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
    const ColorRGB p = rgb.Rgb(i);
    if (options.keepZeroApart && PacksToZero(p)) {
      out.indices.Data()[i] = 0;
      continue;
    }
    const std::uint32_t key =
        ((std::uint32_t{p.red} << 16) | (std::uint32_t{p.green} << 8) | p.blue) + 1;
    std::size_t slot = 0;
    int entry = seen.Find(key, &slot);
    if (entry < 0) {
      if (out.colours == options.colours) return QuantiseResult::kTooManyColours;
      entry = out.colours++;
      seen.Put(slot, key, entry);
      out.palette[static_cast<std::size_t>(entry)] = p;
    }
    out.indices.Data()[i] = static_cast<std::uint8_t>(entry);
  }
  return QuantiseResult::kIndexed;
}

QuantiseResult Quantise(const PixelBuffer& rgb, const QuantiseOptions& options, IndexedImage& out) {
  const QuantiseResult exact = IndexExactColours(rgb, options, out);
  if (exact != QuantiseResult::kTooManyColours) return exact;
  const QuantiseResult built = BuildPalette(rgb, options, out);
  if (built != QuantiseResult::kIndexed) return built;
  const PaletteRange range{out.palette, options.keepZeroApart ? 1 : 0, out.colours};
  return MapPixels(rgb, options, range, out.indices) ? QuantiseResult::kIndexed
                                                     : QuantiseResult::kNoMemory;
}

}  // namespace gyrovue::imaging
