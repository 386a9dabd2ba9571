/*
 * Builds image files in memory for the tests, decodes JPEG data with libjpeg for comparison, and
 * makes repeatable test pictures. The encoders take headers, run coding and JPEG compression from
 * the imaging code, then lay out or alter the bytes as the caller's layout asks. Decoding goes
 * through PrepareDecoding, StartDecoder and ReadDecodedRows in that order, all sharing one
 * Decoding owned by the caller, which also destroys it.
 */
#include "image_fixtures.h"

// clang-format off
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <fstream>
#include <iterator>

#include "imaging/image_writers.h"
#include "imaging/jpeg_encoder.h"

namespace gyrovue::testing {
namespace {

// Two output bytes per input byte is the worst case, when each value needs a count byte of its
// own. The buffer is then cut to the length really used.
void EncodeRuns(const Bytes& data, Bytes* out) {
  Bytes coded(2 * data.size());
  coded.resize(imaging::EncodePcxRuns(data, coded.data()));
  out->insert(out->end(), coded.begin(), coded.end());
}

// The manager must stay the first member: libjpeg hands back a pointer to it, and JumpOnError
// casts that to the whole struct to reach the jump buffer.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

// libjpeg expects its error exit not to return. The jump lands in the setjmp made last, so each
// function that calls the library sets its own; one left by a function that has returned must not
// be used.
void JumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// The libjpeg helpers follow the library's own pattern: the state lives with the caller, and the
// functions that set a recovery point hold only trivially destructible locals, so the jump back
// from the error exit skips no destructor.
struct Decoding {
  jpeg_decompress_struct cinfo;
  JpegError error;
  // Set once the library has built its state, so that the caller knows whether there is anything
  // to destroy.
  bool created;
};

// Reads the header and starts the decompression, into RGB or, with `keepGrey`, into grey for a
// one-component image.
bool StartDecoder(Decoding* d, const Bytes& data, bool keepGrey) {
  if (setjmp(d->error.jump) != 0) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  // The library reads from this memory without copying it, so `data` must outlive the decoding.
  jpeg_mem_src(&d->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d->cinfo, TRUE);
  // Reading the header sets a default colour space, so the choice must come after it and before
  // the start, which fixes the output layout.
  d->cinfo.out_color_space = keepGrey && d->cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d->cinfo);
  return true;
}

// Rows one by one into `pixels`, `stride` bytes apart.
bool ReadDecodedRows(Decoding* d, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(d->error.jump) != 0) return false;
  // The library advances output_scanline itself with each row read.
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW row = pixels + d->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&d->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

void PrepareDecoding(Decoding* d, bool silent) {
  // The error manager must be in place before the decompressor is created, as creation can already
  // fail. jpeg_std_error fills in all handlers, so the replacements follow it.
  d->cinfo.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = JumpOnError;
  if (silent) d->error.manager.output_message = Silent;
}

// Meaningful only after StartDecoder has succeeded, when the output size is known.
std::size_t StrideOf(const Decoding& d) {
  return static_cast<std::size_t>(d.cinfo.output_width) *
         static_cast<std::size_t>(d.cinfo.output_components);
}

}  // namespace

Bytes EncodePcx(const PcxSpec& layout) {
  const int planes = layout.planes;
  // Without an explicit length, a line is rounded up to an even number of bytes: width 3 gives 4.
  const int bpl = layout.bytesPerLine != 0 ? layout.bytesPerLine : (layout.width + 1) / 2 * 2;
  imaging::PcxFileHeader header = imaging::PcxHeaderFor(layout.width, layout.height, planes);
  header.version = layout.version;
  header.bitsPerPixel = layout.bitsPerPixel;
  // A nonzero planesByte makes the header claim another number of planes than the data holds.
  header.planes = layout.planesByte != 0 ? layout.planesByte : static_cast<std::uint8_t>(planes);
  header.bytesPerLine[0] = static_cast<std::uint8_t>(bpl & 0xFF);
  header.bytesPerLine[1] = static_cast<std::uint8_t>((bpl >> 8) & 0xFF);
  const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(&header);
  Bytes out(headerBytes, headerBytes + sizeof header);

  Bytes stream;
  for (int y = 0; y < layout.height; ++y) {
    for (int p = 0; p < planes; ++p) {
      // Bytes beyond the width keep padValue, and a line shorter than the width cuts its pixels
      // off. With several planes, each line gathers one channel of the interleaved pixels.
      Bytes line(static_cast<std::size_t>(bpl), layout.padValue);
      for (int x = 0; x < layout.width && x < bpl; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * layout.width + x;
        line[x] = planes == 1 ? layout.pixels[i] : layout.pixels[i * 3 + p];
      }
      // Coding the lines together lets a run continue from one into the next; coding them singly
      // ends each run with its line.
      if (layout.runsAcrossLines) {
        stream.insert(stream.end(), line.begin(), line.end());
      } else {
        EncodeRuns(line, &out);
      }
    }
  }
  if (layout.runsAcrossLines) EncodeRuns(stream, &out);
  if (layout.withPalette && planes == 1) {
    // In PCX the byte 12 announces the 256-colour palette, 768 bytes at the end of the file.
    out.push_back(12);
    for (const ColorRGB& c : layout.palette) {
      out.push_back(c.red);
      out.push_back(c.green);
      out.push_back(c.blue);
    }
  }
  return out;
}

// The pixel count is not checked against the size in the header, so a caller can make files that
// are too short, or too long through `tail`.
Bytes EncodeXpc(int width, int height, const Bytes& pixels, const Bytes& tail) {
  const imaging::XpcFileHeader header = imaging::XpcHeaderFor(width, height);
  const auto* headerBytes = reinterpret_cast<const std::uint8_t*>(&header);
  Bytes out(headerBytes, headerBytes + sizeof header);
  out.insert(out.end(), pixels.begin(), pixels.end());
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

Bytes EncodeJpeg(const JpegSpec& layout) {
  imaging::JpegEncodeOptions options;
  options.quality = layout.quality;
  options.components = layout.components;
  options.progressive = layout.progressive;
  options.restartRows = layout.restartRows;
  FileBytes file;
  // A failed encoding gives an empty result.
  if (!imaging::EncodeJpeg(layout.pixels, layout.width, layout.height, options, file)) return {};
  return Bytes(file.Bytes().begin(), file.Bytes().end());
}

bool DecodeJpegPlain(const Bytes& data, int* width, int* height, int* components, Bytes* pixels) {
  Decoding d{};
  PrepareDecoding(&d, true);
  bool decoded = StartDecoder(&d, data, true);
  if (decoded) {
    *width = static_cast<int>(d.cinfo.output_width);
    *height = static_cast<int>(d.cinfo.output_height);
    *components = d.cinfo.output_components;
    // The size is known only once decoding has started, so the buffer is made between the two
    // steps. If a row fails later, the sizes and the rows read so far remain set although the
    // result is false.
    pixels->assign(StrideOf(d) * d.cinfo.output_height, 0);
    decoded = ReadDecodedRows(&d, pixels->data(), StrideOf(d));
  }
  if (d.created) jpeg_destroy_decompress(&d.cinfo);
  return decoded;
}

bool DecodeJpegRgbInto(const Bytes& data, std::uint8_t* rgb, std::size_t capacity) {
  Decoding d{};
  PrepareDecoding(&d, false);
  // Grey images are widened to RGB too, so a 4 x 2 picture needs 24 bytes. The size is checked
  // before any row is written.
  bool decoded = StartDecoder(&d, data, false) &&
                 StrideOf(d) * static_cast<std::size_t>(d.cinfo.output_height) <= capacity;
  if (decoded) decoded = ReadDecodedRows(&d, rgb, StrideOf(d));
  if (d.created) jpeg_destroy_decompress(&d.cinfo);
  return decoded;
}

Bytes PatternRgb(int width, int height, int seed) {
  Bytes out(static_cast<std::size_t>(width) * height * 3);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
      // Red rises from left to right and green from top to bottom, each reaching 255 at the far
      // edge; a side of one pixel divides by 1 instead of 0. Blue is a board of 4 x 4 squares that
      // `seed` can invert.
      out[i] = static_cast<std::uint8_t>(x * 255 / (width > 1 ? width - 1 : 1));
      out[i + 1] = static_cast<std::uint8_t>(y * 255 / (height > 1 ? height - 1 : 1));
      out[i + 2] = static_cast<std::uint8_t>(((x / 4 + y / 4 + seed) % 2) ? 220 : 30);
    }
  }
  return out;
}

Bytes PatternIndices(int width, int height, int seed) {
  Bytes out(static_cast<std::size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Long runs, short runs and values of 192 and above.
      const int band = (x + seed) / 5;
      // With seed 0, row 0 starts with five values of 200, then 35, 42 and so on in steps of 7.
      out[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((band % 3 == 0) ? 200 + y % 50 : (x * 7 + y * 3 + seed) % 256);
    }
  }
  return out;
}

Palette PatternPalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    // Red equals the index, so no two entries are alike and a wrong index shows up as a wrong
    // colour.
    p[i] = ColorRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>((i * 37) % 256)};
  }
  return p;
}

// A file that cannot be opened gives an empty result, just like an empty file, so callers must
// check for it.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace gyrovue::testing
