// Where the registered records' ranges lie, so that finding the range that holds the viewer looks
// only at records near it. A frame outside every range would otherwise test every record; with
// a million of them that is most of the frame.
//
// Each range sits in one cell of a grid whose cells are at least four times its radius wide: the
// grid of its level. A viewer can then only be held by ranges whose centres lie within half a
// cell of it, at most two cells along each axis per level. Cells live in a hash table, so empty
// space costs nothing; ranges the grid cannot place (infinite or huge, or so far out that their
// cell cannot be numbered) stay in a list that every search walks.
#pragma once

#include <cstdint>
#include <memory>

#include "foundation/geometry_values.h"

namespace gyrovue::scene {

class RangeGrid {
 public:
  RangeGrid() = default;
  // For records 1 to `capacity`. Invalid when the allocation fails.
  explicit RangeGrid(std::uint32_t capacity);

  bool IsValid() const { return links_ != nullptr; }
  // Record i's range is the sphere about `centre` whose squared radius is `radiusSquared`; it
  // replaces any earlier range of i.
  void Place(std::uint32_t i, const Vertex3D& centre, float radiusSquared);
  void Remove(std::uint32_t i);

  // The lowest record for which holds(i) is true among those whose range may hold `viewer`
  // (every record whose range test passes there is among them); 0 when none.
  template <class Holds>
  std::uint32_t FirstHolding(const Vertex3D& viewer, Holds&& holds) const {
    std::uint32_t best = 0;
    const auto consider = [this, &best, &holds](std::uint32_t head) {
      for (std::uint32_t i = head; i != 0; i = links_[i].next) {
        if ((best == 0 || i < best) && holds(i)) best = i;
      }
    };
    if (!IsValid()) return 0;
    consider(loose_);
    std::uint32_t heads[8];
    for (int level = kMinLevel; level <= kMaxLevel; ++level) {
      if (levelRecords_[level - kMinLevel] == 0) continue;
      const int n = CellsNear(level, viewer, heads);
      for (int k = 0; k < n; ++k)
        consider(heads[k]);
    }
    return best;
  }

 private:
  struct RecordLink {
    std::uint32_t next = 0;
    std::uint32_t prev = 0;
    // 0 placed nowhere, kLoose in the list of ranges outside the grid, else cell entry + 1.
    std::uint32_t where = 0;
  };
  struct CellKey {
    std::int32_t x = 0, y = 0, z = 0;
    std::int16_t level = 0;
    bool operator==(const CellKey&) const = default;
  };
  struct Cell {
    CellKey key;
    bool taken = false;
    std::uint32_t head = 0;  // first record; 0 for a cell emptied since the table was built
  };
  static constexpr std::uint32_t kLoose = 0xFFFFFFFFu;
  // Cell widths from 2^kMinLevel to 2^kMaxLevel; every finite float range fits one of them.
  static constexpr int kMinLevel = -64;
  static constexpr int kMaxLevel = 136;
  // Cell numbers stay within +-2^kCellBits along each axis.
  static constexpr int kCellBits = 30;
  static constexpr int kLevels = kMaxLevel - kMinLevel + 1;

  // The entry of `key`, kLoose when it has none.
  std::uint32_t FindCell(const CellKey& key) const;
  // The entry for `key`, made when missing; kLoose when the table cannot grow.
  std::uint32_t CellFor(const CellKey& key);
  bool Grow();
  void Attach(std::uint32_t i, std::uint32_t& head, std::uint32_t where);
  // The first records of the cells of `level` whose ranges may hold `viewer`: at most two cells
  // along each axis. Their number, 0 for a viewer whose cell cannot be numbered.
  int CellsNear(int level, const Vertex3D& viewer, std::uint32_t heads[8]) const;

  std::unique_ptr<RecordLink[]> links_;
  std::uint32_t capacity_ = 0;
  std::uint32_t loose_ = 0;
  std::unique_ptr<Cell[]> cells_;
  std::uint32_t cellSlots_ = 0;  // a power of two, or 0
  std::uint32_t cellsTaken_ = 0;
  std::uint32_t cellsHeld_ = 0;  // taken cells with at least one record
  std::uint32_t levelRecords_[kLevels] = {};
};

}  // namespace gyrovue::scene
