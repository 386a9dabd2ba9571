// The JPEG decoder over the input bytes, held in a block as a store holds compressed data, and
// decoded into each of the three target sizes.
#include <span>

#include "fuzz_reader.h"
#include "imaging/jpeg_decoder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gyrovue;
  if (size == 0) return 0;
  imaging::FlatMemoryManager memory(16, fuzz::kBudgetBytes);
  imaging::DirectPixelAllocator allocator(memory);
  const imaging::ScopedBlock source(memory, memory.Allocate(size, 1));
  if (!source || !imaging::WriteBlock(memory, source.Get(), std::span(data, size))) return 0;
  for (int bytesPerPixel = 1; bytesPerPixel <= 3; ++bytesPerPixel) {
    imaging::JpegDecodeRequest request;
    request.allocator = &allocator;
    request.source = source.Get();
    request.sourceSize = size;
    request.bytesPerPixel = bytesPerPixel;
    request.greyBase = 16;
    request.greyCount = 32;
    const imaging::JpegDecodeOutcome outcome = imaging::DecodeJpegInto(request);
    if (outcome.result != imaging::JpegDecodeResult::kDecoded) continue;
    fuzz::TouchRows(
        memory, outcome.target.Get(),
        static_cast<std::size_t>(outcome.width) * static_cast<std::size_t>(bytesPerPixel),
        outcome.height);
  }
  return 0;
}
