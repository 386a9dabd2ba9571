#include "scene/range_grid.h"

#include <algorithm>
#include <cmath>

#include "foundation/allocation.h"

namespace gyrovue::scene {
namespace {

bool Finite(const Vertex3D& p) {
  return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// 2^e bounds |v| from above; 0 has no such power and asks for none.
int ExponentAbove(double v) {
  int e = 0;
  std::frexp(v, &e);
  return e;
}

std::uint32_t HashOf(std::int32_t x, std::int32_t y, std::int32_t z, std::int16_t level) {
  std::uint64_t h = static_cast<std::uint32_t>(x) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<std::uint32_t>(y) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<std::uint32_t>(z) * 0x165667B19E3779F9ull;
  h ^= static_cast<std::uint16_t>(level) * 0x27D4EB2F165667C5ull;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<std::uint32_t>(h >> 32);
}

}  // namespace

RangeGrid::RangeGrid(std::uint32_t capacity) : capacity_(capacity) {
  links_ = TryMakeUniqueArray<RecordLink>(std::size_t{capacity} + 1);
}

void RangeGrid::Attach(std::uint32_t i, std::uint32_t& head, std::uint32_t where) {
  links_[i] = RecordLink{head, 0, where};
  if (head != 0) links_[head].prev = i;
  head = i;
}

void RangeGrid::Place(std::uint32_t i, const Vertex3D& centre, float radiusSquared) {
  if (!IsValid() || i == 0 || i > capacity_) return;
  Remove(i);
  // A range test that passes bounds each coordinate's difference by the radius, but for the
  // rounding of single precision and squares too small to be represented; the margins cover
  // both.
  const double reach = std::sqrt(static_cast<double>(radiusSquared)) * (1 + 0x1p-20) + 0x1p-60;
  const double farthest = std::max({std::fabs(centre.x), std::fabs(centre.y), std::fabs(centre.z)});
  std::uint32_t where = kLoose;
  int level = kMaxLevel + 1;
  if (Finite(centre) && std::isfinite(reach))
    level = std::max({ExponentAbove(4 * reach), ExponentAbove(farthest) - kCellBits, kMinLevel});
  if (level <= kMaxLevel) {
    const auto cellOf = [level](float v) {
      return static_cast<std::int32_t>(std::floor(std::ldexp(static_cast<double>(v), -level)));
    };
    where = CellFor(CellKey{cellOf(centre.x), cellOf(centre.y), cellOf(centre.z),
                            static_cast<std::int16_t>(level)});
  }
  if (where == kLoose) {
    Attach(i, loose_, kLoose);
    return;
  }
  Cell& cell = cells_[where];
  if (cell.head == 0) ++cellsHeld_;
  Attach(i, cell.head, where + 1);
  ++levelRecords_[level - kMinLevel];
}

void RangeGrid::Remove(std::uint32_t i) {
  if (!IsValid() || i == 0 || i > capacity_ || links_[i].where == 0) return;
  const RecordLink link = links_[i];
  if (link.next != 0) links_[link.next].prev = link.prev;
  if (link.prev != 0) {
    links_[link.prev].next = link.next;
  } else if (link.where == kLoose) {
    loose_ = link.next;
  } else {
    cells_[link.where - 1].head = link.next;
  }
  if (link.where != kLoose) {
    Cell& cell = cells_[link.where - 1];
    if (cell.head == 0) --cellsHeld_;
    --levelRecords_[cell.key.level - kMinLevel];
  }
  links_[i] = RecordLink{};
}

std::uint32_t RangeGrid::FindCell(const CellKey& key) const {
  if (cellSlots_ == 0) return kLoose;
  const std::uint32_t mask = cellSlots_ - 1;
  for (std::uint32_t e = HashOf(key.x, key.y, key.z, key.level) & mask;; e = (e + 1) & mask) {
    if (!cells_[e].taken) return kLoose;
    if (cells_[e].key == key) return e;
  }
}

std::uint32_t RangeGrid::CellFor(const CellKey& key) {
  const std::uint32_t found = FindCell(key);
  if (found != kLoose) return found;
  // At most half the entries taken, so that every probe ends soon at a free one.
  if (2 * (std::uint64_t{cellsTaken_} + 1) > cellSlots_ && !Grow()) return kLoose;
  const std::uint32_t mask = cellSlots_ - 1;
  std::uint32_t e = HashOf(key.x, key.y, key.z, key.level) & mask;
  while (cells_[e].taken)
    e = (e + 1) & mask;
  cells_[e] = Cell{key, true, 0};
  ++cellsTaken_;
  return e;
}

bool RangeGrid::Grow() {
  // Emptied cells are left behind, so a table whose records keep moving does not fill up.
  std::uint64_t slots = 16;
  while (slots < 3 * (std::uint64_t{cellsHeld_} + 1))
    slots *= 2;
  if (slots > (std::uint64_t{1} << 31)) return false;
  std::unique_ptr<Cell[]> grown = TryMakeUniqueArray<Cell>(slots);
  if (!grown) return false;
  const auto mask = static_cast<std::uint32_t>(slots - 1);
  for (std::uint32_t old = 0; old < cellSlots_; ++old) {
    const Cell& cell = cells_[old];
    if (!cell.taken || cell.head == 0) continue;
    std::uint32_t e = HashOf(cell.key.x, cell.key.y, cell.key.z, cell.key.level) & mask;
    while (grown[e].taken)
      e = (e + 1) & mask;
    grown[e] = cell;
    for (std::uint32_t i = cell.head; i != 0; i = links_[i].next)
      links_[i].where = e + 1;
  }
  cells_ = std::move(grown);
  cellSlots_ = static_cast<std::uint32_t>(slots);
  cellsTaken_ = cellsHeld_;
  return true;
}

int RangeGrid::CellsNear(int level, const Vertex3D& viewer, std::uint32_t heads[8]) const {
  if (!Finite(viewer)) return 0;
  // A range of this level reaches at most a quarter cell from its centre, so its centre lies
  // within a quarter cell of a viewer it holds; the rest of the margin covers rounding.
  std::int32_t low[3], high[3];
  const float v[3] = {viewer.x, viewer.y, viewer.z};
  constexpr double kLimit = static_cast<double>(std::int64_t{1} << kCellBits) + 1;
  for (int axis = 0; axis < 3; ++axis) {
    const double u = std::ldexp(static_cast<double>(v[axis]), -level);
    const double lo = std::floor(u - 0.3), hi = std::floor(u + 0.3);
    if (hi < -kLimit || lo > kLimit) return 0;
    low[axis] = static_cast<std::int32_t>(std::max(lo, -kLimit));
    high[axis] = static_cast<std::int32_t>(std::min(hi, kLimit));
  }
  int n = 0;
  for (std::int32_t x = low[0]; x <= high[0]; ++x) {
    for (std::int32_t y = low[1]; y <= high[1]; ++y) {
      for (std::int32_t z = low[2]; z <= high[2]; ++z) {
        const std::uint32_t e = FindCell(CellKey{x, y, z, static_cast<std::int16_t>(level)});
        if (e != kLoose && cells_[e].head != 0) heads[n++] = cells_[e].head;
      }
    }
  }
  return n;
}

}  // namespace gyrovue::scene
