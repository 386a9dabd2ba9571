/*
 * Hands out blocks that are each one contiguous allocation, using the handle table and byte budget
 * of the base class. Allocate reserves bytes, then a handle, then memory, and undoes the earlier
 * steps when a later one fails. An entry of size zero counts as unused, which Free, Access and
 * CheckConsistency all rely on.
 */
#include "imaging/flat_memory_manager.h"

#include "foundation/allocation.h"

namespace gyrovue::imaging {

FlatMemoryManager::FlatMemoryManager(std::uint32_t capacity, std::uint64_t byteBudget)
    : ListMemoryManager(capacity, byteBudget) {}

FlatMemoryManager::~FlatMemoryManager() {
  // Done here because virtual calls no longer reach this class once the base destructor runs.
  FreeAllHandles();
}

MemoryHandle FlatMemoryManager::Allocate(std::uint64_t size, std::uint32_t unit) {
  if (size == 0 || size > kMaxBlockBytes || unit == 0 || !IsValid()) return 0;
  if (!ReserveBytes(size)) return 0;
  const MemoryHandle h = TakeFreeHandle();
  if (h != 0) {
    EntryOf(h).block.reset(static_cast<std::uint8_t*>(TryAllocate(static_cast<std::size_t>(size))));
  }
  if (h == 0 || !EntryOf(h).block) {
    ReleaseBytes(size);
    // NoteTaken has not run yet, so the entry is cleared without a matching NoteFreed.
    if (h != 0) ClearEntry(h);
    return 0;
  }
  EntryOf(h).size = static_cast<std::size_t>(size);
  NoteTaken(h);
  return h;
}

void FlatMemoryManager::Free(MemoryHandle handle) {
  // A second Free of the same handle stops here, so its bytes are not given back twice.
  if (!IsHandle(handle) || EntryOf(handle).size == 0) return;
  ReleaseBytes(EntryOf(handle).size);
  ClearEntry(handle);
  NoteFreed(handle);
}

std::uint8_t* FlatMemoryManager::Access(MemoryHandle handle, std::size_t offset,
                                        std::size_t* length, std::size_t* before) {
  if (!IsHandle(handle)) return nullptr;
  const Entry& entry = EntryOf(handle);
  // Also refuses a freed handle, whose size is zero. In a 100-byte block, offset 30 leaves at most
  // 70 for the length and 30 for `before`.
  if (offset >= entry.size) return nullptr;
  if (before != nullptr && *before > offset) *before = offset;
  // Compared without forming offset + length, which could wrap for a huge request.
  if (*length > entry.size - offset) *length = entry.size - offset;
  return entry.block.get() + offset;
}

void FlatMemoryManager::EndAccess(MemoryHandle, std::size_t) {}

bool FlatMemoryManager::CheckConsistency() const {
  if (!IsValid()) return true;
  std::uint64_t total = 0;
  for (MemoryHandle h = 1; h <= Capacity(); ++h) {
    const Entry& entry = EntryOf(h);
    if ((entry.size == 0) != !entry.block || entry.chunks) return false;
    total += entry.size;
  }
  return total == BytesInUse();
}

std::unique_ptr<ListMemoryManager> StartMemoryManager(std::uint32_t handles,
                                                      std::uint64_t byteBudget) {
  std::unique_ptr<ListMemoryManager> manager(TryNew<FlatMemoryManager>(handles, byteBudget));
  if (manager && manager->IsValid()) return manager;
  manager.reset(TryNew<ListMemoryManager>(handles, byteBudget));
  if (manager && manager->IsValid()) return manager;
  return nullptr;
}

}  // namespace gyrovue::imaging
