// Bringing freshly read pixels into a store's pixel format: which row converter an image needs,
// and running it into a new block, row range by row range as the memory manager grants them.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/colour_conversion.h"
#include "imaging/image_format.h"
#include "imaging/list_memory_manager.h"

namespace gyrovue::imaging {

// The palettes and the grey ramp a conversion may read.
struct ConversionPalettes {
  const ColorRGB* target = nullptr;  // the display's palette, or null
  const Palette* file = nullptr;     // the palette the file brought, or null
  int greyBase = 0;
  int greyCount = 255;
};

enum class ConversionError {
  kNone,
  kNoPaletteToExtend,  // an index image to be expanded, and no palette for it
  kNoPaletteToReduce,  // a colour image to become grey indices, and no target palette
  kNoMemory,           // no block for the converted pixels
  kNoAccess,           // an access to either block was refused or shorter than a row
};

const char* MessageOf(ConversionError error);

// What an image read as `kind` needs to be in `format`: nothing (`convert` false), one prepared
// converter, or an error when a palette it needs is missing.
struct ConversionPlan {
  ConversionError error = ConversionError::kNone;
  bool convert = false;
  RowConverter converter;
};

ConversionPlan PlanConversion(ImageKind kind, PixelFormat format,
                              const ConversionPalettes& palettes);

// Converts `width` x `height` pixels into `target`, a block of the converted size: from `source`,
// a block of the file's layout, or from the file's own bytes. kNone or kNoAccess.
ConversionError ConvertRows(ListMemoryManager& memory, MemoryHandle source, MemoryHandle target,
                            int width, int height, const RowConverter& converter);
ConversionError ConvertRows(std::span<const std::uint8_t> source, ListMemoryManager& memory,
                            MemoryHandle target, int width, int height,
                            const RowConverter& converter);

}  // namespace gyrovue::imaging
