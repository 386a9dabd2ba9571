// xPC files (BPC, HPC, TPC): width and height as signed 16-bit values, then the raw pixels of 1,
// 2 or 3 bytes each; a BPC file may end with a palette. The pixels need no decoding, so the
// parse only points at them, and the caller copies or converts them into its own block.
#pragma once

#include <cstdint>
#include <span>

#include "imaging/colour_conversion.h"
#include "imaging/image_format.h"
#include "imaging/memory_block.h"

namespace gyrovue::imaging {

// The file header as it lies in the file, little-endian.
struct XpcFileHeader {
  std::uint8_t width[2];
  std::uint8_t height[2];
};
static_assert(sizeof(XpcFileHeader) == 4);

enum class XpcError {
  kNone,
  kShortHeader,  // fewer than 4 bytes
  kBadSize,      // a side not above 0, or more pixels than a pixel block holds
  kTruncated,    // fewer pixel bytes than the header promises
  kNoMemory,     // no block for the pixels
  kNoAccess,     // the block could not be reached
};

const char* MessageOf(XpcError error);

struct XpcFile {
  XpcError error = XpcError::kNone;
  int width = 0;
  int height = 0;
  int bytesPerPixel = 0;
  std::span<const std::uint8_t> pixels;  // rows top first, width x bytesPerPixel bytes each
  // Only a BPC file has one: whatever follows its pixels; entries the file cuts short are black.
  bool hasPalette = false;
  Palette palette{};
};

// Checks the header against the file's length; nothing is allocated. `bytesPerPixel` is 1, 2
// or 3, from the file's extension.
XpcFile ParseXpc(std::span<const std::uint8_t> bytes, int bytesPerPixel);

struct XpcPixels {
  XpcError error = XpcError::kNone;
  ScopedBlock pixels;  // empty on failure
};

// The pixels of `file` copied into a block from `allocator` in the pieces its manager grants,
// every byte through `colourMap` when one is given.
XpcPixels CopyXpcPixels(const XpcFile& file, const ColourMap* colourMap, PixelAllocator& allocator);

}  // namespace gyrovue::imaging
