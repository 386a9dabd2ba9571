/*
 * Checks an arena that serves many blocks from chunks and keeps those chunks for the next frame.
 * Blocks are filled with a pattern and read back only after the last one has been handed out, so
 * that a later block overwriting an earlier one shows.
 */
#include "render/frame_arena.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "foundation/allocation.h"

namespace gyrovue::render {
namespace {

struct Block {
  std::uint8_t* at;
  std::size_t bytes;
};

// Fills every block with its own number, so that an overlap shows as a wrong byte.
std::vector<Block> FillBlocks(FrameArena& arena, const std::vector<std::size_t>& sizes) {
  std::vector<Block> blocks;
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    auto* at = static_cast<std::uint8_t*>(arena.Allocate(sizes[i]));
    // Stops at the first failure; callers compare the number of blocks with the number of sizes to
    // notice it.
    if (at == nullptr) return blocks;
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % alignof(std::max_align_t), 0u) << i;
    // The value wraps to one byte, and ExpectIntact casts in the same way.
    std::memset(at, static_cast<int>(i + 1), sizes[i]);
    blocks.push_back(Block{at, sizes[i]});
  }
  return blocks;
}

void ExpectIntact(const std::vector<Block>& blocks) {
  for (std::size_t i = 0; i < blocks.size(); ++i)
    for (std::size_t k = 0; k < blocks[i].bytes; ++k)
      ASSERT_EQ(blocks[i].at[k], static_cast<std::uint8_t>(i + 1)) << "block " << i;
}

TEST(FrameArena, BlocksNeverOverlapAndAFrameLikeTheLastAllocatesNothing) {
  // Small ones filling several chunks, one larger than a chunk, and an empty request.
  std::vector<std::size_t> sizes(3000, 100);
  sizes[1500] = 3 * FrameArena::kChunkBytes + 5;
  sizes[10] = 0;
  FrameArena arena;
  std::vector<Block> first = FillBlocks(arena, sizes);
  ASSERT_EQ(first.size(), sizes.size());
  ExpectIntact(first);
  const std::size_t reserved = arena.Reserved();
  // The requests add up to 195 bytes less than this bound, but aligning the 100-byte blocks to 8
  // or 16 adds far more than that.
  EXPECT_GE(reserved, 300000u + 3 * FrameArena::kChunkBytes);

  arena.Reset();
  // Opened after Reset and kept for the whole second pass, so each block has to come from a chunk
  // already held.
  AllocationFaultScope noMore(1, true);
  const std::vector<Block> again = FillBlocks(arena, sizes);
  ASSERT_EQ(again.size(), sizes.size()) << "the chunks of the last frame serve this one";
  ExpectIntact(again);
  EXPECT_EQ(arena.Reserved(), reserved);
}

TEST(FrameArena, ARequestNoChunkCanServeFails) {
  FrameArena arena;
  {
    AllocationFaultScope fault(1);
    EXPECT_EQ(arena.Allocate(16), nullptr);
  }
  EXPECT_NE(arena.Allocate(16), nullptr) << "a later request recovers";
  EXPECT_EQ(arena.Allocate(kMaxAllocationBytes + 1), nullptr);
  // Rounding SIZE_MAX up for alignment would wrap to a small number, so the size has to be refused
  // first.
  EXPECT_EQ(arena.Allocate(SIZE_MAX), nullptr);
}

}  // namespace
}  // namespace gyrovue::render
