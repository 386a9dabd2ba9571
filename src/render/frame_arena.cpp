/*
 * Hands out blocks by moving an offset through a linked chain of chunks. Allocate goes on to the
 * next chunk when the current one is too full, and InsertChunk adds one where none fits. Reset
 * only rewinds to the head of the chain, so later allocations reuse the same memory and earlier
 * pointers must no longer be used.
 */
#include "render/frame_arena.h"

#include <utility>

#include "foundation/allocation.h"

namespace gyrovue::render {
namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t RoundUp(std::size_t bytes) {
  return (bytes + kAlign - 1) / kAlign * kAlign;
}

}  // namespace

FrameArena::~FrameArena() {
  // Iterative, so that a long chain cannot exhaust the stack.
  std::unique_ptr<Chunk> chunk = std::move(first_);
  // The move takes `next` out of the old chunk before that chunk is deleted, so each deletion
  // frees one chunk only.
  while (chunk != nullptr)
    chunk = std::move(chunk->next);
}

FrameArena::Chunk* FrameArena::InsertChunk(std::size_t bytes) {
  if (bytes > kMaxAllocationBytes) return nullptr;
  const std::size_t size = RoundUp(bytes > kChunkBytes ? bytes : kChunkBytes);
  std::unique_ptr<Chunk> chunk(TryNew<Chunk>());
  if (chunk == nullptr) return nullptr;
  chunk->storage.reset(TryNewArray<std::max_align_t>(size / kAlign));
  if (chunk->storage == nullptr) return nullptr;
  chunk->bytes = size;
  std::unique_ptr<Chunk>& link = current_ != nullptr ? current_->next : first_;
  // The rest of the chain must be moved behind the new chunk first; assigning to `link` before
  // that would delete it.
  chunk->next = std::move(link);
  link = std::move(chunk);
  return link.get();
}

void* FrameArena::Allocate(std::size_t bytes) {
  const std::size_t size = RoundUp(bytes == 0 ? 1 : bytes);
  // Rounding up a size close to the maximum wraps round to a small number, which shows here.
  if (size < bytes) return nullptr;
  if (current_ == nullptr || current_->bytes - used_ < size) {
    Chunk* next = current_ != nullptr ? current_->next.get() : first_.get();
    // A following chunk that is too small is not lost: the new one goes in before it, and it stays
    // next in line.
    if (next == nullptr || next->bytes < size) next = InsertChunk(size);
    if (next == nullptr) return nullptr;
    current_ = next;
    used_ = 0;
  }
  auto* start = reinterpret_cast<std::byte*>(current_->storage.get());
  void* block = start + used_;
  used_ += size;
  return block;
}

void FrameArena::Reset() {
  current_ = nullptr;
  used_ = 0;
}

std::size_t FrameArena::Reserved() const {
  std::size_t total = 0;
  for (const Chunk* c = first_.get(); c != nullptr; c = c->next.get())
    total += c->bytes;
  return total;
}

}  // namespace gyrovue::render
