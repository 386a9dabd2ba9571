/*
 * Hands out numbered handles for blocks of bytes, each held as a chain of separately allocated
 * pieces and counted against an optional byte budget. Allocate reserves the budget first, then
 * takes a table slot, then builds the chain, and a failure on the way undoes the earlier steps.
 * Callers reach the bytes through Access, which may grant less than was asked because one address
 * can only span one piece, so long ranges are walked in a loop. A slot whose size is 0 counts as
 * free, and the handle searches and Free rely on that.
 */
#include "imaging/list_memory_manager.h"

#include "foundation/allocation.h"
#include "imaging/diagnostics.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

// Pieces are limited to what a signed 32-bit length can express.
constexpr std::size_t kMaxChunkBytes = 2147483647;

}  // namespace

void ListMemoryManager::FreeFlatBlock::operator()(std::uint8_t* block) const {
  FreeAllocation(block);
}

ListMemoryManager::ListMemoryManager(std::uint32_t capacity, std::uint64_t byteBudget)
    : capacity_(capacity), byteBudget_(byteBudget) {
  // One slot more than the capacity, because handle 0 means failure and slot 0 is never handed
  // out.
  entries_.reset(TryNewArray<Entry>(std::size_t{capacity} + 1));
  if (!entries_) {
    capacity_ = 0;
    return;
  }
  valid_ = true;
}

ListMemoryManager::~ListMemoryManager() {
  // Must run before the table goes: the chain nodes hold their pieces as plain pointers and would
  // not free them.
  FreeAllHandles();
}

void ListMemoryManager::FreeAllHandles() {
  if (!entries_) return;
  for (MemoryHandle h = 1; h <= capacity_; ++h) {
    if (entries_[h].size != 0) Free(h);
  }
}

bool ListMemoryManager::IsValid() const {
  return valid_;
}

bool ListMemoryManager::ReserveBytes(std::uint64_t size) {
  // Testing the size first keeps the subtraction from wrapping. With a budget of 100 and 70 in
  // use, 30 passes (70 > 70 is false) and 40 is refused (70 > 60).
  if (byteBudget_ != kNoByteBudget && (size > byteBudget_ || bytesInUse_ > byteBudget_ - size)) {
    return false;
  }
  bytesInUse_ += size;
  return true;
}

std::uint64_t ListMemoryManager::BytesFree() const {
  if (byteBudget_ == kNoByteBudget) return kMaxBlockBytes;
  return bytesInUse_ < byteBudget_ ? byteBudget_ - bytesInUse_ : 0;
}

bool ListMemoryManager::GrowTable() {
  constexpr std::uint32_t kMostHandles = std::uint32_t{1} << 31;
  if (!valid_ || capacity_ >= kMostHandles) return false;
  // Capacity is below 2^31 here, so doubling still fits in 32 bits.
  const std::uint32_t grown = capacity_ < 8 ? 16 : capacity_ * 2;
  std::unique_ptr<Entry[]> entries(TryNewArray<Entry>(std::size_t{grown} + 1));
  if (!entries) return false;
  // Entries keep their index, so handles already given out stay valid.
  for (MemoryHandle h = 1; h <= capacity_; ++h)
    entries[h] = std::move(entries_[h]);
  entries_ = std::move(entries);
  capacity_ = grown;
  return true;
}

MemoryHandle ListMemoryManager::TakeFreeHandle() {
  const MemoryHandle h = FindFreeHandle();
  if (h != 0) return h;
  // Read before GrowTable changes the capacity: a full table of 16 grows to 32 and the new handle
  // is 17.
  const std::uint32_t first = capacity_ + 1;
  return GrowTable() ? first : 0;
}

MemoryHandle ListMemoryManager::Allocate(std::uint64_t size, std::uint32_t unit) {
  if (size == 0 || size > kMaxBlockBytes || unit == 0 || !valid_) return 0;
  if (!ReserveBytes(size)) return 0;
  const MemoryHandle h = TakeFreeHandle();
  if (h == 0) {
    ReleaseBytes(size);
    return 0;
  }
  // The size is set only after the chain is complete, so until then the slot still reads as free.
  if (AllocateChunks(h, static_cast<std::size_t>(size), unit)) {
    entries_[h].size = static_cast<std::size_t>(size);
    NoteTaken(h);
    return h;
  }
  ReleaseBytes(size);
  ClearEntry(h);
  return 0;
}

bool ListMemoryManager::AllocateChunks(MemoryHandle handle, std::size_t size, std::uint32_t unit) {
  if (size == 0) {
    WriteConsole(texts::kZeroSizeAllocation);
    return false;
  }
  FreeChunks(handle);
  std::unique_ptr<Chunk>* tail = &entries_[handle].chunks;
  std::size_t remaining = size;
  while (remaining > 0) {
    const std::size_t before = remaining;
    std::uint8_t* block = AllocateBlock(&remaining, unit);
    if (block == nullptr) break;
    std::unique_ptr<Chunk> chunk(TryNew<Chunk>());
    if (!chunk) {
      FreeBlock(block, before - remaining);
      // Without this, a node failing on the last piece would leave remaining at 0 and pass for
      // success.
      remaining = before;
      break;
    }
    chunk->block = block;
    chunk->length = before - remaining;
    *tail = std::move(chunk);
    tail = &(*tail)->next;
  }
  if (remaining == 0) return true;
  FreeChunks(handle);
  return false;
}

std::uint8_t* ListMemoryManager::AllocateBlock(std::size_t* remaining, std::uint32_t unit) {
  std::size_t take = *remaining;
  if (take == 0) return nullptr;
  // Cuts at a whole number of units, so a unit such as a pixel row never straddles two pieces. A
  // unit of 3000 gives pieces of at most 2147481000 bytes.
  if (take > kMaxChunkBytes) take = kMaxChunkBytes / unit * unit;
  // A unit above the piece limit leaves nothing to take; looping on 0-byte pieces would never end.
  if (take == 0) return nullptr;
  auto* block = static_cast<std::uint8_t*>(TryAllocate(take));
  if (block == nullptr) return nullptr;
  *remaining -= take;
  return block;
}

void ListMemoryManager::Free(MemoryHandle handle) {
  // A slot already free is ignored, so freeing twice does not release its bytes twice.
  if (!IsHandle(handle) || entries_[handle].size == 0) return;
  ReleaseBytes(entries_[handle].size);
  FreeChunks(handle);
  ClearEntry(handle);
  NoteFreed(handle);
}

void ListMemoryManager::FreeChunks(MemoryHandle handle) {
  std::unique_ptr<Chunk> chunk = std::move(entries_[handle].chunks);
  // A loop, not the nodes' destructors: a block in many pieces would recurse as deep.
  while (chunk) {
    FreeBlock(chunk->block, chunk->length);
    // The next node is detached before the old one is deleted, so each deletion ends with that
    // node.
    chunk = std::move(chunk->next);
  }
}

MemoryHandle ListMemoryManager::FindFreeHandle() const {
  // Starting here is right only while no free slot lies below lowestFree_.
  for (MemoryHandle h = lowestFree_; h <= capacity_; ++h) {
    if (entries_[h].size == 0) return h;
  }
  return 0;
}

void ListMemoryManager::ClearEntry(MemoryHandle handle) {
  entries_[handle].block.reset();
  entries_[handle].size = 0;
}

ListMemoryManager::Chunk* ListMemoryManager::LocateChunk(MemoryHandle handle, std::size_t offset,
                                                         std::size_t* bytesAfter,
                                                         std::size_t* offsetWithin) const {
  if (!IsHandle(handle)) return nullptr;
  std::size_t start = 0;
  for (Chunk* c = entries_[handle].chunks.get(); c != nullptr; c = c->next.get()) {
    // The offset is never below start, so this cannot wrap. With pieces of 100 and 50 bytes,
    // offset 120 lands 20 into the second with 30 bytes left; offset 150 finds none.
    if (offset - start < c->length) {
      if (bytesAfter) *bytesAfter = start + c->length - offset;
      if (offsetWithin) *offsetWithin = offset - start;
      return c;
    }
    start += c->length;
  }
  return nullptr;
}

std::uint8_t* ListMemoryManager::Access(MemoryHandle handle, std::size_t offset,
                                        std::size_t* length, std::size_t* before) {
  std::size_t after = 0, within = 0;
  Chunk* chunk = LocateChunk(handle, offset, &after, &within);
  if (chunk == nullptr) return nullptr;
  std::uint8_t* address = LockBlock(chunk->block);
  if (address == nullptr) return nullptr;
  // Both lengths are only ever lowered, to what this piece holds after and before the offset.
  if (*length > after) *length = after;
  if (before != nullptr && *before > within) *before = within;
  return address + within;
}

void ListMemoryManager::EndAccess(MemoryHandle handle, std::size_t offset) {
  Chunk* chunk = LocateChunk(handle, offset, nullptr, nullptr);
  if (chunk != nullptr) UnlockBlock(chunk->block);
}

std::size_t ListMemoryManager::Size(MemoryHandle handle) const {
  return IsHandle(handle) ? entries_[handle].size : 0;
}

void ListMemoryManager::FreeBlock(std::uint8_t* block, std::size_t) {
  FreeAllocation(block);
}

std::uint8_t* ListMemoryManager::LockBlock(std::uint8_t* block) {
  return block;
}

void ListMemoryManager::UnlockBlock(std::uint8_t*) {}

bool ListMemoryManager::CheckConsistency() const {
  if (!valid_) return true;
  std::uint64_t total = 0;
  for (MemoryHandle h = 1; h <= capacity_; ++h) {
    std::size_t covered = 0;
    for (const Chunk* c = entries_[h].chunks.get(); c != nullptr; c = c->next.get()) {
      if (c->block == nullptr || c->length == 0) return false;
      covered += c->length;
    }
    // Also catches a free slot that still owns pieces, since its size is 0.
    if (covered != entries_[h].size) return false;
    total += covered;
  }
  return total == bytesInUse_;
}

}  // namespace gyrovue::imaging
