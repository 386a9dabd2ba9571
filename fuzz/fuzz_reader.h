// What the fuzz entry points share: a memory manager with a budget, so that a file claiming a
// huge image fails like a refused allocation instead of exhausting memory, and a walk over every
// byte a reader wrote, so that the sanitizers see a block that is shorter than it claims.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/flat_memory_manager.h"
#include "imaging/format_conversion.h"
#include "imaging/memory_block.h"

namespace gyrovue::fuzz {

inline constexpr std::uint64_t kBudgetBytes = std::uint64_t{64} << 20;

// Every pixel format a store may keep.
inline constexpr imaging::PixelFormat kFormats[] = {
    imaging::PixelFormat::kFileLayout, imaging::PixelFormat::kIndexed, imaging::PixelFormat::k565,
    imaging::PixelFormat::kBgr};

// A palette for the conversions that need one.
inline constexpr imaging::Palette kTargetPalette{};

// Reads the last byte of every row of the block.
inline void TouchRows(imaging::ListMemoryManager& memory, imaging::MemoryHandle block,
                      std::size_t rowBytes, int height) {
  for (int y = 0; y < height; ++y) {
    const imaging::BlockAccess row(memory, block,
                                   static_cast<std::size_t>(y) * rowBytes + rowBytes - 1, 1);
    if (row.Bytes() == nullptr) return;
    volatile std::uint8_t sink = *row.Bytes();
    (void)sink;
  }
}

// Converts a block of `kind`'s layout into each format and reads the result back.
inline void ConvertEverywhere(imaging::ListMemoryManager& memory,
                              imaging::PixelAllocator& allocator, imaging::MemoryHandle source,
                              imaging::ImageKind kind, const imaging::Palette* filePalette,
                              int width, int height) {
  const imaging::ConversionPalettes palettes{kTargetPalette.data(), filePalette, 16, 32};
  for (const imaging::PixelFormat format : kFormats) {
    const imaging::ConversionPlan plan = imaging::PlanConversion(kind, format, palettes);
    if (!plan.convert) continue;
    const std::size_t rowBytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(plan.converter.TargetBytes());
    const imaging::ScopedBlock target = imaging::AllocatePixelBlock(
        allocator, rowBytes * static_cast<std::size_t>(height), rowBytes);
    if (!target) continue;
    if (imaging::ConvertRows(memory, source, target.Get(), width, height, plan.converter) ==
        imaging::ConversionError::kNone) {
      TouchRows(memory, target.Get(), rowBytes, height);
    }
  }
}

}  // namespace gyrovue::fuzz
