// The xPC reader over the input bytes, read as each of the three kinds: the header and palette
// checks, the copy into a block, and the conversions straight from the file's bytes.
#include <span>

#include "fuzz_reader.h"
#include "imaging/xpc_reader.h"

namespace {

using namespace gyrovue;

// Takes one kind through parsing, copying and converting, and stops quietly at the first step that
// refuses. `kind` and `bytesPerPixel` must describe the same layout: parsing and the row size go
// by the number, the conversion plans by the kind.
void ReadAs(std::span<const std::uint8_t> bytes, imaging::ImageKind kind, int bytesPerPixel) {
  const imaging::XpcFile file = imaging::ParseXpc(bytes, bytesPerPixel);
  if (file.error != imaging::XpcError::kNone) return;
  // Made afresh on each call, so what one kind allocates does not reduce the budget of the next.
  imaging::FlatMemoryManager memory(16, fuzz::kBudgetBytes);
  imaging::DirectPixelAllocator allocator(memory);
  const imaging::Palette* palette = file.hasPalette ? &file.palette : nullptr;
  const imaging::ColourMap map =
      imaging::BuildColourMap(fuzz::kTargetPalette.data(), palette, imaging::PixelFormat::kIndexed);
  const imaging::XpcPixels copied = imaging::CopyXpcPixels(file, &map, allocator);
  if (copied.error != imaging::XpcError::kNone) return;
  // For a width of 10 the rows checked are 10, 20 or 30 bytes long, depending on the kind.
  const std::size_t rowBytes =
      static_cast<std::size_t>(file.width) * static_cast<std::size_t>(bytesPerPixel);
  fuzz::TouchRows(memory, copied.pixels.Get(), rowBytes, file.height);
  const imaging::ConversionPalettes palettes{fuzz::kTargetPalette.data(), palette, 16, 32};
  for (const imaging::PixelFormat format : fuzz::kFormats) {
    const imaging::ConversionPlan plan = imaging::PlanConversion(kind, format, palettes);
    if (!plan.convert) continue;
    // Sized by the converter's output, which may differ from the bytes per pixel in the file.
    const std::size_t targetRow = static_cast<std::size_t>(file.width) *
                                  static_cast<std::size_t>(plan.converter.TargetBytes());
    const imaging::ScopedBlock target = imaging::AllocatePixelBlock(
        allocator, targetRow * static_cast<std::size_t>(file.height), targetRow);
    // The source is the file's own pixels, not the block copied above, so `bytes` must stay alive
    // throughout. A refused allocation skips the format, and the rows are read back only after a
    // conversion that succeeded.
    if (target && imaging::ConvertRows(file.pixels, memory, target.Get(), file.width, file.height,
                                       plan.converter) == imaging::ConversionError::kNone) {
      fuzz::TouchRows(memory, target.Get(), targetRow, file.height);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> bytes(data, size);
  // Each call parses the bytes anew, so a refusal as one kind does not keep the others from being
  // tried.
  ReadAs(bytes, imaging::ImageKind::kBpc, 1);
  ReadAs(bytes, imaging::ImageKind::kHpc, 2);
  ReadAs(bytes, imaging::ImageKind::kTpc, 3);
  return 0;
}
