// Painter's order: polygons wholly outside the view are dropped, the rest are keyed by depth and
// drawn farthest first. Equal keys keep polygon order, so the same view always gives the same
// frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "foundation/allocation.h"
#include "render/camera3d.h"

namespace gyrovue::render {

namespace {

// Degenerate geometry can give NaN depths; a NaN key would break the ordering the sort relies on.
constexpr float kNonFiniteKey = 0;

}  // namespace

void Camera3D::RenderPolygons(int sortMode) {
  if (!BeginSort(PolygonCount, sortMode, 1)) return;
  for (unsigned i = 0; i < PolygonCount; ++i) {
    AddSortEntry(static_cast<int>(i), RowOf(i), RowLength);
  }
  unsigned count = 0;
  SortEntry* entries = SortEntries(count);
  if (entries == nullptr) return;
  for (unsigned i = 0; i < count; ++i) {
    const unsigned polygon = static_cast<unsigned>(entries[i].polygon);
    DrawPolygon(RowOf(polygon), RecordOf(polygon), entries[i].inside);
  }
}

int Camera3D::BeginSort(unsigned capacity, int mode, int cull) {
  SortMode = mode;
  Cull = cull;
  SortCount = 0;
  if (SortCapacity < capacity || !SortList) {
    SortList.reset();
    SortScratch.reset();
    SortCapacity = 0;
    SortList.reset(TryNewArray<SortEntry>(capacity));
    if (!SortList) return 0;
    // Only the radix sort of larger lists needs the second buffer.
    if (capacity >= kRadixSortFrom) {
      SortScratch.reset(TryNewArray<SortEntry>(capacity));
      if (!SortScratch) {
        SortList.reset();
        return 0;
      }
    }
    SortCapacity = capacity;
  }
  return 1;
}

int Camera3D::AddSortEntry(int polygon, const int* indices, unsigned count) {
  unsigned n = 0;
  while (n < count && indices[n] != 0)
    ++n;
  if (n == 0 || !IndicesValid(indices, n)) return 1;

  int classification = 0;
  if (Cull) {
    classification = ClassifyValidRow(indices, n);
    if (classification == 0) return 1;
  }
  if (SortCount >= SortCapacity) return 0;

  float key = 0;
  switch (SortMode) {
    case kSortFarthestVertex:
      key = VertexStorage[indices[0]].z;
      for (unsigned i = 1; i < n; ++i)
        key = std::max(key, VertexStorage[indices[i]].z);
      break;
    case kSortNearestVertex:
      key = VertexStorage[indices[0]].z;
      for (unsigned i = 1; i < n; ++i)
        key = std::min(key, VertexStorage[indices[i]].z);
      break;
    case kSortMeanDepth: {
      float sum = 0;
      for (unsigned i = 0; i < n; ++i)
        sum += VertexStorage[indices[i]].z;
      key = sum / static_cast<float>(n);
      break;
    }
    case kSortVisibleMean: {
      // Each edge that crosses the window plane contributes one sample at Near; vertices in
      // front of the plane contribute nothing.
      const float z0 = VertexStorage[indices[0]].z;
      float previous = z0;
      float sum = 0;
      unsigned samples = 0;
      for (unsigned i = 1; i <= n; ++i) {
        const float z = i < n ? VertexStorage[indices[i]].z : z0;
        if (z < Near) {
          if (previous >= Near) {
            sum += Near;
            ++samples;
          }
        } else {
          if (previous < Near) {
            sum += Near;
            ++samples;
          }
          sum += z;
          ++samples;
        }
        previous = z;
      }
      key = samples > 0 ? sum / static_cast<float>(samples) : 0;
      break;
    }
    default:
      break;
  }
  if (std::isnan(key)) key = kNonFiniteKey;
  // -0 and +0 are equal keys and must sort as such.
  if (key == 0) key = 0;

  SortEntry& entry = SortList[SortCount];
  entry.polygon = polygon;
  entry.key = key;
  entry.inside = classification == 1 ? 1 : 0;
  ++SortCount;
  return 1;
}

SortEntry* Camera3D::SortEntries(unsigned& count) {
  count = 0;
  if (!SortList) return nullptr;
  SortEntry* begin = SortList.get();
  switch (SortMode) {
    case kSortFarthestVertex:
    case kSortMeanDepth:
    case kSortVisibleMean:
      SortByKey(begin, SortCount, true);
      break;
    case kSortNearestVertex:
      SortByKey(begin, SortCount, false);
      break;
    default:
      break;
  }
  count = SortCount;
  return begin;
}

void Camera3D::SortByKey(SortEntry* entries, unsigned count, bool largestFirst) {
  // Keys are never NaN here, so both orders are strict weak orders. Both sorts are stable: equal
  // keys keep the order of insertion, which RenderPolygons makes the polygon order.
  if (count < kRadixSortFrom || !SortScratch) {
    for (unsigned i = 1; i < count; ++i) {
      const SortEntry e = entries[i];
      unsigned j = i;
      while (j > 0 && (largestFirst ? e.key > entries[j - 1].key : e.key < entries[j - 1].key)) {
        entries[j] = entries[j - 1];
        --j;
      }
      entries[j] = e;
    }
    return;
  }
  // Larger lists: a least-significant-digit radix sort on the key's bits, mapped so that
  // unsigned order is float order (negative floats reversed, -0 already folded into +0).
  auto digits = [largestFirst](const SortEntry& e) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &e.key, sizeof bits);
    bits = (bits & 0x80000000u) ? ~bits : (bits | 0x80000000u);
    return largestFirst ? ~bits : bits;
  };
  unsigned histogram[4][256] = {};
  for (unsigned i = 0; i < count; ++i) {
    const std::uint32_t d = digits(entries[i]);
    for (int pass = 0; pass < 4; ++pass)
      ++histogram[pass][(d >> (8 * pass)) & 0xFF];
  }
  SortEntry* from = entries;
  SortEntry* to = SortScratch.get();
  for (int pass = 0; pass < 4; ++pass) {
    unsigned* bucket = histogram[pass];
    // A digit all keys share moves nothing.
    if (bucket[(digits(from[0]) >> (8 * pass)) & 0xFF] == count) continue;
    unsigned offset = 0;
    for (int b = 0; b < 256; ++b) {
      const unsigned n = bucket[b];
      bucket[b] = offset;
      offset += n;
    }
    for (unsigned i = 0; i < count; ++i) {
      to[bucket[(digits(from[i]) >> (8 * pass)) & 0xFF]++] = from[i];
    }
    std::swap(from, to);
  }
  if (from != entries) std::memcpy(entries, from, std::size_t{count} * sizeof(SortEntry));
}

void Camera3D::DrawPolygon(const int*, const std::uint8_t*, int) {}

}  // namespace gyrovue::render
