#include "imaging/pixmap/name_index.h"

#include "foundation/allocation.h"

namespace gyrovue::imaging {

NameIndex::NameIndex(std::uint32_t count) {
  // At least twice as many slots as names, so that a probe stays short and always ends at an
  // empty slot.
  std::uint64_t slots = 8;
  while (slots < std::uint64_t{2} * count)
    slots *= 2;
  if (slots > (std::uint64_t{1} << 32)) return;
  slots_.reset(TryNewArray<Slot>(static_cast<std::size_t>(slots)));
  if (!slots_) return;
  mask_ = static_cast<std::uint32_t>(slots - 1);
  room_ = count;
}

bool NameIndex::Insert(std::uint32_t id, std::string_view name) {
  if (!Valid() || room_ == 0 || id == 0) return false;
  const std::uint32_t hash = Hash(name);
  std::uint32_t at = hash & mask_;
  while (slots_[at].id != 0)
    at = (at + 1) & mask_;
  slots_[at] = Slot{id, hash};
  --room_;
  return true;
}

std::uint32_t NameIndex::Hash(std::string_view name) {
  // FNV-1a: names of one folder differ in a few late bytes, and every byte moves all bits.
  std::uint32_t hash = 2166136261u;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619u;
  }
  return hash;
}

}  // namespace gyrovue::imaging
