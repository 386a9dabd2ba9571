/*
 * Builds PCX and xPC texture files in memory from pixel buffers. Every encoder first checks the
 * bytes per pixel, then makes one allocation, writes a header at its start and puts the pixels
 * behind it, followed by the palette for indexed pictures. The PCX encoders allocate for the worst
 * case and shrink the block once the coded length is known, while the xPC sizes are exact from the
 * start.
 */
#include "imaging/image_writers.h"

#include <algorithm>
#include <cstring>

#include "imaging/colour_conversion.h"

namespace gyrovue::imaging {
namespace {

constexpr std::uint8_t kPcxManufacturer = 10;
constexpr std::uint8_t kPcxVersion = 5;
constexpr std::uint8_t kPcxRunLength = 1;
constexpr std::uint8_t kPcxPaletteMarker = 12;
// A run byte keeps its count in the low six bits under the flag, so the longest is 0xC0 | 63 =
// 0xFF.
constexpr int kMaxRun = 63;
constexpr std::uint8_t kRunFlag = 0xC0;
constexpr std::size_t kPaletteBytes = sizeof(Palette);

// Low byte first: 640 (0x0280) is stored as 0x80, 0x02. Bits above the sixteenth are dropped.
void Put16(std::uint8_t (&field)[2], int value) {
  field[0] = static_cast<std::uint8_t>(value & 0xFF);
  field[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

// Width 5 gives 6 / 2 * 2 = 6; width 6 gives 7 / 2 * 2 = 6.
int EvenLineBytes(int width) {
  return (width + 1) / 2 * 2;
}

// Room for the header, every plane line coded at its worst (each byte a run of one) and a tail.
bool AllocatePcx(const PixelBuffer& pixels, int planes, std::size_t tail, FileBytes& out) {
  const std::size_t lines = static_cast<std::size_t>(pixels.Height()) * planes;
  // EncodePcxRuns checks no bounds, so this sum is what keeps it inside the block. A 5 x 4 picture
  // in three planes has 12 lines of 6 bytes, so 144 bytes are reserved for them.
  const std::size_t worst = sizeof(PcxFileHeader) +
                            lines * 2 * static_cast<std::size_t>(EvenLineBytes(pixels.Width())) +
                            tail;
  return out.Allocate(worst);
}

// Codes `height` x `planes` lines; `line(y, plane, bytes)` fills one plane line of `width`
// bytes. Answers where the coded data ends.
template <class FillLine>
std::size_t EncodePcxLines(int width, int height, int planes, std::uint8_t* out, FillLine line) {
  const PcxFileHeader header = PcxHeaderFor(width, height, planes);
  std::memcpy(out, &header, sizeof header);
  std::size_t at = sizeof header;
  const auto lineBytes = static_cast<std::size_t>(EvenLineBytes(width));
  // The padding byte of an odd width stays 0.
  std::uint8_t scratch[kMaxImageSide + 1] = {};
  for (int y = 0; y < height; ++y) {
    for (int plane = 0; plane < planes; ++plane) {
      line(y, plane, scratch);
      // Each plane line is coded by itself, so no run crosses into the next line or plane.
      at += EncodePcxRuns({scratch, lineBytes}, out + at);
    }
  }
  return at;
}

void PackPalette(const Palette& palette, std::uint8_t* out) {
  for (const ColorRGB& c : palette) {
    *out++ = c.red;
    *out++ = c.green;
    *out++ = c.blue;
  }
}

// On success the header is in place and the caller fills in only what follows it.
bool AllocateXpc(const PixelBuffer& pixels, int bytesPerPixel, std::size_t tail, FileBytes& out) {
  if (!out.Allocate(sizeof(XpcFileHeader) + pixels.PixelCount() * bytesPerPixel + tail))
    return false;
  const XpcFileHeader header = XpcHeaderFor(pixels.Width(), pixels.Height());
  std::memcpy(out.Data(), &header, sizeof header);
  return true;
}

}  // namespace

PcxFileHeader PcxHeaderFor(int width, int height, int planes) {
  PcxFileHeader header{};
  header.manufacturer = kPcxManufacturer;
  header.version = kPcxVersion;
  header.encoding = kPcxRunLength;
  header.bitsPerPixel = 8;
  // The maxima are the last pixel's coordinates, not sizes: width 640 is stored as 639.
  Put16(header.xmax, width - 1);
  Put16(header.ymax, height - 1);
  // 72 dots per inch across and down; nothing reads them, but some programs show them.
  header.resolution[0] = 72;
  header.resolution[2] = 72;
  header.planes = static_cast<std::uint8_t>(planes);
  // Counts one plane's line, not a whole pixel row: width 5 in three planes stores 6.
  Put16(header.bytesPerLine, EvenLineBytes(width));
  header.unused[0] = 1;  // the palette holds colours, not greys
  return header;
}

std::size_t EncodePcxRuns(std::span<const std::uint8_t> line, std::uint8_t* out) {
  std::size_t written = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::uint8_t value = line[i];
    std::size_t n = 1;
    while (i + n < line.size() && n < kMaxRun && line[i + n] == value)
      ++n;
    // The bytes 7 7 7 200 5 become C3 07 C1 C8 05. Seventy equal bytes become two runs, FF for 63
    // and C7 for 7. No input byte costs more than two output bytes.
    if (n > 1 || value >= kRunFlag) out[written++] = static_cast<std::uint8_t>(kRunFlag | n);
    out[written++] = value;
    i += n;
  }
  return written;
}

bool EncodePcx8(const IndexedImage& image, FileBytes& out) {
  const PixelBuffer& indices = image.indices;
  // A wrong pixel size also answers false, before anything is allocated. The tail is the marker
  // and the palette.
  if (indices.BytesPerPixel() != 1 || !AllocatePcx(indices, 1, 1 + kPaletteBytes, out))
    return false;
  std::size_t at = EncodePcxLines(indices.Width(), indices.Height(), 1, out.Data(),
                                  [&](int y, int, std::uint8_t* line) {
                                    std::memcpy(line, indices.Row(y), indices.RowBytes());
                                  });
  out.Data()[at++] = kPcxPaletteMarker;
  PackPalette(image.palette, out.Data() + at);
  // Readers find the palette by counting back 769 bytes from the end of the file, so no spare room
  // may stay behind it.
  out.Shrink(at + kPaletteBytes);
  return true;
}

bool EncodePcx24(const PixelBuffer& rgb, FileBytes& out) {
  if (rgb.BytesPerPixel() != 3 || !AllocatePcx(rgb, 3, 0, out)) return false;
  const int width = rgb.Width();
  const std::size_t at =
      EncodePcxLines(width, rgb.Height(), 3, out.Data(), [&](int y, int plane, std::uint8_t* line) {
        // Pixels are interleaved in the row: plane 1 takes bytes 1, 4, 7 and so on.
        const std::uint8_t* row = rgb.Row(y);
        for (int x = 0; x < width; ++x)
          line[x] = row[3 * x + plane];
      });
  out.Shrink(at);
  return true;
}

XpcFileHeader XpcHeaderFor(int width, int height) {
  XpcFileHeader header{};
  Put16(header.width, width);
  Put16(header.height, height);
  return header;
}

bool EncodeBpc(const IndexedImage& image, FileBytes& out) {
  const PixelBuffer& indices = image.indices;
  if (indices.BytesPerPixel() != 1 || !AllocateXpc(indices, 1, kPaletteBytes, out)) return false;
  std::uint8_t* pixels = out.Data() + sizeof(XpcFileHeader);
  std::memcpy(pixels, indices.Data(), indices.Size());
  PackPalette(image.palette, pixels + indices.Size());
  return true;
}

bool EncodeHpc(const PixelBuffer& rgb, FileBytes& out) {
  if (rgb.BytesPerPixel() != 3 || !AllocateXpc(rgb, 2, 0, out)) return false;
  std::uint8_t* pixels = out.Data() + sizeof(XpcFileHeader);
  // The whole picture is packed as one long row, which relies on the buffer's rows lying end to
  // end without gaps.
  PackRow565(rgb.Data(), pixels, rgb.PixelCount(), ChannelOrder::kRgb);
  return true;
}

bool EncodeTpc(const PixelBuffer& rgb, FileBytes& out) {
  if (rgb.BytesPerPixel() != 3 || !AllocateXpc(rgb, 3, 0, out)) return false;
  std::uint8_t* pixels = out.Data() + sizeof(XpcFileHeader);
  const std::uint8_t* in = rgb.Data();
  for (std::size_t i = 0; i < rgb.PixelCount(); ++i) {
    // Swaps the outer channels: 10, 20, 30 is written as 30, 20, 10.
    pixels[3 * i] = in[3 * i + 2];
    pixels[3 * i + 1] = in[3 * i + 1];
    pixels[3 * i + 2] = in[3 * i];
  }
  return true;
}

}  // namespace gyrovue::imaging
