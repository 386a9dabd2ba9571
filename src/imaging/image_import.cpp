/*
 * Turns the bytes of a picture file into red, green and blue, three bytes a pixel. ImportPicture
 * sends each kind to its reader: PCX and JPEG are decoded into a block of a memory manager made
 * for that one call, and BlockToRgb copies it out in pieces. The xPC kinds are converted straight
 * from the file's bytes, and PNG goes directly into the result. Errors travel back as text, with
 * an empty string for success.
 */
#include "imaging/image_import.h"

#include <cstring>

#include "foundation/ascii.h"
#include "imaging/colour_conversion.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/jpeg_decoder.h"
#include "imaging/memory_block.h"
#include "imaging/pcx_reader.h"
#include "imaging/png_reader.h"
#include "imaging/xpc_reader.h"
#include "platform/texts.h"

namespace gyrovue::imaging {
namespace {

// The readers take their blocks from a memory manager: a few handles are all one picture needs.
constexpr std::uint32_t kHandles = 4;

// Stands in when an indexed picture brings no palette: index 200 becomes (200, 200, 200).
Palette GreyPalette() {
  Palette greys{};
  for (int i = 0; i < kPaletteEntries; ++i) {
    const auto v = static_cast<std::uint8_t>(i);
    greys[static_cast<std::size_t>(i)] = ColorRGB{v, v, v};
  }
  return greys;
}

using PixelsToRgb = void (*)(const std::uint8_t* in, std::size_t count, const Palette& palette,
                             std::uint8_t* out);

void IndicesToRgb(const std::uint8_t* in, std::size_t count, const Palette& palette,
                  std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    // A palette has 256 entries, so no byte value can index past its end.
    const ColorRGB& c = palette[in[i]];
    out[3 * i] = c.red;
    out[3 * i + 1] = c.green;
    out[3 * i + 2] = c.blue;
  }
}

void PackedToRgb(const std::uint8_t* in, std::size_t count, const Palette&, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    const ColorRGB c = Expand565(in[2 * i], in[2 * i + 1]);
    out[3 * i] = c.red;
    out[3 * i + 1] = c.green;
    out[3 * i + 2] = c.blue;
  }
}

// Works only between separate buffers: in place, the first store would overwrite the blue byte
// before it is read.
void BgrToRgb(const std::uint8_t* in, std::size_t count, const Palette&, std::uint8_t* out) {
  for (std::size_t i = 0; i < count; ++i) {
    out[3 * i] = in[3 * i + 2];
    out[3 * i + 1] = in[3 * i + 1];
    out[3 * i + 2] = in[3 * i];
  }
}

// Copies the whole pixel block, `bytesPerPixel` bytes a pixel, into `rgb` (already sized), in
// the pieces the manager grants.
bool BlockToRgb(ListMemoryManager& memory, MemoryHandle block, int bytesPerPixel,
                const Palette& palette, PixelsToRgb convert, PixelBuffer& rgb) {
  // `done` grows by whole pixels, so `done / unit` is exact. At 3 bytes a pixel, a grant of 1000
  // bytes gives 333 pixels; `done` becomes 999, and the odd byte is asked for again with the next
  // piece. At 1 byte a pixel, `done` of 1000 puts the output at byte 3000. A grant shorter than
  // one pixel fails, as the loop could not advance.
  const auto unit = static_cast<std::size_t>(bytesPerPixel);
  const std::size_t total = rgb.PixelCount() * unit;
  for (std::size_t done = 0; done < total;) {
    const BlockAccess piece(memory, block, done, total - done);
    const std::size_t pixels = piece.Length() / unit;
    if (piece.Bytes() == nullptr || pixels == 0) return false;
    convert(piece.Bytes(), pixels, palette, rgb.Data() + done / unit * 3);
    done += pixels * unit;
  }
  return true;
}

std::string ImportPcx(std::span<const std::uint8_t> bytes, PixelBuffer& rgb) {
  const PcxFile file = ParsePcx(bytes);
  if (file.error != PcxError::kNone) return MessageOf(file.error);
  // Declared before the allocator and the decoded pixels, so it is destroyed after them; keep that
  // order, because both depend on it.
  const std::unique_ptr<ListMemoryManager> memory = StartMemoryManager(kHandles);
  if (!memory) return texts::kNoPictureMemory;
  DirectPixelAllocator allocator(*memory);
  const PcxPixels pixels = DecodePcx(bytes, file.layout, IdentityColourMap(), allocator);
  if (pixels.error != PcxError::kNone) return MessageOf(pixels.error);
  if (!rgb.Allocate(file.layout.width, file.layout.height, 3)) return texts::kNoPictureMemory;
  // Three planes were decoded to blue, green, red and ignore the palette; otherwise each byte is
  // an index. The grey palette is a temporary that lives until the call returns.
  const bool copied =
      file.layout.planes == 3
          ? BlockToRgb(*memory, pixels.pixels.Get(), 3, file.palette, BgrToRgb, rgb)
          : BlockToRgb(*memory, pixels.pixels.Get(), 1,
                       file.hasPalette ? file.palette : GreyPalette(), IndicesToRgb, rgb);
  // By now `rgb` is allocated and may be partly filled, so its contents mean nothing when an error
  // text comes back.
  return copied ? "" : MessageOf(PcxError::kNoAccess);
}

std::string ImportXpc(std::span<const std::uint8_t> bytes, int bytesPerPixel, PixelBuffer& rgb) {
  const XpcFile file = ParseXpc(bytes, bytesPerPixel);
  if (file.error != XpcError::kNone) return MessageOf(file.error);
  if (!rgb.Allocate(file.width, file.height, 3)) return texts::kNoPictureMemory;
  // No managed block is needed, as the pixels are read where they lie. The loops run on the pixel
  // count alone, so `file.pixels` has to hold `count * bytesPerPixel` bytes.
  const std::uint8_t* in = file.pixels.data();
  const std::size_t count = rgb.PixelCount();
  switch (bytesPerPixel) {
    case 1:
      IndicesToRgb(in, count, file.hasPalette ? file.palette : GreyPalette(), rgb.Data());
      break;
    case 2:
      PackedToRgb(in, count, file.palette, rgb.Data());
      break;
    default:
      BgrToRgb(in, count, file.palette, rgb.Data());
      break;
  }
  return "";
}

std::string ImportJpeg(std::span<const std::uint8_t> bytes, PixelBuffer& rgb) {
  const std::unique_ptr<ListMemoryManager> memory = StartMemoryManager(kHandles);
  // Empty input is reported as a decoder failure, even if the manager could not be had either.
  if (!memory || bytes.empty())
    return bytes.empty() ? texts::kJpegDecoderFailed : texts::kNoPictureMemory;
  // The decoder takes its source as a block handle, so the file's bytes are copied into the
  // manager first. Source and decoded target are held at the same time, which takes two of the
  // handles.
  const ScopedBlock source(*memory, memory->Allocate(bytes.size(), 1));
  if (!source || !WriteBlock(*memory, source.Get(), bytes)) return texts::kNoPictureMemory;
  DirectPixelAllocator allocator(*memory);
  JpegDecodeRequest request;
  request.allocator = &allocator;
  request.source = source.Get();
  request.sourceSize = bytes.size();
  request.bytesPerPixel = 3;
  const JpegDecodeOutcome outcome = DecodeJpegInto(request);
  // A missing target block is a memory shortage, so it is told apart from the decoder's own
  // failures.
  if (outcome.result == JpegDecodeResult::kNoTarget) return texts::kNoPictureMemory;
  if (outcome.result != JpegDecodeResult::kDecoded) return JpegFailureText(outcome.result);
  if (!rgb.Allocate(outcome.width, outcome.height, 3)) return texts::kNoPictureMemory;
  // BgrToRgb ignores its palette, so an empty one fills the parameter.
  return BlockToRgb(*memory, outcome.target.Get(), 3, Palette{}, BgrToRgb, rgb)
             ? ""
             : MessageOf(PcxError::kNoAccess);
}

}  // namespace

PictureKind PictureKindFromName(std::string_view fileName) {
  const std::size_t dot = fileName.rfind('.');
  if (dot == std::string_view::npos) return PictureKind::kUnknown;
  // Only the last dot counts: "wall.old.JPEG" gives "jpeg", which needs its own test because
  // ExtensionOf knows just "jpg". A name ending in a dot gives an empty extension and stays
  // kUnknown.
  const std::string extension = AsciiLower(fileName.substr(dot + 1));
  if (extension == "jpeg") return PictureKind::kJpeg;
  // A new kind has to be added to this list as well as to ExtensionOf and ImportPicture, or its
  // names will not be recognised.
  for (const PictureKind kind : {PictureKind::kPcx, PictureKind::kBpc, PictureKind::kHpc,
                                 PictureKind::kTpc, PictureKind::kJpeg, PictureKind::kPng}) {
    if (extension == ExtensionOf(kind)) return kind;
  }
  return PictureKind::kUnknown;
}

const char* ExtensionOf(PictureKind kind) {
  switch (kind) {
    case PictureKind::kPcx:
      return "pcx";
    case PictureKind::kBpc:
      return "bpc";
    case PictureKind::kHpc:
      return "hpc";
    case PictureKind::kTpc:
      return "tpc";
    case PictureKind::kJpeg:
      return "jpg";
    case PictureKind::kPng:
      return "png";
    case PictureKind::kUnknown:
      break;
  }
  return "";
}

std::string ImportPicture(std::span<const std::uint8_t> bytes, PictureKind kind, PixelBuffer& rgb) {
  switch (kind) {
    case PictureKind::kPcx:
      return ImportPcx(bytes, rgb);
    case PictureKind::kBpc:
      return ImportXpc(bytes, 1, rgb);
    case PictureKind::kHpc:
      return ImportXpc(bytes, 2, rgb);
    case PictureKind::kTpc:
      return ImportXpc(bytes, 3, rgb);
    case PictureKind::kJpeg:
      return ImportJpeg(bytes, rgb);
    case PictureKind::kPng: {
      const PngError error = DecodePng(bytes, rgb);
      return error == PngError::kNone ? "" : MessageOf(error);
    }
    case PictureKind::kUnknown:
      break;
  }
  return texts::kNoSuchKind;
}

}  // namespace gyrovue::imaging
