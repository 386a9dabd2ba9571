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
  // An image whose decode needs more bytes than this (its pixels, and the decoder's own working
  // memory, which for a file of several scans holds every coefficient) is refused before its
  // first row; 0: no limit.
  std::uint64_t memoryLimit = 0;
};

enum class JpegDecodeResult {
  kDecoded,
  kDecoderError,   // the decoder's error exit was taken; its message is on stderr
  kTooLarge,       // the image is larger than any pixel block may be
  kOverBudget,     // the decode would need more than the memory limit
  kDataEndsEarly,  // the data runs out before half of the image's rows
  kNoTarget,       // no pixel block could be had
};

struct JpegDecodeOutcome {
  JpegDecodeResult result = JpegDecodeResult::kDecoderError;
  int width = 0;  // known from the header on, also when the decode failed later
  int height = 0;
  ScopedBlock target;  // the pixel block; after a failure its content is of no use
};

JpegDecodeOutcome DecodeJpegInto(const JpegDecodeRequest& request);

// The text a failure of the data itself is reported with (it fails the same way whenever the data
// is decoded); null for kDecoded and kNoTarget, which say nothing about the data.
const char* JpegFailureText(JpegDecodeResult result);

// What a decode would find against the data before its first row, without decoding it: its size
// and memory checks, and, when the data does not end with an end-of-image marker, where it runs
// out. kDecoded when nothing stands against it; nothing is allocated from the request's allocator
// and nothing is written to the standard error stream.
JpegDecodeResult InspectJpeg(const JpegDecodeRequest& request);

}  // namespace gyrovue::imaging
