// The PCX reader over the input bytes: the header, the palette, the run-length data, and the
// conversions of what it decoded.
#include <span>

#include "fuzz_reader.h"
#include "imaging/pcx_reader.h"

// Returns 0 on a refused file as well: a refusal is an ordinary outcome here, and only a crash or
// a sanitizer report counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace gyrovue;
  const std::span<const std::uint8_t> bytes(data, size);
  const imaging::PcxFile file = imaging::ParsePcx(bytes);
  if (file.error != imaging::PcxError::kNone) return 0;
  imaging::FlatMemoryManager memory(16, fuzz::kBudgetBytes);
  imaging::DirectPixelAllocator allocator(memory);
  // Null tells the colour map and the conversions that the file brought no palette. Otherwise it
  // points into `file`, which must outlive both uses.
  const imaging::Palette* palette = file.hasPalette ? &file.palette : nullptr;
  const imaging::ColourMap map =
      imaging::BuildColourMap(fuzz::kTargetPalette.data(), palette, imaging::PixelFormat::kIndexed);
  const imaging::PcxPixels decoded = imaging::DecodePcx(bytes, file.layout, map, allocator);
  if (decoded.error != imaging::PcxError::kNone) return 0;
  const imaging::PcxLayout& layout = file.layout;
  // One byte per plane for each pixel: a width of 10 with 3 planes gives rows of 30 bytes.
  const std::size_t rowBytes =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.planes);
  fuzz::TouchRows(memory, decoded.pixels.Get(), rowBytes, layout.height);
  // The kind has to agree with the decoded layout, since the conversion is planned from it.
  fuzz::ConvertEverywhere(
      memory, allocator, decoded.pixels.Get(),
      layout.planes == 3 ? imaging::ImageKind::kPcx24 : imaging::ImageKind::kPcx, palette,
      layout.width, layout.height);
  return 0;
}
