// A table of fixed capacity whose elements all have one size, addressed by indices from 1 (0 means
// none). A use map counts references so that equal elements can be shared, and a last-in first-out
// free list threaded through the free slots reuses released ones. An index of equal slots answers
// Find and the choice of a slot to share without looking at the other slots.
#pragma once

#include <cstdint>

#include "foundation/allocation.h"
#include "foundation/slot_index.h"

namespace gyrovue {

// What releasing one reference did.
enum class SlotRelease {
  kNotUsed,          // index 0, above the capacity, or a free slot: nothing changed
  kStillReferenced,  // a shared slot lost one of its references
  kFreed,            // the slot went back to the free list
};

class SlotTable {
 public:
  // Use-map entries: 0 free, 1 to 254 shared by that many references, 255 exclusive.
  static constexpr std::uint8_t kFree = 0;
  static constexpr std::uint8_t kMaxShared = 254;
  static constexpr std::uint8_t kExclusive = 255;
  // Larger tables are refused like a failed allocation.
  static constexpr std::uint64_t kMaxCapacity = std::uint64_t{1} << 24;
  // A free slot holds the index of the next free slot in its first bytes.
  static constexpr std::uint64_t kMinElementSize = 4;

  // Invalid when an allocation fails, when elementSize cannot hold the free-list link, or when
  // the capacity is above kMaxCapacity. The index of equal slots is allocated here, so that no
  // later Add allocates.
  SlotTable(std::uint64_t capacity, std::uint64_t elementSize);
  virtual ~SlotTable() = default;
  SlotTable(const SlotTable&) = delete;
  SlotTable& operator=(const SlotTable&) = delete;

  bool IsValid() const { return valid_; }
  // Index of the element's slot, 0 when the table is full. Without `exclusive`, an equal element
  // already present gains a reference instead.
  std::uint32_t Add(const void* element, bool exclusive);
  SlotRelease Release(std::uint32_t index);
  // False for a bad or free index.
  bool Get(std::uint32_t index, void* destination) const;
  bool Put(std::uint32_t index, const void* source);
  virtual void MarkAllUsed();
  virtual void Clear();
  // Slot 1; slot i is at Elements() + (i - 1) * element size. Whoever has the writable address
  // may change any slot, so the table reads its slots again at its next search.
  void* Elements() {
    indexStale_ = true;
    return storage_ ? Slot(1) : nullptr;
  }
  const void* Elements() const { return storage_ ? Slot(1) : nullptr; }
  // Use-map entry 1. The entries change only through the table's own operations.
  const std::uint8_t* UseMap() const { return useMap_ ? useMap_.get() + 1 : nullptr; }
  std::uint32_t Capacity() const { return capacity_; }
  std::uint32_t Count() const { return count_; }
  std::uint32_t ElementSize() const { return elementSize_; }

  // Iteration over the used slots in index order; null at the end.
  void* First(std::uint32_t& index);
  virtual void* Next(std::uint32_t& index);
  // Lowest used index whose bytes equal the element's, 0 when none.
  virtual std::uint32_t Find(const void* element);
  // Takes the head of the free list (0 when empty); the caller marks the use map.
  virtual std::uint32_t AllocateIndex();
  // Puts a used slot back at the head of the free list; bad and free indices are ignored.
  virtual void FreeIndex(std::uint32_t index);

  // Copies all capacity slots (free ones too; the use map tells them apart) into `buffer`, or
  // into a new block when it is null, which the caller releases with FreeAllocation. Null when
  // that allocation fails.
  void* CopyElements(std::uint32_t& count, const std::uint8_t*& useMap, void* buffer) const;

 protected:
  // Derived tables write slots through Put, which keeps the index up to date.
  std::uint8_t* Slot(std::uint32_t index) const {
    return storage_.get() + std::uint64_t{index} * elementSize_;
  }
  bool IsUsed(std::uint32_t index) const {
    return index != 0 && index <= capacity_ && useMap_[index] != kFree;
  }

 private:
  std::uint32_t LinkOf(std::uint32_t index) const;
  void SetLink(std::uint32_t index, std::uint32_t next);
  // The slot an Add without `exclusive` shares: the lowest equal used slot that is neither full
  // nor exclusive, 0 when none.
  std::uint32_t FindShareable(const void* element);
  // Builds the index again from the use map and the slots when something may have changed them
  // behind its back.
  void RefreshIndex();

  bool valid_ = false;
  // Slot i at storage_ + i * elementSize_ and its use-map entry useMap_[i]; slot 0 is never used.
  AllocatedBlock<std::uint8_t[]> storage_;
  AllocatedBlock<std::uint8_t[]> useMap_;
  SlotIndex index_;
  // Set when the slots may have changed without the index: it is then left alone and rebuilt
  // before the next search.
  bool indexStale_ = false;
  std::uint32_t elementSize_ = 0;
  std::uint32_t count_ = 0;
  std::uint32_t capacity_ = 0;
  std::uint32_t freeHead_ = 0;
  std::uint32_t iterNext_ = 0;
  std::uint32_t iterVisited_ = 0;
};

}  // namespace gyrovue
