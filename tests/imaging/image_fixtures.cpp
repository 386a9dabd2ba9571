#include "image_fixtures.h"

// clang-format off
#include <cstdio>
#include <csetjmp>
#include <jpeglib.h>
// clang-format on

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace gyrovue::testing {
namespace {

void Put16(Bytes* out, std::size_t at, int v) {
  (*out)[at] = static_cast<std::uint8_t>(v & 0xFF);
  (*out)[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// Run-length codes `data` the PCX way: runs of up to 63, and single bytes of 192 or more as a
// run of one.
void EncodeRuns(const Bytes& data, Bytes* out) {
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t n = 1;
    while (i + n < data.size() && n < 63 && data[i + n] == data[i])
      ++n;
    if (n > 1 || data[i] >= 192) out->push_back(static_cast<std::uint8_t>(192 | n));
    out->push_back(data[i]);
    i += n;
  }
}

struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<JpegError*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// The libjpeg helpers follow the library's own pattern: the state lives with the caller, and the
// functions that set a recovery point hold only trivially destructible locals, so the jump back
// from the error exit skips no destructor.
struct Encoding {
  jpeg_compress_struct cinfo;
  JpegError error;
  unsigned char* buffer;  // libjpeg's, from malloc
  unsigned long size;
  bool created;
};

bool RunEncoder(Encoding* e, const JpegSpec& layout) {
  if (setjmp(e->error.jump) != 0) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
  e->cinfo.image_width = static_cast<JDIMENSION>(layout.width);
  e->cinfo.image_height = static_cast<JDIMENSION>(layout.height);
  e->cinfo.input_components = layout.components;
  e->cinfo.in_color_space = layout.components == 1   ? JCS_GRAYSCALE
                            : layout.components == 4 ? JCS_CMYK
                                                     : JCS_RGB;
  jpeg_set_defaults(&e->cinfo);
  jpeg_set_quality(&e->cinfo, layout.quality, TRUE);
  if (layout.progressive) jpeg_simple_progression(&e->cinfo);
  e->cinfo.restart_in_rows = layout.restartRows;
  jpeg_start_compress(&e->cinfo, TRUE);
  const std::size_t stride =
      static_cast<std::size_t>(layout.width) * static_cast<std::size_t>(layout.components);
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    auto row = const_cast<JSAMPROW>(layout.pixels.data() + e->cinfo.next_scanline * stride);
    jpeg_write_scanlines(&e->cinfo, &row, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  return true;
}

struct Decoding {
  jpeg_decompress_struct cinfo;
  JpegError error;
  bool created;
};

// Reads the header and starts the decompression, into RGB or, with `keepGrey`, into grey for a
// one-component image.
bool StartDecoder(Decoding* d, const Bytes& data, bool keepGrey) {
  if (setjmp(d->error.jump) != 0) return false;
  jpeg_create_decompress(&d->cinfo);
  d->created = true;
  jpeg_mem_src(&d->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&d->cinfo, TRUE);
  d->cinfo.out_color_space = keepGrey && d->cinfo.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_start_decompress(&d->cinfo);
  return true;
}

// Rows one by one into `pixels`, `stride` bytes apart.
bool ReadDecodedRows(Decoding* d, std::uint8_t* pixels, std::size_t stride) {
  if (setjmp(d->error.jump) != 0) return false;
  while (d->cinfo.output_scanline < d->cinfo.output_height) {
    JSAMPROW row = pixels + d->cinfo.output_scanline * stride;
    jpeg_read_scanlines(&d->cinfo, &row, 1);
  }
  jpeg_finish_decompress(&d->cinfo);
  return true;
}

void PrepareDecoding(Decoding* d, bool silent) {
  d->cinfo.err = jpeg_std_error(&d->error.manager);
  d->error.manager.error_exit = JumpOnError;
  if (silent) d->error.manager.output_message = Silent;
}

std::size_t StrideOf(const Decoding& d) {
  return static_cast<std::size_t>(d.cinfo.output_width) *
         static_cast<std::size_t>(d.cinfo.output_components);
}

}  // namespace

Bytes EncodePcx(const PcxSpec& layout) {
  const int planes = layout.planes;
  const int bpl = layout.bytesPerLine != 0 ? layout.bytesPerLine : (layout.width + 1) / 2 * 2;
  Bytes out(128, 0);
  out[0] = 10;
  out[1] = layout.version;
  out[2] = 1;
  out[3] = layout.bitsPerPixel;
  Put16(&out, 4, 0);
  Put16(&out, 6, 0);
  Put16(&out, 8, layout.width - 1);
  Put16(&out, 10, layout.height - 1);
  out[65] = layout.planesByte != 0 ? layout.planesByte : static_cast<std::uint8_t>(planes);
  Put16(&out, 66, bpl);

  Bytes stream;
  for (int y = 0; y < layout.height; ++y) {
    for (int p = 0; p < planes; ++p) {
      Bytes line(static_cast<std::size_t>(bpl), layout.padValue);
      for (int x = 0; x < layout.width && x < bpl; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * layout.width + x;
        line[x] = planes == 1 ? layout.pixels[i] : layout.pixels[i * 3 + p];
      }
      if (layout.runsAcrossLines) {
        stream.insert(stream.end(), line.begin(), line.end());
      } else {
        EncodeRuns(line, &out);
      }
    }
  }
  if (layout.runsAcrossLines) EncodeRuns(stream, &out);
  if (layout.withPalette && planes == 1) {
    out.push_back(12);
    for (const ColorRGB& c : layout.palette) {
      out.push_back(c.red);
      out.push_back(c.green);
      out.push_back(c.blue);
    }
  }
  return out;
}

Bytes EncodeXpc(int width, int height, const Bytes& pixels, const Bytes& tail) {
  Bytes out(4 + pixels.size() + tail.size(), 0);
  Put16(&out, 0, width);
  Put16(&out, 2, height);
  std::copy(pixels.begin(), pixels.end(), out.begin() + 4);
  std::copy(tail.begin(), tail.end(), out.begin() + 4 + static_cast<std::ptrdiff_t>(pixels.size()));
  return out;
}

Bytes EncodeJpeg(const JpegSpec& layout) {
  Encoding e{};
  e.cinfo.err = jpeg_std_error(&e.error.manager);
  e.error.manager.error_exit = JumpOnError;
  const bool encoded = RunEncoder(&e, layout);
  if (e.created) jpeg_destroy_compress(&e.cinfo);
  Bytes out;
  if (encoded) out.assign(e.buffer, e.buffer + e.size);
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): jpeg_mem_dest's buffer comes from malloc.
  std::free(e.buffer);
  return out;
}

bool DecodeJpegPlain(const Bytes& data, int* width, int* height, int* components, Bytes* pixels) {
  Decoding d{};
  PrepareDecoding(&d, true);
  bool decoded = StartDecoder(&d, data, true);
  if (decoded) {
    *width = static_cast<int>(d.cinfo.output_width);
    *height = static_cast<int>(d.cinfo.output_height);
    *components = d.cinfo.output_components;
    pixels->assign(StrideOf(d) * d.cinfo.output_height, 0);
    decoded = ReadDecodedRows(&d, pixels->data(), StrideOf(d));
  }
  if (d.created) jpeg_destroy_decompress(&d.cinfo);
  return decoded;
}

bool DecodeJpegRgbInto(const Bytes& data, std::uint8_t* rgb, std::size_t capacity) {
  Decoding d{};
  PrepareDecoding(&d, false);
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
      out[static_cast<std::size_t>(y) * width + x] =
          static_cast<std::uint8_t>((band % 3 == 0) ? 200 + y % 50 : (x * 7 + y * 3 + seed) % 256);
    }
  }
  return out;
}

Palette PatternPalette() {
  Palette p{};
  for (int i = 0; i < 256; ++i) {
    p[i] = ColorRGB{static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(255 - i),
                    static_cast<std::uint8_t>((i * 37) % 256)};
  }
  return p;
}

Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace gyrovue::testing
