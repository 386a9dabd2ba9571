// Finds a store's records by file name without walking the table: a tiled model registers one
// file on thousands of walls, and a scan per registration would make loading quadratic.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

namespace gyrovue::imaging {

class NameIndex {
 public:
  // Room for `count` names. Records are never removed from a store once registered, so the index
  // never needs to grow or to forget. Valid() is false when its table cannot be had.
  explicit NameIndex(std::uint32_t count);

  bool Valid() const { return slots_ != nullptr; }

  // The first ID inserted under `name` for which `matches(id)` holds, 0 when there is none;
  // `matches` compares the record's own name, which the index does not keep.
  template <class Matches>
  std::uint32_t Find(std::string_view name, Matches matches) const {
    if (!Valid()) return 0;
    const std::uint32_t hash = Hash(name);
    for (std::uint32_t at = hash & mask_;; at = (at + 1) & mask_) {
      const Slot& slot = slots_[at];
      if (slot.id == 0) return 0;
      if (slot.hash == hash && matches(slot.id)) return slot.id;
    }
  }

  // False when the index already holds `count` names.
  bool Insert(std::uint32_t id, std::string_view name);

 private:
  struct Slot {
    std::uint32_t id = 0;  // 0: empty
    std::uint32_t hash = 0;
  };

  static std::uint32_t Hash(std::string_view name);

  std::unique_ptr<Slot[]> slots_;
  std::uint32_t mask_ = 0;
  std::uint32_t room_ = 0;  // names that may still be inserted
};

}  // namespace gyrovue::imaging
