#include "render/depth_sorter.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

#include "foundation/allocation.h"
#include "render/frame_polygon_list.h"

namespace gyrovue::render {

namespace {

// Degenerate geometry can give NaN depths; a NaN key would break the ordering the sort relies on.
constexpr float kNonFiniteKey = 0;

// The key's bits mapped so that unsigned order is float order (negative floats reversed, -0
// already folded into +0), reversed again for largest first.
template <bool kLargestFirst>
std::uint32_t RadixDigits(const SortEntry& e) {
  std::uint32_t bits = 0;
  std::memcpy(&bits, &e.key, sizeof bits);
  bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
  return kLargestFirst ? ~bits : bits;
}

template <bool kLargestFirst>
bool Before(const SortEntry& a, const SortEntry& b) {
  return kLargestFirst ? a.key > b.key : a.key < b.key;
}

// Stable for short lists.
template <bool kLargestFirst>
void InsertionSort(SortEntry* entries, unsigned count) {
  for (unsigned i = 1; i < count; ++i) {
    const SortEntry e = entries[i];
    unsigned j = i;
    while (j > 0 && Before<kLargestFirst>(e, entries[j - 1])) {
      entries[j] = entries[j - 1];
      --j;
    }
    entries[j] = e;
  }
}

unsigned DigitOf(std::uint32_t digits, int pass) {
  return (digits >> (8 * pass)) & 0xFF;
}

// Least significant digit first, one byte of the mapped key per pass, through `scratch` of
// `count` entries; stable.
template <bool kLargestFirst>
void RadixSort(SortEntry* entries, SortEntry* scratch, unsigned count) {
  unsigned histogram[4][256] = {};
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t d = RadixDigits<kLargestFirst>(entries[i]);
    for (int pass = 0; pass < 4; ++pass)
      ++histogram[pass][DigitOf(d, pass)];
  }
  SortEntry* from = entries;
  SortEntry* to = scratch;
  for (int pass = 0; pass < 4; ++pass) {
    unsigned* bucket = histogram[pass];
    // A digit all keys share moves nothing.
    if (bucket[DigitOf(RadixDigits<kLargestFirst>(from[0]), pass)] == count) continue;
    unsigned offset = 0;
    for (int b = 0; b < 256; ++b) {
      const unsigned n = bucket[b];
      bucket[b] = offset;
      offset += n;
    }
    for (unsigned i = 0; i < count; ++i)
      to[bucket[DigitOf(RadixDigits<kLargestFirst>(from[i]), pass)]++] = from[i];
    std::swap(from, to);
  }
  if (from != entries) std::memcpy(entries, from, std::size_t{count} * sizeof(SortEntry));
}

template <bool kLargestFirst>
void SortEntries(SortEntry* entries, SortEntry* scratch, unsigned count) {
  if (count < kRadixSortFrom || scratch == nullptr)
    InsertionSort<kLargestFirst>(entries, count);
  else
    RadixSort<kLargestFirst>(entries, scratch, count);
}

// The visible mean: the depth of the polygon's part beyond the window plane at `near`.
inline float VisibleMeanOf(const FramePolygonList& list, const int* indices, unsigned n,
                           float near) {
  // Each edge that crosses the window plane contributes one sample at the plane; vertices in
  // front of it contribute nothing.
  const float z0 = list.Vertex(indices[0]).z;
  float previous = z0;
  float sum = 0;
  unsigned samples = 0;
  for (unsigned i = 1; i <= n; ++i) {
    const float z = i < n ? list.Vertex(indices[i]).z : z0;
    if (z < near) {
      if (previous >= near) {
        sum += near;
        ++samples;
      }
    } else {
      // A NaN depth lands here: it counts as beyond the plane.
      if (previous < near) {
        sum += near;
        ++samples;
      }
      sum += z;
      ++samples;
    }
    previous = z;
  }
  return samples > 0 ? sum / static_cast<float>(samples) : 0;
}

// The key of a polygon with n valid indices. Inline: it runs once for every polygon of a frame.
inline float KeyOf(SortMode mode, const FramePolygonList& list, const int* indices, unsigned n,
                   float near) {
  float key = 0;
  switch (mode) {
    case SortMode::FarthestVertex:
      key = list.Vertex(indices[0]).z;
      for (unsigned i = 1; i < n; ++i)
        key = std::max(key, list.Vertex(indices[i]).z);
      break;
    case SortMode::NearestVertex:
      key = list.Vertex(indices[0]).z;
      for (unsigned i = 1; i < n; ++i)
        key = std::min(key, list.Vertex(indices[i]).z);
      break;
    case SortMode::MeanDepth: {
      float sum = 0;
      for (unsigned i = 0; i < n; ++i)
        sum += list.Vertex(indices[i]).z;
      key = sum / static_cast<float>(n);
      break;
    }
    case SortMode::VisibleMean:
      key = VisibleMeanOf(list, indices, n, near);
      break;
    default:
      break;
  }
  if (std::isnan(key)) key = kNonFiniteKey;
  // -0 and +0 are equal keys and must sort as such.
  if (key == 0) key = 0;
  return key;
}

}  // namespace

bool DepthSorter::Begin(unsigned capacity, SortMode mode, bool cull, float near) {
  mode_ = mode;
  cull_ = cull;
  near_ = near;
  count_ = 0;
  if (capacity_ >= capacity && list_) return true;
  list_.reset();
  scratch_.reset();
  capacity_ = 0;
  list_.reset(TryNewArray<SortEntry>(capacity));
  if (!list_) return false;
  // Only the radix sort of larger lists needs the second buffer.
  if (capacity >= kRadixSortFrom) {
    scratch_.reset(TryNewArray<SortEntry>(capacity));
    if (!scratch_) {
      list_.reset();
      return false;
    }
  }
  capacity_ = capacity;
  return true;
}

bool DepthSorter::Add(const FramePolygonList& list, int polygon, const int* indices,
                      unsigned count) {
  // The row's length and its indices' validity in one pass.
  const auto used = list.VerticesUsed();
  unsigned n = 0;
  for (; n < count && indices[n] != 0; ++n) {
    if (indices[n] < 0 || static_cast<unsigned>(indices[n]) > used) return true;
  }
  if (n == 0) return true;

  Coverage coverage = Coverage::Partial;
  if (cull_) {
    coverage = list.ClassifyValidRow(indices, n);
    if (coverage == Coverage::Outside) return true;
  }
  if (count_ >= capacity_) return false;

  SortEntry& entry = list_[count_];
  entry.polygon = polygon;
  entry.key = KeyOf(mode_, list, indices, n, near_);
  entry.inside = coverage == Coverage::Inside;
  entry.vertices =
      n <= std::numeric_limits<std::uint16_t>::max() ? static_cast<std::uint16_t>(n) : 0;
  ++count_;
  return true;
}

std::span<const SortEntry> DepthSorter::Sort() {
  if (!list_) return {};
  switch (mode_) {
    case SortMode::FarthestVertex:
    case SortMode::MeanDepth:
    case SortMode::VisibleMean:
      SortByKey(true);
      break;
    case SortMode::NearestVertex:
      SortByKey(false);
      break;
    default:
      break;
  }
  return {list_.get(), count_};
}

std::span<const SortEntry> DepthSorter::SortFrame(const FramePolygonList& list, SortMode mode,
                                                  float near) {
  if (!Begin(list.PolygonCount(), mode, true, near)) return {};
  for (unsigned i = 0; i < list.PolygonCount(); ++i)
    Add(list, static_cast<int>(i), list.RowOf(i), list.RowLength());
  return Sort();
}

void DepthSorter::Release() {
  list_.reset();
  scratch_.reset();
  capacity_ = 0;
  count_ = 0;
}

void DepthSorter::SortByKey(bool largestFirst) {
  // Keys are never NaN here, so both orders are strict weak orders. Both sorts are stable: equal
  // keys keep the order of insertion, which SortFrame makes the polygon order.
  if (largestFirst)
    SortEntries<true>(list_.get(), scratch_.get(), count_);
  else
    SortEntries<false>(list_.get(), scratch_.get(), count_);
}

}  // namespace gyrovue::render
