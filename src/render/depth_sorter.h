// Painter's order: polygons wholly outside the view are dropped, the rest are keyed by depth and
// drawn farthest first. Equal keys keep polygon order, so the same view always gives the same
// frame.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

namespace gyrovue::render {

class FramePolygonList;

// How a polygon's depth key is taken from its vertices' clip-space z.
enum class SortMode {
  FarthestVertex = 1,  // largest z first
  NearestVertex = 2,   // smallest z, smallest first
  MeanDepth = 3,       // mean z, largest first
  VisibleMean = 4,     // mean z of the part beyond the window plane
};

// Sort lists of at least this many entries are radix sorted (a second buffer of that size);
// shorter ones by insertion.
inline constexpr unsigned kRadixSortFrom = 64;

// One polygon in the depth sort. 12 bytes, sorted in place.
struct SortEntry {
  std::int32_t polygon = 0;  // 0-based polygon number
  float key = 0;
  bool inside = false;  // wholly inside the view, needs no clipping
  std::uint8_t spare = 0;
  // The row's vertex count, every index checked against the frame's vertices; 0 when the count
  // does not fit here (the row is then counted and checked again where it is drawn).
  std::uint16_t vertices = 0;
};
static_assert(sizeof(SortEntry) == 12);

class DepthSorter {
 public:
  DepthSorter() = default;
  DepthSorter(const DepthSorter&) = delete;
  DepthSorter& operator=(const DepthSorter&) = delete;

  // Room for `capacity` entries keyed by `mode`; `cull` leaves out polygons wholly outside the
  // view. `near` is the window plane the visible mean is taken beyond. False when memory is short.
  bool Begin(unsigned capacity, SortMode mode, bool cull, float near);
  // False when the list is full. A culled polygon, or one naming a vertex the frame does not
  // have, is left out and answers true.
  bool Add(const FramePolygonList& list, int polygon, const int* indices, unsigned count);
  // The entries in drawing order; empty without a sort list. Equal keys keep the order in which
  // they were added.
  std::span<const SortEntry> Sort();
  // Every polygon of the frame, culled, keyed and sorted; empty when the list cannot be had.
  std::span<const SortEntry> SortFrame(const FramePolygonList& list, SortMode mode, float near);
  // Frees the list.
  void Release();

 private:
  // Stable: equal keys keep their order of insertion.
  void SortByKey(bool largestFirst);

  SortMode mode_ = SortMode::VisibleMean;
  bool cull_ = false;
  float near_ = 0;
  std::unique_ptr<SortEntry[]> list_;
  std::unique_ptr<SortEntry[]> scratch_;  // radix sort buffer, capacity_ entries
  unsigned count_ = 0;
  unsigned capacity_ = 0;
};

}  // namespace gyrovue::render
