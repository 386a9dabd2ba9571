// JPEG glue: decodes compressed data held in a memory-manager block straight into a pixel block
// in a store's format, reading the data in pieces of at most 4096 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

#include "imaging/list_memory_manager.h"
#include "imaging/memory_block.h"

namespace gyrovue::imaging {

struct JpegDecodeRequest {
  // Where the pixel block comes from; its manager also holds the compressed data.
  PixelAllocator* allocator = nullptr;
  MemoryHandle source = 0;
  std::size_t sourceSize = 0;
  int bytesPerPixel = 2;  // 1: grey-ramp index, 2: 5-6-5, 3: blue, green, red
  int greyBase = 0;
  int greyCount = 0;
  // A block already obtained for an image of known size, or 0: then one is asked for once the
  // size is known. The decode owns it from here; the outcome hands it back.
  MemoryHandle target = 0;
  int knownWidth = 0;
  int knownHeight = 0;
};

enum class JpegDecodeResult {
  kDecoded,
  kDecoderError,  // the decoder's error exit was taken; its message is on stderr
  kTooLarge,      // the image is larger than any pixel block may be
  kNoTarget,      // no pixel block could be had
};

struct JpegDecodeOutcome {
  JpegDecodeResult result = JpegDecodeResult::kDecoderError;
  int width = 0;  // known from the header on, also when the decode failed later
  int height = 0;
  ScopedBlock target;  // the pixel block; after a failure its content is of no use
};

JpegDecodeOutcome DecodeJpegInto(const JpegDecodeRequest& request);

}  // namespace gyrovue::imaging
