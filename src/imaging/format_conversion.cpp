/*
 * Decides which row converter an image's pixels need and runs it over them in pieces of whole
 * rows. PlanConversion picks the conversion through ConversionFor, fills in the palette or the
 * grey ramp and hands back a prepared converter. ConvertRows then applies that converter, reading
 * from a managed block or from plain bytes and writing into a block the caller has already
 * allocated. A plan is meant to be run only when its `convert` is true, since otherwise its
 * converter was never prepared.
 */
#include "imaging/format_conversion.h"

#include <algorithm>
#include <optional>

#include "imaging/memory_block.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

// The converter from the layout of `kind` to `format`; none when the layouts already agree.
std::optional<RowConversion> ConversionFor(ImageKind kind, PixelFormat format) {
  // Past this line three formats remain, so once a case below has ruled out its own layout and
  // tested `grey`, the other branch can mean just one format.
  if (format == PixelFormat::kFileLayout) return std::nullopt;
  const bool grey = format == PixelFormat::kIndexed;
  switch (kind) {
    case ImageKind::kPcx:
    case ImageKind::kBpc:
      if (grey) return std::nullopt;  // indices stay indices
      return format == PixelFormat::k565 ? RowConversion::kIndexTo565 : RowConversion::kIndexToBgr;
    case ImageKind::kHpc:
      if (format == PixelFormat::k565) return std::nullopt;
      return grey ? RowConversion::k565ToGrey : RowConversion::k565ToBgr;
    case ImageKind::kTpc:
    case ImageKind::kPcx24:
      if (format == PixelFormat::kBgr) return std::nullopt;
      return grey ? RowConversion::kBgrToGrey : RowConversion::kBgrTo565;
    case ImageKind::kUnknown:
    case ImageKind::kJpeg:
      // PlanConversion takes the lack of a converter as nothing to do, so these kinds come back
      // with `convert` false and no error.
      break;
  }
  return std::nullopt;
}

bool FromIndices(RowConversion conversion) {
  return conversion == RowConversion::kIndexTo565 || conversion == RowConversion::kIndexToBgr;
}

bool ToGrey(RowConversion conversion) {
  return conversion == RowConversion::k565ToGrey || conversion == RowConversion::kBgrToGrey;
}

struct RowSizes {
  std::size_t pixelsPerRow;
  std::size_t sourceRow;
  std::size_t targetRow;
};

RowSizes SizesOf(int width, const RowConverter& converter) {
  // Widened before multiplying, so that row sizes and the offsets built from them are computed in
  // size_t, not int.
  const auto w = static_cast<std::size_t>(width);
  return {w, w * static_cast<std::size_t>(converter.SourceBytes()),
          w * static_cast<std::size_t>(converter.TargetBytes())};
}

}  // namespace

const char* MessageOf(ConversionError error) {
  switch (error) {
    case ConversionError::kNone:
      return "";
    case ConversionError::kNoPaletteToExtend:
      return texts::kNoPaletteToExtend;
    case ConversionError::kNoPaletteToReduce:
      return texts::kNoPaletteToGenerate;
    case ConversionError::kNoMemory:
      return texts::kNoConversionMemory;
    case ConversionError::kNoAccess:
      return texts::kCannotAccessImageForConversion;
  }
  return "";
}

ConversionPlan PlanConversion(ImageKind kind, PixelFormat format,
                              const ConversionPalettes& palettes) {
  ConversionPlan plan;
  const std::optional<RowConversion> conversion = ConversionFor(kind, format);
  if (!conversion) return plan;
  plan.converter.conversion = *conversion;
  if (FromIndices(*conversion)) {
    // The file's own palette wins over the display's. The converter gets a pointer, not a copy, so
    // keep that palette alive until the rows are converted.
    plan.converter.palette = palettes.file != nullptr ? palettes.file->data() : palettes.target;
    if (plan.converter.palette == nullptr) plan.error = ConversionError::kNoPaletteToExtend;
  }
  if (ToGrey(*conversion)) {
    // The target palette is tested for presence alone; the converter itself receives the ramp's
    // base and count.
    if (palettes.target == nullptr) plan.error = ConversionError::kNoPaletteToReduce;
    plan.converter.greyBase = palettes.greyBase;
    plan.converter.greyCount = palettes.greyCount;
  }
  if (plan.error != ConversionError::kNone) return plan;
  plan.converter.Prepare();
  plan.convert = true;
  return plan;
}

ConversionError ConvertRows(ListMemoryManager& memory, MemoryHandle source, MemoryHandle target,
                            int width, int height, const RowConverter& converter) {
  // A zero width would make both row sizes zero, and the loop divides by them.
  if (width <= 0 || height <= 0) return ConversionError::kNoAccess;
  const RowSizes sizes = SizesOf(width, converter);
  const auto h = static_cast<std::size_t>(height);
  for (std::size_t r = 0; r < h;) {
    const BlockAccess in(memory, source, r * sizes.sourceRow, (h - r) * sizes.sourceRow);
    if (in.Bytes() == nullptr) return ConversionError::kNoAccess;
    const BlockAccess out(memory, target, r * sizes.targetRow, (h - r) * sizes.targetRow);
    // Whole rows only: a grant below one row would never advance.
    const std::size_t rows =
        std::min(in.Length() / sizes.sourceRow, out.Length() / sizes.targetRow);
    if (rows == 0) return ConversionError::kNoAccess;
    // With 200-byte source rows and 300-byte target rows, two grants of 1000 bytes hold 5 and 3
    // whole rows: 3 are converted, and the next accesses start at bytes 600 and 900.
    converter.Convert(in.Bytes(), out.Bytes(), rows * sizes.pixelsPerRow);
    r += rows;
  }
  return ConversionError::kNone;
}

ConversionError ConvertRows(std::span<const std::uint8_t> source, ListMemoryManager& memory,
                            MemoryHandle target, int width, int height,
                            const RowConverter& converter) {
  if (width <= 0 || height <= 0) return ConversionError::kNoAccess;
  const RowSizes sizes = SizesOf(width, converter);
  const auto h = static_cast<std::size_t>(height);
  // Dividing avoids a product that could overflow. With 300-byte rows, 1000 bytes cover 3 rows, so
  // a height of 4 is refused before anything is written; surplus bytes are ignored.
  if (source.size() / sizes.sourceRow < h) return ConversionError::kNoAccess;
  for (std::size_t r = 0; r < h;) {
    const BlockAccess out(memory, target, r * sizes.targetRow, (h - r) * sizes.targetRow);
    // The source is contiguous here, so the target's grant alone limits each round.
    const std::size_t rows = out.Length() / sizes.targetRow;
    if (rows == 0) return ConversionError::kNoAccess;
    converter.Convert(source.data() + r * sizes.sourceRow, out.Bytes(), rows * sizes.pixelsPerRow);
    r += rows;
  }
  return ConversionError::kNone;
}

}  // namespace gyrovue::imaging
