/*
 * Keeps equal-sized elements in a fixed number of slots numbered from 1, with 0 meaning no slot. A
 * use-map byte marks each slot free, exclusive or shared by a count, and free slots are chained
 * through their own first four bytes. Add shares an equal slot that has room or takes the head of
 * the chain; Release counts down and finally puts the slot back. Changes are passed on to the byte
 * index unless it is stale, and the next lookup rebuilds a stale one.
 */
#include "foundation/slot_table.h"

#include <cstring>

#include "foundation/numeric.h"

namespace gyrovue {

SlotTable::SlotTable(std::uint64_t n, std::uint64_t s) {
  if (s < kMinElementSize || n > kMaxCapacity) return;
  std::uint64_t storageBytes = 0;
  // One slot more than n, because slot 0 is never handed out: 10 elements of 12 bytes take 132
  // bytes.
  if (!CheckedProductBelow(kMaxAllocationBytes, &storageBytes, n + 1, s)) return;
  storage_ = TryAllocateBlock<std::uint8_t[]>(storageBytes);
  if (storage_ == nullptr) return;
  useMap_ = TryAllocateBlock<std::uint8_t[]>(n + 1);
  if (useMap_ != nullptr) {
    index_ =
        SlotIndex(static_cast<std::uint32_t>(n), static_cast<std::uint32_t>(s), storage_.get());
  }
  // Also catches a failed use map, since index_ is then still the default one, which is invalid.
  if (!index_.IsValid()) {
    storage_.reset();
    useMap_.reset();
    return;
  }
  capacity_ = static_cast<std::uint32_t>(n);
  elementSize_ = static_cast<std::uint32_t>(s);
  useMap_[0] = kFree;
  // Clear chains slots up to capacity_, so it has to come after the fields above are set.
  SlotTable::Clear();
  valid_ = true;
}

std::uint32_t SlotTable::LinkOf(std::uint32_t index) const {
  std::uint32_t next = 0;
  std::memcpy(&next, Slot(index), sizeof next);
  return next;
}

void SlotTable::SetLink(std::uint32_t index, std::uint32_t next) {
  std::memcpy(Slot(index), &next, sizeof next);
}

std::uint32_t SlotTable::FindShareable(const void* element) {
  // The lowest equal slot may be full or exclusive; sharing then goes on in a later equal slot,
  // so that a mesh with many equal normals does not take a new slot for each of them.
  const std::uint32_t i = Find(element);
  if (i == 0 || i > capacity_) return 0;
  if (useMap_[i] != kFree && useMap_[i] < kMaxShared) return i;
  RefreshIndex();
  // Find gave the lowest equal slot, so searching only above it misses none.
  return index_.ShareableAbove(element, i);
}

void SlotTable::RefreshIndex() {
  if (!indexStale_) return;
  index_.Clear();
  for (std::uint32_t i = 1; i <= capacity_; ++i) {
    if (useMap_[i] != kFree) index_.Insert(i, useMap_[i]);
  }
  indexStale_ = false;
}

std::uint32_t SlotTable::Add(const void* element, bool exclusive) {
  if (!valid_) return 0;
  if (!exclusive) {
    const std::uint32_t shared = FindShareable(element);
    if (shared != 0) {
      ++useMap_[shared];
      // At a count of 254 this takes the slot out of the shareable tree, and later equal elements
      // go elsewhere.
      if (!indexStale_) index_.SetUse(shared, useMap_[shared]);
      return shared;
    }
  }
  const std::uint32_t i = AllocateIndex();
  if (i == 0) return 0;
  useMap_[i] = exclusive ? kExclusive : 1;
  std::memcpy(Slot(i), element, elementSize_);
  // Comes after the copy because the index hashes the bytes now in the slot.
  if (!indexStale_) index_.Insert(i, useMap_[i]);
  return i;
}

SlotRelease SlotTable::Release(std::uint32_t index) {
  if (!IsUsed(index)) return SlotRelease::kNotUsed;
  // An exclusive slot has no count and is freed at once; a count of 3 drops to 2 and the slot
  // stays.
  if (useMap_[index] != kExclusive && useMap_[index] > 1) {
    --useMap_[index];
    if (!indexStale_) index_.SetUse(index, useMap_[index]);
    return SlotRelease::kStillReferenced;
  }
  FreeIndex(index);
  return SlotRelease::kFreed;
}

bool SlotTable::Get(std::uint32_t index, void* destination) const {
  if (!IsUsed(index)) return false;
  std::memcpy(destination, Slot(index), elementSize_);
  return true;
}

bool SlotTable::Put(std::uint32_t index, const void* source) {
  if (!IsUsed(index)) return false;
  std::memcpy(Slot(index), source, elementSize_);
  // Insert first removes the old entry by its recorded group, so overwriting the bytes beforehand
  // does no harm.
  if (!indexStale_) index_.Insert(index, useMap_[index]);
  return true;
}

void SlotTable::MarkAllUsed() {
  if (!valid_) return;
  if (capacity_ != 0) std::memset(useMap_.get() + 1, kExclusive, capacity_);
  count_ = capacity_;
  freeHead_ = 0;
  indexStale_ = true;
}

void SlotTable::Clear() {
  if (storage_ == nullptr) return;
  for (std::uint32_t i = 1; i <= capacity_; ++i) {
    useMap_[i] = kFree;
    // With capacity 3 the chain runs 1, 2, 3, 0.
    SetLink(i, i < capacity_ ? i + 1 : 0);
  }
  count_ = 0;
  freeHead_ = capacity_ != 0 ? 1 : 0;
  index_.Clear();
  indexStale_ = false;
}

void* SlotTable::First(std::uint32_t& index) {
  iterNext_ = 1;
  iterVisited_ = 0;
  return Next(index);
}

void* SlotTable::Next(std::uint32_t& index) {
  // Stops once count_ used slots were returned, without scanning the free slots behind them. The
  // position is kept in the table, so only one walk can run at a time.
  if (iterVisited_ >= count_) return nullptr;
  while (iterNext_ <= capacity_ && useMap_[iterNext_] == kFree)
    ++iterNext_;
  if (iterNext_ > capacity_) return nullptr;
  index = iterNext_;
  void* slot = Slot(iterNext_);
  ++iterNext_;
  ++iterVisited_;
  return slot;
}

std::uint32_t SlotTable::Find(const void* element) {
  if (!valid_) return 0;
  RefreshIndex();
  return index_.Lowest(element);
}

std::uint32_t SlotTable::AllocateIndex() {
  const std::uint32_t i = freeHead_;
  if (i == 0) return 0;
  // The link must be read now, as Add copies the element over it.
  const std::uint32_t next = LinkOf(i);
  // A link overwritten through Elements() must not send a later Add outside the storage.
  freeHead_ = next <= capacity_ ? next : 0;
  ++count_;
  return i;
}

void SlotTable::FreeIndex(std::uint32_t index) {
  // Only used slots go back: a bad or already free index would write outside the storage or
  // loop the free list.
  if (!IsUsed(index)) return;
  if (!indexStale_) index_.Remove(index);
  useMap_[index] = kFree;
  SetLink(index, freeHead_);
  // The slot freed last is the next one handed out.
  freeHead_ = index;
  --count_;
}

void* SlotTable::CopyElements(std::uint32_t& outCount, const std::uint8_t*& outUseMap,
                              void* buffer) const {
  outUseMap = UseMap();
  // Stays 0 when the allocation fails.
  outCount = 0;
  const std::uint64_t bytes = std::uint64_t{capacity_} * elementSize_;
  if (buffer == nullptr) {
    // A request for 0 bytes succeeds: an empty table copies fine.
    buffer = TryAllocate(bytes);
    if (buffer == nullptr) return nullptr;
  }
  // Free slots are copied too, and slot 1 lands at the start of the buffer.
  if (bytes != 0) std::memcpy(buffer, Slot(1), bytes);
  outCount = capacity_;
  return buffer;
}

}  // namespace gyrovue
