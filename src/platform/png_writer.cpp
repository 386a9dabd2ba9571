#include "platform/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace gyrovue::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    // NOLINTNEXTLINE(cppcoreguidelines-owning-memory): File's deleter, the one fclose
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Goldens and renders are far smaller; a larger header is a broken or hostile file.
constexpr png_uint_32 kMaxReadSide = 16384;

// libpng reports errors by longjmp; this function holds no C++ objects across the setjmp.
bool EncodeRows(std::FILE* file, int width, int height, const std::uint8_t* rgb,
                std::size_t stride) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_init_io(png, file);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
               PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) {
    png_write_row(png, const_cast<png_bytep>(rgb + static_cast<std::size_t>(y) * stride));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

// The read structures of one decode, destroyed with it. The steps below jump back into
// themselves on a libpng error, never past this object.
struct PngReadState {
  png_structp png = nullptr;
  png_infop info = nullptr;

  PngReadState() {
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png) info = png_create_info_struct(png);
  }
  ~PngReadState() {
    if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
  }
  PngReadState(const PngReadState&) = delete;
  PngReadState& operator=(const PngReadState&) = delete;
};

// Reads the header and sets the transforms to 8-bit RGB; false for a broken file or one that is
// not 8-bit RGB after them or too large.
bool ReadHeader(const PngReadState& s, std::FILE* file, png_uint_32* width, png_uint_32* height) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  png_init_io(s.png, file);
  png_read_info(s.png, s.info);
  png_set_expand(s.png);
  png_set_strip_16(s.png);
  png_set_strip_alpha(s.png);
  png_set_gray_to_rgb(s.png);
  png_read_update_info(s.png, s.info);
  const png_uint_32 w = png_get_image_width(s.png, s.info);
  const png_uint_32 h = png_get_image_height(s.png, s.info);
  if (w == 0 || h == 0 || w > kMaxReadSide || h > kMaxReadSide ||
      png_get_rowbytes(s.png, s.info) != std::size_t{w} * 3) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

// Reads `height` rows of `rowBytes` into `pixels`, which holds them all.
bool ReadRows(const PngReadState& s, std::uint8_t* pixels, std::size_t rowBytes,
              png_uint_32 height) {
  if (setjmp(png_jmpbuf(s.png))) return false;
  for (png_uint_32 y = 0; y < height; ++y)
    png_read_row(s.png, pixels + y * rowBytes, nullptr);
  png_read_end(s.png, nullptr);
  return true;
}

}  // namespace

bool WritePngRgb8(const std::string& path, int width, int height, const std::uint8_t* rgb,
                  std::size_t stride, std::string* error) {
  if (width <= 0 || height <= 0 || !rgb) {
    if (error) *error = "empty picture";
    return false;
  }
  const std::string temporary = path + ".partial";
  File file(std::fopen(temporary.c_str(), "wb"));
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const bool encoded = EncodeRows(file.get(), width, height, rgb, stride);
  const bool closed = std::fclose(file.release()) == 0;
  if (!encoded || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    if (error)
      *error = path + ": " + (encoded && closed ? std::strerror(saved) : "cannot write PNG");
    return false;
  }
  return true;
}

bool ReadPngRgb8(const std::string& path, int* width, int* height, std::vector<std::uint8_t>* rgb,
                 std::string* error) {
  File file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    if (error) *error = path + ": " + std::strerror(errno);
    return false;
  }
  const PngReadState state;
  png_uint_32 w = 0, h = 0;
  bool read = state.info != nullptr && ReadHeader(state, file.get(), &w, &h);
  std::vector<std::uint8_t> pixels;
  if (read) {
    try {
      pixels.resize(std::size_t{w} * h * 3);
    } catch (const std::bad_alloc&) {
      read = false;
    }
  }
  if (!read || !ReadRows(state, pixels.data(), std::size_t{w} * 3, h)) {
    if (error) *error = path + ": not a readable PNG";
    return false;
  }
  *rgb = std::move(pixels);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace gyrovue::platform
