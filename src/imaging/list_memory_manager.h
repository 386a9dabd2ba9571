// Byte blocks handed out by small integer handles. Every image pixel and every compressed image
// byte lives in such a block; users reach a block only through Access/EndAccess, so a manager is
// free to keep a block in pieces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace gyrovue::imaging {

// 1 to capacity; 0 means "none". The table grows when every handle is taken, so handles stay
// small integers and only the byte budget limits what is held.
using MemoryHandle = std::uint32_t;

// No block may exceed this; larger requests fail like a refused allocation.
inline constexpr std::uint64_t kMaxBlockBytes = std::uint64_t{1} << 31;

// A byte budget of 0 means "no budget".
inline constexpr std::uint64_t kNoByteBudget = 0;

class ListMemoryManager {
 public:
  // `capacity` handles to begin with. `byteBudget` caps the bytes held in all blocks together
  // (0: no cap). Without one, Linux overcommit means memory never runs short and the stores never
  // release anything.
  explicit ListMemoryManager(std::uint32_t capacity, std::uint64_t byteBudget = kNoByteBudget);
  virtual ~ListMemoryManager();
  ListMemoryManager(const ListMemoryManager&) = delete;
  ListMemoryManager& operator=(const ListMemoryManager&) = delete;

  virtual bool IsValid() const;
  // A block of `size` bytes that may be split only at multiples of `unit`; 0 on failure.
  virtual MemoryHandle Allocate(std::uint64_t size, std::uint32_t unit);
  virtual void Free(MemoryHandle handle);
  // Address of byte `offset`. On entry *length is the number of bytes wanted from there and
  // *before (when given) the bytes wanted below it; on return both are lowered to what is
  // contiguous. Null for a bad handle or an offset at or past the end. Every successful Access
  // is matched by one EndAccess with the same handle and offset (BlockAccess does it).
  virtual std::uint8_t* Access(MemoryHandle handle, std::size_t offset, std::size_t* length,
                               std::size_t* before);
  virtual void EndAccess(MemoryHandle handle, std::size_t offset);
  virtual std::size_t Size(MemoryHandle handle) const;

  // The handles the table holds now.
  std::uint32_t Capacity() const { return capacity_; }
  std::uint64_t ByteBudget() const { return byteBudget_; }
  std::uint64_t BytesInUse() const { return bytesInUse_; }
  // The bytes the budget still allows; without a budget, as many as any block may have.
  std::uint64_t BytesFree() const;
  // Walks the whole table: every taken handle's pieces cover exactly its size, free handles hold
  // nothing, and the byte count matches. For tests.
  virtual bool CheckConsistency() const;

 protected:
  struct Chunk {
    // Obtained from AllocateBlock and given back through FreeBlock, which a derived manager may
    // override; so it is freed by FreeChunks, not by a smart pointer.
    std::uint8_t* block = nullptr;
    std::size_t length = 0;
    std::unique_ptr<Chunk> next;
  };
  struct FreeFlatBlock {
    void operator()(std::uint8_t* block) const;
  };
  struct Entry {
    std::unique_ptr<Chunk> chunks;                       // the pieces of the block, in order
    std::unique_ptr<std::uint8_t, FreeFlatBlock> block;  // the flat manager's whole block
    std::size_t size = 0;                                // 0 marks a free handle
  };

  virtual bool AllocateChunks(MemoryHandle handle, std::size_t size, std::uint32_t unit);
  virtual void FreeChunks(MemoryHandle handle);
  virtual MemoryHandle FindFreeHandle() const;
  // The lowest free handle, the table doubled when every handle is taken; 0 when it cannot grow.
  MemoryHandle TakeFreeHandle();
  // Makes a handle free; its chunks must already be gone (FreeChunks).
  virtual void ClearEntry(MemoryHandle handle);
  virtual Chunk* LocateChunk(MemoryHandle handle, std::size_t offset, std::size_t* bytesAfter,
                             std::size_t* offsetWithin) const;
  // Takes a piece of the `*remaining` bytes (lowering it) and returns its memory, or null.
  virtual std::uint8_t* AllocateBlock(std::size_t* remaining, std::uint32_t unit);
  virtual void FreeBlock(std::uint8_t* block, std::size_t length);
  virtual std::uint8_t* LockBlock(std::uint8_t* block);
  virtual void UnlockBlock(std::uint8_t* block);

  bool IsHandle(MemoryHandle handle) const { return handle >= 1 && handle <= capacity_; }
  Entry& EntryOf(MemoryHandle handle) { return entries_[handle]; }
  const Entry& EntryOf(MemoryHandle handle) const { return entries_[handle]; }
  // The budget check shared by both managers: true (and counted) when `size` more bytes fit.
  bool ReserveBytes(std::uint64_t size);
  void ReleaseBytes(std::uint64_t size) { bytesInUse_ -= size; }
  // Every handle below it is taken, so the search for a free one starts there. Kept by Free and
  // by the allocations, which take the lowest free handle.
  void NoteTaken(MemoryHandle handle) { lowestFree_ = handle + 1; }
  void NoteFreed(MemoryHandle handle) {
    if (handle < lowestFree_) lowestFree_ = handle;
  }
  // Frees every taken handle. A derived manager that overrides the block hooks calls it from its
  // own destructor: by the time the base destructor runs, the overrides are gone.
  void FreeAllHandles();

 private:
  std::uint32_t capacity_ = 0;
  std::unique_ptr<Entry[]> entries_;  // capacity + 1 entries; entry 0 is never used
  bool valid_ = false;
  std::uint64_t byteBudget_ = kNoByteBudget;
  std::uint64_t bytesInUse_ = 0;
  MemoryHandle lowestFree_ = 1;

  bool GrowTable();
};

}  // namespace gyrovue::imaging
