// Scoped hold of memory-manager blocks and accesses, and the interface through which readers ask
// for the blocks they fill. With these, no error path can leave a block allocated or an access
// open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "imaging/list_memory_manager.h"

namespace gyrovue::imaging {

// Owns one block and frees it unless it was released to a new owner.
class ScopedBlock {
 public:
  ScopedBlock() = default;
  ScopedBlock(ListMemoryManager& memory, MemoryHandle handle) : memory_(&memory), handle_(handle) {}
  ~ScopedBlock() { Reset(); }
  ScopedBlock(ScopedBlock&& other) noexcept : memory_(other.memory_), handle_(other.Release()) {}
  ScopedBlock& operator=(ScopedBlock&& other) noexcept;
  ScopedBlock(const ScopedBlock&) = delete;
  ScopedBlock& operator=(const ScopedBlock&) = delete;

  MemoryHandle Get() const { return handle_; }
  explicit operator bool() const { return handle_ != 0; }
  // Hands the block over; this object then owns nothing.
  MemoryHandle Release();
  void Reset();

 private:
  ListMemoryManager* memory_ = nullptr;
  MemoryHandle handle_ = 0;
};

// One access to a block, ended when this object goes. Bytes() is null when the manager refused.
class BlockAccess {
 public:
  // `wanted` bytes from `offset`; Length() answers what was granted.
  BlockAccess(ListMemoryManager& memory, MemoryHandle handle, std::size_t offset,
              std::size_t wanted);
  ~BlockAccess();
  BlockAccess(const BlockAccess&) = delete;
  BlockAccess& operator=(const BlockAccess&) = delete;

  std::uint8_t* Bytes() const { return address_; }
  std::size_t Length() const { return length_; }

 private:
  ListMemoryManager& memory_;
  MemoryHandle handle_;
  std::size_t offset_;
  std::uint8_t* address_ = nullptr;
  std::size_t length_ = 0;
};

// Writes `bytes` into the block from its first byte on, in the pieces the manager grants, each
// piece through `copy(from, to, count)`; false when an access is refused.
template <class Copy>
bool WriteInPieces(ListMemoryManager& memory, MemoryHandle handle,
                   std::span<const std::uint8_t> bytes, Copy copy) {
  for (std::size_t done = 0; done < bytes.size();) {
    const BlockAccess piece(memory, handle, done, bytes.size() - done);
    if (piece.Bytes() == nullptr || piece.Length() == 0) return false;
    copy(bytes.data() + done, piece.Bytes(), piece.Length());
    done += piece.Length();
  }
  return true;
}

// The bytes as they are.
bool WriteBlock(ListMemoryManager& memory, MemoryHandle handle,
                std::span<const std::uint8_t> bytes);

// Where a reader gets the block for the pixels it is about to write. A store answers it with its
// own rules (its budget, and releasing other images to make room); the readers know none of them.
class PixelAllocator {
 public:
  // A block of `bytes` that may be split only at multiples of `unit` (one row); 0 when none can
  // be had.
  virtual MemoryHandle AllocatePixels(std::uint64_t bytes, std::uint64_t unit) = 0;
  // The manager the blocks come from.
  virtual ListMemoryManager& PixelMemory() = 0;

 protected:
  PixelAllocator() = default;
  PixelAllocator(const PixelAllocator&) = default;
  PixelAllocator& operator=(const PixelAllocator&) = default;
  ~PixelAllocator() = default;
};

// A block from `allocator`, owned; empty when none could be had.
ScopedBlock AllocatePixelBlock(PixelAllocator& allocator, std::uint64_t bytes, std::uint64_t unit);

// Blocks straight from a manager, releasing nothing to make room: for readers used on their own.
class DirectPixelAllocator final : public PixelAllocator {
 public:
  explicit DirectPixelAllocator(ListMemoryManager& memory) : memory_(memory) {}

  MemoryHandle AllocatePixels(std::uint64_t bytes, std::uint64_t unit) override;
  ListMemoryManager& PixelMemory() override { return memory_; }

 private:
  ListMemoryManager& memory_;
};

}  // namespace gyrovue::imaging
