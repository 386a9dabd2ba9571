/*
 * Ties blocks and accesses to the lifetime of objects, and routes pixel requests through an
 * allocator. ScopedBlock gives its handle back to the manager it was built with; BlockAccess pairs
 * a granted Access with one EndAccess at the same offset. WriteBlock and AllocatePixelBlock build
 * on these.
 */
#include "imaging/memory_block.h"

#include <cstring>
#include <utility>

#include "imaging/image_format.h"

namespace gyrovue::imaging {

ScopedBlock& ScopedBlock::operator=(ScopedBlock&& other) noexcept {
  if (this != &other) {
    // Must run before memory_ changes, as the old handle belongs to the old manager.
    Reset();
    memory_ = other.memory_;
    handle_ = other.Release();
  }
  return *this;
}

MemoryHandle ScopedBlock::Release() {
  return std::exchange(handle_, 0);
}

void ScopedBlock::Reset() {
  if (handle_ != 0 && memory_ != nullptr) memory_->Free(handle_);
  handle_ = 0;
}

BlockAccess::BlockAccess(ListMemoryManager& memory, MemoryHandle handle, std::size_t offset,
                         std::size_t wanted)
    : memory_(memory), handle_(handle), offset_(offset), length_(wanted) {
  address_ = memory_.Access(handle_, offset_, &length_, nullptr);
  // A refused access must not report the wanted count as granted.
  if (address_ == nullptr) length_ = 0;
}

BlockAccess::~BlockAccess() {
  if (address_ != nullptr) memory_.EndAccess(handle_, offset_);
}

bool WriteBlock(ListMemoryManager& memory, MemoryHandle handle,
                std::span<const std::uint8_t> bytes) {
  return WriteInPieces(memory, handle, bytes,
                       [](const std::uint8_t* from, std::uint8_t* to, std::size_t count) {
                         std::memcpy(to, from, count);
                       });
}

ScopedBlock AllocatePixelBlock(PixelAllocator& allocator, std::uint64_t bytes, std::uint64_t unit) {
  return ScopedBlock(allocator.PixelMemory(), allocator.AllocatePixels(bytes, unit));
}

MemoryHandle DirectPixelAllocator::AllocatePixels(std::uint64_t bytes, std::uint64_t unit) {
  // As unit may not exceed bytes, the size limit bounds it too before it is narrowed to 32 bits.
  if (bytes == 0 || bytes > kMaxPixelBlockBytes || unit == 0 || unit > bytes) return 0;
  return memory_.Allocate(bytes, static_cast<std::uint32_t>(unit));
}

}  // namespace gyrovue::imaging
