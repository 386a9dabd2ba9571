// The memory manager tried first: each block is one contiguous allocation, so Access always grants
// the whole rest of the block and costs nothing.
#pragma once

#include <memory>

#include "imaging/list_memory_manager.h"

namespace gyrovue::imaging {

class FlatMemoryManager : public ListMemoryManager {
 public:
  explicit FlatMemoryManager(std::uint32_t capacity, std::uint64_t byteBudget = kNoByteBudget);
  ~FlatMemoryManager() override;

  MemoryHandle Allocate(std::uint64_t size, std::uint32_t unit) override;
  void Free(MemoryHandle handle) override;
  std::uint8_t* Access(MemoryHandle handle, std::size_t offset, std::size_t* length,
                       std::size_t* before) override;
  void EndAccess(MemoryHandle handle, std::size_t offset) override;
  bool CheckConsistency() const override;
};

// The start-up order: a flat manager, and a conventional one when that cannot be had. Null when
// neither can; the caller says so.
std::unique_ptr<ListMemoryManager> StartMemoryManager(std::uint32_t handles,
                                                      std::uint64_t byteBudget = kNoByteBudget);

}  // namespace gyrovue::imaging
