#include "imaging/jpeg_encoder.h"

// clang-format off
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
// clang-format on

#include "imaging/image_format.h"

namespace gyrovue::imaging {
namespace {

struct ErrorManager {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
};

void JumpOnError(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// The encoder's state lives with the caller, and Compress holds only trivially destructible
// locals, so the jump back from the error exit skips no destructor.
struct Encoding {
  jpeg_compress_struct cinfo;
  ErrorManager error;
  unsigned char* buffer;  // libjpeg's, from malloc
  unsigned long size;
  bool created;
};

J_COLOR_SPACE SpaceOf(int components) {
  if (components == 1) return JCS_GRAYSCALE;
  return components == 4 ? JCS_CMYK : JCS_RGB;
}

bool Compress(Encoding* e, const std::uint8_t* pixels, int width, int height,
              const JpegEncodeOptions& options) {
  if (setjmp(e->error.jump) != 0) return false;
  jpeg_create_compress(&e->cinfo);
  e->created = true;
  jpeg_mem_dest(&e->cinfo, &e->buffer, &e->size);
  e->cinfo.image_width = static_cast<JDIMENSION>(width);
  e->cinfo.image_height = static_cast<JDIMENSION>(height);
  e->cinfo.input_components = options.components;
  e->cinfo.in_color_space = SpaceOf(options.components);
  jpeg_set_defaults(&e->cinfo);
  jpeg_set_quality(&e->cinfo, options.quality, TRUE);
  if (options.progressive) jpeg_simple_progression(&e->cinfo);
  e->cinfo.restart_in_rows = options.restartRows;
  jpeg_start_compress(&e->cinfo, TRUE);
  const std::size_t stride =
      static_cast<std::size_t>(width) * static_cast<std::size_t>(options.components);
  while (e->cinfo.next_scanline < e->cinfo.image_height) {
    // libjpeg's row type is not const, but the encoder only reads the rows.
    auto row = const_cast<JSAMPROW>(pixels + e->cinfo.next_scanline * stride);
    jpeg_write_scanlines(&e->cinfo, &row, 1);
  }
  jpeg_finish_compress(&e->cinfo);
  return true;
}

bool UsableOptions(const JpegEncodeOptions& o) {
  return o.quality >= 1 && o.quality <= 100 && o.restartRows >= 0 && o.restartRows <= 65535 &&
         (o.components == 1 || o.components == 3 || o.components == 4);
}

}  // namespace

bool EncodeJpeg(std::span<const std::uint8_t> pixels, int width, int height,
                const JpegEncodeOptions& options, FileBytes& out) {
  // JPEG holds each side in 16 bits.
  if (!UsableOptions(options) || width < 1 || height < 1 || width > kMaxImageSide ||
      height > kMaxImageSide ||
      pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) *
                          static_cast<std::size_t>(options.components)) {
    return false;
  }
  Encoding e{};
  e.cinfo.err = jpeg_std_error(&e.error.manager);
  e.error.manager.error_exit = JumpOnError;
  const bool encoded = Compress(&e, pixels.data(), width, height, options);
  if (e.created) jpeg_destroy_compress(&e.cinfo);
  const bool copied = encoded && out.Allocate(e.size);
  if (copied) std::memcpy(out.Data(), e.buffer, e.size);
  // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): jpeg_mem_dest's buffer comes from malloc.
  std::free(e.buffer);
  return copied;
}

}  // namespace gyrovue::imaging
