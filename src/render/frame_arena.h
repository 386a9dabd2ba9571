// Storage that lives for one frame: what the projector hands the rasterizer (screen points and
// per-vertex attributes) is carved from chunks that are kept from frame to frame, so a frame
// allocates only while it needs more than any frame before it.
#pragma once

#include <cstddef>
#include <memory>

namespace gyrovue::render {

class FrameArena {
 public:
  // Chunks are at least this large; a larger request gets a chunk of its own size.
  static constexpr std::size_t kChunkBytes = std::size_t{64} << 10;

  FrameArena() = default;
  ~FrameArena();
  FrameArena(const FrameArena&) = delete;
  FrameArena& operator=(const FrameArena&) = delete;

  // `bytes` bytes, aligned for any scalar, valid until Reset; null when no chunk can be had.
  void* Allocate(std::size_t bytes);
  // Everything handed out is given back; the chunks stay.
  void Reset();
  // Bytes held in chunks, for tests.
  std::size_t Reserved() const;

 private:
  struct Chunk {
    std::unique_ptr<std::max_align_t[]> storage;
    std::size_t bytes = 0;
    std::unique_ptr<Chunk> next;
  };

  // A chunk after `current_` with room for `bytes`, linked in before the rest; null on failure.
  Chunk* InsertChunk(std::size_t bytes);

  std::unique_ptr<Chunk> first_;
  Chunk* current_ = nullptr;
  std::size_t used_ = 0;  // bytes of current_ handed out
};

}  // namespace gyrovue::render
