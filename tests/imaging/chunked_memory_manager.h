// A conventional manager that keeps every block in pieces of at most `unitsPerChunk` units, so
// that tests see what users of a block must cope with: accesses granted piece by piece. It counts
// the accesses still open, so that a test sees one that a failure left behind.
#pragma once

#include "imaging/list_memory_manager.h"

namespace gyrovue::testing {

class ChunkedMemoryManager : public imaging::ListMemoryManager {
 public:
  ChunkedMemoryManager(std::uint32_t capacity, std::size_t unitsPerChunk,
                       std::uint64_t byteBudget = imaging::kNoByteBudget)
      : ListMemoryManager(capacity, byteBudget), unitsPerChunk_(unitsPerChunk) {}

  ~ChunkedMemoryManager() override { FreeAllHandles(); }

  int freedBlocks = 0;
  int* freeCounter = nullptr;  // also counted here, so that a destructor's frees can be seen
  int openAccesses = 0;

 protected:
  std::uint8_t* AllocateBlock(std::size_t* remaining, std::uint32_t unit) override {
    std::size_t take = unitsPerChunk_ * unit;
    if (take > *remaining) take = *remaining;
    std::size_t rest = take;
    std::uint8_t* block = ListMemoryManager::AllocateBlock(&rest, unit);
    if (block != nullptr) *remaining -= take;
    return block;
  }
  std::uint8_t* LockBlock(std::uint8_t* block) override {
    ++openAccesses;
    return ListMemoryManager::LockBlock(block);
  }
  void UnlockBlock(std::uint8_t* block) override {
    --openAccesses;
    ListMemoryManager::UnlockBlock(block);
  }
  void FreeBlock(std::uint8_t* block, std::size_t length) override {
    ++freedBlocks;
    if (freeCounter != nullptr) ++*freeCounter;
    ListMemoryManager::FreeBlock(block, length);
  }

 private:
  std::size_t unitsPerChunk_;
};

}  // namespace gyrovue::testing
