#include "imaging/png_reader.h"
#include "platform/texts.h"

#include <png.h>

#include <cstring>

namespace gyrovue::imaging {
namespace {

constexpr std::size_t kSignatureBytes = 8;

struct MemoryInput {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t offset;
};

void ReadFromMemory(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<MemoryInput*>(png_get_io_ptr(png));
  if (input->size - input->offset < length) png_error(png, "cut short");
  std::memcpy(out, input->data + input->offset, length);
  input->offset += length;
}

// libpng's warnings say nothing an author can act on; its errors end the decode.
void IgnoreWarning(png_structp, png_const_charp) {}
void JumpOnError(png_structp png, png_const_charp) {
  png_longjmp(png, 1);
}

// The read structures of one decode. The steps below jump back into themselves on a libpng
// error, never past this object, and hold only trivially destructible locals.
struct Decoding {
  png_structp png = nullptr;
  png_infop info = nullptr;
  MemoryInput input{};
  int passes = 1;

  Decoding() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, JumpOnError, IgnoreWarning);
    if (png) info = png_create_info_struct(png);
  }
  ~Decoding() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  Decoding(const Decoding&) = delete;
  Decoding& operator=(const Decoding&) = delete;
};

// Reads the header and sets the transforms to 8-bit RGB.
bool ReadHeader(Decoding* d, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  png_set_user_limits(d->png, kMaxImageSide, kMaxImageSide);
  png_set_read_fn(d->png, &d->input, ReadFromMemory);
  png_read_info(d->png, d->info);
  png_set_expand(d->png);
  png_set_strip_16(d->png);
  png_set_strip_alpha(d->png);
  png_set_gray_to_rgb(d->png);
  d->passes = png_set_interlace_handling(d->png);
  png_read_update_info(d->png, d->info);
  *width = png_get_image_width(d->png, d->info);
  *height = png_get_image_height(d->png, d->info);
  return png_get_rowbytes(d->png, d->info) == std::size_t{*width} * 3;
}

bool ReadRows(Decoding* d, PixelBuffer* rgb) {
  if (setjmp(png_jmpbuf(d->png))) return false;
  for (int pass = 0; pass < d->passes; ++pass) {
    for (int y = 0; y < rgb->Height(); ++y)
      png_read_row(d->png, rgb->Row(y), nullptr);
  }
  png_read_end(d->png, nullptr);
  return true;
}

}  // namespace

const char* MessageOf(PngError error) {
  switch (error) {
    case PngError::kNone:
      return "";
    case PngError::kNotPng:
      return texts::kNotPng;
    case PngError::kBadSize:
      return texts::kPngTooLarge;
    case PngError::kNoMemory:
      return texts::kNoPictureMemory;
    case PngError::kBroken:
      return texts::kDamagedPng;
  }
  return "";
}

PngError DecodePng(std::span<const std::uint8_t> bytes, PixelBuffer& rgb) {
  if (bytes.size() < kSignatureBytes || png_sig_cmp(bytes.data(), 0, kSignatureBytes) != 0)
    return PngError::kNotPng;
  Decoding d;
  if (d.info == nullptr) return PngError::kNoMemory;
  d.input = {bytes.data(), bytes.size(), 0};
  png_uint_32 width = 0, height = 0;
  // libpng refuses sides beyond the limits set above as a damaged header.
  if (!ReadHeader(&d, &width, &height)) return PngError::kBroken;
  if (!rgb.Allocate(static_cast<int>(width), static_cast<int>(height), 3)) {
    const std::uint64_t bytesNeeded = std::uint64_t{width} * height * 3;
    return bytesNeeded > kMaxPixelBlockBytes ? PngError::kBadSize : PngError::kNoMemory;
  }
  if (!ReadRows(&d, &rgb)) return PngError::kBroken;
  return PngError::kNone;
}

}  // namespace gyrovue::imaging
