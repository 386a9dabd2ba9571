// Which used slots of a slot table hold equal bytes. A table that shares equal elements would
// otherwise compare every new element with every used slot, and loading a model of n corners
// would cost n^2 comparisons.
//
// Equal slots form a group, found by a hash of their bytes. Each group keeps its slots in two
// treaps ordered by index: all of them, and those that can take another reference. The lowest
// equal slot and the lowest shareable one above a given index are then a short walk down a tree,
// however many equal slots a group holds (a set of identical strokes fills a new slot every 254
// of them). Everything lives in one block sized for the table's capacity when it is made, so
// that no later operation allocates.
#pragma once

#include <cstdint>

#include "foundation/allocation.h"

namespace gyrovue {

class SlotIndex {
 public:
  SlotIndex() = default;
  // For `capacity` slots of `elementSize` bytes, slot i at storage + i * elementSize. Invalid
  // when the allocation fails.
  SlotIndex(std::uint32_t capacity, std::uint32_t elementSize, const std::uint8_t* storage);

  bool IsValid() const { return block_ != nullptr; }
  // Forgets every slot.
  void Clear();
  // Slot `index` is used with use-map entry `use` and holds its present bytes. A slot already
  // indexed is taken out first.
  void Insert(std::uint32_t index, std::uint8_t use);
  // Takes a slot out; its bytes need not be those it was inserted with.
  void Remove(std::uint32_t index);
  // The use-map entry of an indexed slot changed.
  void SetUse(std::uint32_t index, std::uint8_t use);
  // The lowest indexed slot whose bytes equal `element`'s, 0 when none.
  std::uint32_t Lowest(const void* element) const;
  // The lowest indexed slot above `after` whose bytes equal `element`'s and whose entry is 1 to
  // 253, 0 when none.
  std::uint32_t ShareableAbove(const void* element, std::uint32_t after) const;

  // Left and right child of a slot in one of its group's trees; 0 is none.
  struct Node {
    std::uint32_t left;
    std::uint32_t right;
  };

 private:
  struct Group {
    std::uint32_t next;       // the next group in the same bucket
    std::uint32_t used;       // root of the tree of all its slots
    std::uint32_t shareable;  // root of the tree of its slots that can take a reference
    std::uint32_t hash;
  };
  enum : std::uint8_t { kNotIndexed = 0, kIndexed = 1, kIndexedShareable = 2 };

  const std::uint8_t* Bytes(std::uint32_t index) const {
    return storage_ + std::uint64_t{index} * elementSize_;
  }
  std::uint32_t Hash(const void* element) const;
  std::uint32_t FindGroup(const void* element, std::uint32_t hash) const;
  std::uint32_t NewGroup(std::uint32_t hash);
  void DropGroup(std::uint32_t group);

  AllocatedBlock<std::uint8_t[]> block_;
  // Views into block_: buckets_[bucketMask_ + 1], groups_, used_, shareable_, groupOf_ and
  // state_ each [capacity + 1].
  std::uint32_t* buckets_ = nullptr;
  Group* groups_ = nullptr;
  Node* used_ = nullptr;
  Node* shareable_ = nullptr;
  std::uint32_t* groupOf_ = nullptr;
  std::uint8_t* state_ = nullptr;
  const std::uint8_t* storage_ = nullptr;
  std::uint32_t capacity_ = 0;
  std::uint32_t elementSize_ = 0;
  std::uint32_t bucketMask_ = 0;
  // Groups 1..groupsMade_ have been handed out; freed ones are chained through `next`.
  std::uint32_t groupsMade_ = 0;
  std::uint32_t freeGroups_ = 0;
};

}  // namespace gyrovue
