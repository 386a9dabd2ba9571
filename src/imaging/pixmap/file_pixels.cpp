#include "imaging/pixmap/file_pixels.h"

#include <type_traits>
#include <utility>

#include "imaging/format_conversion.h"
#include "imaging/pcx_reader.h"
#include "imaging/xpc_reader.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

constexpr const char* kChangedShape = texts::kPictureLoadError;

int XpcBytesPerPixel(ImageKind kind) {
  if (kind == ImageKind::kBpc) return 1;
  return kind == ImageKind::kHpc ? 2 : 3;
}

FilePixels Failed(const char* message) {
  FilePixels failed;
  failed.outcome = StepOutcome::Failed(message);
  return failed;
}

// The bytes per pixel of an image with `fileBytes` once it is in the store's format.
int StoredBytesPerPixel(PixelFormat format, int fileBytes) {
  switch (format) {
    case PixelFormat::kIndexed:
      return 1;
    case PixelFormat::k565:
      return 2;
    case PixelFormat::kBgr:
      return 3;
    case PixelFormat::kFileLayout:
      break;
  }
  return fileBytes;
}

bool KeepsSize(const ImageSize* keepSize, int width, int height) {
  return keepSize == nullptr || (keepSize->width == width && keepSize->height == height);
}

ConversionPalettes PalettesOf(const StoreFormat& store, const Palette* filePalette) {
  return ConversionPalettes{store.targetPalette, filePalette, store.greyBase, store.greyCount};
}

FilePixels Pixels(ScopedBlock block, int width, int height, int bytesPerPixel, ImageKind kind) {
  FilePixels read;
  read.pixels = std::move(block);
  read.width = width;
  read.height = height;
  read.bytesPerPixel = bytesPerPixel;
  read.kind = kind;
  return read;
}

// A new block of the converted size, filled from `source` (the file's own bytes or a block in the
// file's layout). `noMemory` is the text when the block cannot be had.
template <class Source>
FilePixels Convert(const Source& source, int width, int height, const RowConverter& converter,
                   ImageKind kind, const char* noMemory, PixelAllocator& allocator) {
  const std::uint64_t rowBytes =
      static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(converter.TargetBytes());
  ScopedBlock target =
      AllocatePixelBlock(allocator, rowBytes * static_cast<std::uint64_t>(height), rowBytes);
  if (!target) return Failed(noMemory);
  ConversionError error = ConversionError::kNone;
  if constexpr (std::is_same_v<Source, ScopedBlock>) {
    error =
        ConvertRows(allocator.PixelMemory(), source.Get(), target.Get(), width, height, converter);
  } else {
    error = ConvertRows(source, allocator.PixelMemory(), target.Get(), width, height, converter);
  }
  if (error != ConversionError::kNone) return Failed(MessageOf(error));
  return Pixels(std::move(target), width, height, converter.TargetBytes(), kind);
}

FilePixels ReadXpc(ImageKind kind, std::span<const std::uint8_t> bytes, const StoreFormat& store,
                   const ImageSize* keepSize, PixelAllocator& allocator) {
  const XpcFile file = ParseXpc(bytes, XpcBytesPerPixel(kind));
  if (file.error != XpcError::kNone) return Failed(MessageOf(file.error));
  // An image too large to be kept is a bad file, not a lack of memory.
  if (!FitsPixelBlock(file.width, file.height,
                      StoredBytesPerPixel(store.format, file.bytesPerPixel))) {
    return Failed(MessageOf(XpcError::kBadSize));
  }
  if (!KeepsSize(keepSize, file.width, file.height)) return Failed(kChangedShape);
  const Palette* palette = file.hasPalette ? &file.palette : nullptr;
  const ConversionPlan plan = PlanConversion(kind, store.format, PalettesOf(store, palette));
  if (plan.error != ConversionError::kNone) return Failed(MessageOf(plan.error));
  if (plan.convert) {
    // Straight from the file's bytes: they are in memory already, so a block of the file's
    // layout would only be a copy.
    return Convert(file.pixels, file.width, file.height, plan.converter, kind,
                   MessageOf(XpcError::kNoMemory), allocator);
  }
  // Indices kept as indices are mapped into the target palette on the way.
  const ColourMap colourMap = BuildColourMap(store.targetPalette, palette, store.format);
  const bool mapIndices = palette != nullptr && store.targetPalette != nullptr;
  XpcPixels copied = CopyXpcPixels(file, mapIndices ? &colourMap : nullptr, allocator);
  if (copied.error != XpcError::kNone) return Failed(MessageOf(copied.error));
  return Pixels(std::move(copied.pixels), file.width, file.height, file.bytesPerPixel, kind);
}

FilePixels ReadPcx(std::span<const std::uint8_t> bytes, const StoreFormat& store,
                   const ImageSize* keepSize, PixelAllocator& allocator) {
  const PcxFile file = ParsePcx(bytes);
  if (file.error != PcxError::kNone) return Failed(MessageOf(file.error));
  const PcxLayout& layout = file.layout;
  if (!FitsPixelBlock(layout.width, layout.height,
                      StoredBytesPerPixel(store.format, layout.planes))) {
    return Failed(MessageOf(PcxError::kBadSize));
  }
  if (!KeepsSize(keepSize, layout.width, layout.height)) return Failed(kChangedShape);
  const Palette* palette = file.hasPalette ? &file.palette : nullptr;
  PcxPixels decoded = DecodePcx(
      bytes, layout, BuildColourMap(store.targetPalette, palette, store.format), allocator);
  if (decoded.error != PcxError::kNone) return Failed(MessageOf(decoded.error));
  // Taken from what the file holds on every load: the file may have changed since.
  const ImageKind kind = layout.planes == 3 ? ImageKind::kPcx24 : ImageKind::kPcx;
  const ConversionPlan plan = PlanConversion(kind, store.format, PalettesOf(store, palette));
  if (plan.error != ConversionError::kNone) return Failed(MessageOf(plan.error));
  if (!plan.convert)
    return Pixels(std::move(decoded.pixels), layout.width, layout.height, layout.planes, kind);
  return Convert(decoded.pixels, layout.width, layout.height, plan.converter, kind,
                 MessageOf(ConversionError::kNoMemory), allocator);
}

}  // namespace

FilePixels ReadFilePixels(ImageKind kind, std::span<const std::uint8_t> bytes,
                          const StoreFormat& store, const ImageSize* keepSize,
                          PixelAllocator& allocator) {
  switch (kind) {
    case ImageKind::kBpc:
    case ImageKind::kHpc:
    case ImageKind::kTpc:
      return ReadXpc(kind, bytes, store, keepSize, allocator);
    case ImageKind::kPcx:
    case ImageKind::kPcx24:
      return ReadPcx(bytes, store, keepSize, allocator);
    case ImageKind::kUnknown:
    case ImageKind::kJpeg:
      break;
  }
  return Failed(texts::kNoSuchKind);
}

}  // namespace gyrovue::imaging
