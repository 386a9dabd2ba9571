/*
 * Turns the bytes of an xPC file into pixels in a memory block, in two steps. ParseXpc checks the
 * header and answers a view into the caller's bytes, copying out only the palette; CopyXpcPixels
 * then allocates a block and fills it from that view. The input bytes must therefore stay alive
 * until the copy is done. Failures are carried in the results as an XpcError, which MessageOf
 * turns into text.
 */
#include "imaging/xpc_reader.h"
#include "platform/texts.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace gyrovue::imaging {
namespace {

// The low byte comes first, and the cast brings back the sign: bytes 0x00 0x80 combine to 32768
// and come out as -32768.
int Int16Of(const std::uint8_t (&field)[2]) {
  return static_cast<std::int16_t>(field[0] | (field[1] << 8));
}

}  // namespace

const char* MessageOf(XpcError error) {
  switch (error) {
    case XpcError::kNone:
      return "";
    case XpcError::kShortHeader:
      return texts::kXpcHeaderLoadError;
    case XpcError::kBadSize:
      return texts::kXpcHeaderError;
    case XpcError::kTruncated:
      return texts::kPictureLoadError;
    case XpcError::kNoMemory:
      return texts::kNoManagerMemory;
    case XpcError::kNoAccess:
      return texts::kCannotAccessMemory;
  }
  return "";
}

XpcFile ParseXpc(std::span<const std::uint8_t> bytes, int bytesPerPixel) {
  XpcFile file;
  XpcFileHeader header{};
  if (bytes.size() < sizeof header) {
    file.error = XpcError::kShortHeader;
    return file;
  }
  std::memcpy(&header, bytes.data(), sizeof header);
  file.width = Int16Of(header.width);
  file.height = Int16Of(header.height);
  file.bytesPerPixel = bytesPerPixel;
  // Has to come before the conversions to size_t below, where a negative side would turn into a
  // huge count.
  if (!FitsPixelBlock(file.width, file.height, bytesPerPixel)) {
    file.error = XpcError::kBadSize;
    return file;
  }
  const std::size_t pixels =
      static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.height);
  const std::size_t pixelBytes = pixels * static_cast<std::size_t>(bytesPerPixel);
  // Refused before anything is allocated: a 4-byte file may claim a gigabyte.
  const std::span<const std::uint8_t> rest = bytes.subspan(sizeof header);
  if (rest.size() < pixelBytes) {
    file.error = XpcError::kTruncated;
    return file;
  }
  file.pixels = rest.first(pixelBytes);
  // At one byte per pixel `pixels` equals `pixelBytes`, so the tail starts right after the last
  // pixel. A single byte there is enough to set hasPalette; bytes beyond the palette's size are
  // ignored.
  if (bytesPerPixel == 1 && rest.size() > pixels) {
    const std::span<const std::uint8_t> tail = rest.subspan(pixels);
    std::memcpy(file.palette.data(), tail.data(), std::min(tail.size(), sizeof file.palette));
    file.hasPalette = true;
  }
  return file;
}

// Expects a file that parsed without error. The map gives one byte for each byte, so the block has
// the same size with or without it.
XpcPixels CopyXpcPixels(const XpcFile& file, const ColourMap* colourMap,
                        PixelAllocator& allocator) {
  XpcPixels result;
  const std::size_t rowBytes =
      static_cast<std::size_t>(file.width) * static_cast<std::size_t>(file.bytesPerPixel);
  ScopedBlock block = AllocatePixelBlock(allocator, file.pixels.size(), rowBytes);
  if (!block) {
    result.error = XpcError::kNoMemory;
    return result;
  }
  const bool written = colourMap == nullptr
                           ? WriteBlock(allocator.PixelMemory(), block.Get(), file.pixels)
                           : WriteInPieces(allocator.PixelMemory(), block.Get(), file.pixels,
                                           [colourMap](const std::uint8_t* from, std::uint8_t* to,
                                                       std::size_t count) {
                                             // `i` restarts with each piece, which is harmless
                                             // because the map depends on the byte's value and not
                                             // on its position.
                                             for (std::size_t i = 0; i < count; ++i)
                                               to[i] = (*colourMap)[from[i]];
                                           });
  if (!written) {
    result.error = XpcError::kNoAccess;
    return result;
  }
  // The block is handed over only after a complete write, so the result never carries a
  // half-filled one.
  result.pixels = std::move(block);
  return result;
}

}  // namespace gyrovue::imaging
