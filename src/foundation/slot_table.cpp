#include "foundation/slot_table.h"

#include <cstring>

#include "foundation/allocation.h"
#include "foundation/numeric.h"

namespace gyrovue {

SlotTable::SlotTable(std::uint64_t n, std::uint64_t s) {
  if (s < kMinElementSize || n > kMaxCapacity) return;
  std::uint64_t storageBytes = 0;
  if (!CheckedProductBelow(kMaxAllocationBytes, &storageBytes, n + 1, s)) return;
  storage = static_cast<std::uint8_t*>(TryAllocate(storageBytes));
  if (storage == nullptr) return;
  useMap = static_cast<std::uint8_t*>(TryAllocate(n + 1));
  if (useMap == nullptr) {
    FreeAllocation(storage);
    storage = nullptr;
    return;
  }
  capacity = static_cast<std::uint32_t>(n);
  elementSize = static_cast<std::uint32_t>(s);
  firstElement = storage + elementSize;
  firstUse = useMap + 1;
  useMap[0] = kFree;
  SlotTable::Clear();
  valid = 1;
}

SlotTable::~SlotTable() {
  FreeAllocation(useMap);
  FreeAllocation(storage);
}

std::uint32_t SlotTable::LinkOf(std::uint32_t index) const {
  std::uint32_t next = 0;
  std::memcpy(&next, Slot(index), sizeof next);
  return next;
}

void SlotTable::SetLink(std::uint32_t index, std::uint32_t next) {
  std::memcpy(Slot(index), &next, sizeof next);
}

int SlotTable::IsValid() {
  return valid;
}

std::uint32_t SlotTable::FindShareable(const void* element) {
  // The lowest equal slot may be full or exclusive; sharing then goes on in a later equal slot,
  // so that a mesh with many equal normals does not take a new slot for each of them.
  std::uint32_t i = Find(element);
  while (i != 0) {
    if (useMap[i] != kFree && useMap[i] < kMaxShared) return i;
    for (++i; i <= capacity; ++i) {
      if (useMap[i] != kFree && std::memcmp(Slot(i), element, elementSize) == 0) break;
    }
    if (i > capacity) return 0;
  }
  return 0;
}

std::uint32_t SlotTable::Add(const void* element, int exclusive) {
  if (!valid) return 0;
  if (!exclusive) {
    const std::uint32_t shared = FindShareable(element);
    if (shared != 0) {
      ++useMap[shared];
      return shared;
    }
  }
  const std::uint32_t i = AllocateIndex();
  if (i == 0) return 0;
  useMap[i] = exclusive ? kExclusive : 1;
  std::memcpy(Slot(i), element, elementSize);
  return i;
}

int SlotTable::Release(std::uint32_t index) {
  if (!IsUsed(index)) return 0;
  if (useMap[index] != kExclusive && useMap[index] > 1) {
    --useMap[index];
    return 1;
  }
  FreeIndex(index);
  return 2;
}

int SlotTable::Get(std::uint32_t index, void* destination) {
  if (!IsUsed(index)) return 0;
  std::memcpy(destination, Slot(index), elementSize);
  return 1;
}

int SlotTable::Put(std::uint32_t index, const void* source) {
  if (!IsUsed(index)) return 0;
  std::memcpy(Slot(index), source, elementSize);
  return 1;
}

void SlotTable::MarkAllUsed() {
  if (!valid) return;
  if (capacity != 0) std::memset(firstUse, kExclusive, capacity);
  count = capacity;
  freeHead = 0;
}

void SlotTable::Clear() {
  if (storage == nullptr) return;
  for (std::uint32_t i = 1; i <= capacity; ++i) {
    useMap[i] = kFree;
    SetLink(i, i < capacity ? i + 1 : 0);
  }
  count = 0;
  freeHead = capacity != 0 ? 1 : 0;
}

void* SlotTable::Elements() {
  return firstElement;
}

std::uint8_t* SlotTable::UseMap() {
  return firstUse;
}

std::uint32_t SlotTable::Capacity() {
  return capacity;
}

std::uint32_t SlotTable::Count() {
  return count;
}

void* SlotTable::First(std::uint32_t& index) {
  iterNext = 1;
  iterVisited = 0;
  return Next(index);
}

void* SlotTable::Next(std::uint32_t& index) {
  if (iterVisited >= count) return nullptr;
  while (iterNext <= capacity && useMap[iterNext] == kFree)
    ++iterNext;
  if (iterNext > capacity) return nullptr;
  index = iterNext;
  void* slot = Slot(iterNext);
  ++iterNext;
  ++iterVisited;
  return slot;
}

std::uint32_t SlotTable::Find(const void* element) {
  for (std::uint32_t i = 1; i <= capacity; ++i) {
    if (useMap[i] != kFree && std::memcmp(Slot(i), element, elementSize) == 0) return i;
  }
  return 0;
}

std::uint32_t SlotTable::AllocateIndex() {
  const std::uint32_t i = freeHead;
  if (i == 0) return 0;
  const std::uint32_t next = LinkOf(i);
  // A link overwritten through Elements() must not send a later Add outside the storage.
  freeHead = next <= capacity ? next : 0;
  ++count;
  return i;
}

void SlotTable::FreeIndex(std::uint32_t index) {
  // Only used slots go back: a bad or already free index would write outside the storage or
  // loop the free list.
  if (!IsUsed(index)) return;
  useMap[index] = kFree;
  SetLink(index, freeHead);
  freeHead = index;
  --count;
}

void* SlotTable::CopyElements(std::uint32_t& outCount, const std::uint8_t*& outUseMap,
                              void* buffer) {
  outUseMap = firstUse;
  outCount = 0;
  const std::uint64_t bytes = std::uint64_t{capacity} * elementSize;
  if (buffer == nullptr) {
    // A request for 0 bytes succeeds: an empty table copies fine.
    buffer = TryAllocate(bytes);
    if (buffer == nullptr) return nullptr;
  }
  if (bytes != 0) std::memcpy(buffer, firstElement, bytes);
  outCount = capacity;
  return buffer;
}

}  // namespace gyrovue
