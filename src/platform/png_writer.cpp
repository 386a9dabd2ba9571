#include "platform/png_writer.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace gyrovue::platform {
namespace {

struct FileCloser {
  void operator()(std::FILE* f) const {
    if (f) std::fclose(f);
  }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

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

bool DecodeRows(std::FILE* file, png_uint_32* width, png_uint_32* height, std::uint8_t** pixels) {
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return false;
  }
  std::uint8_t* volatile buffer = nullptr;
  if (setjmp(png_jmpbuf(png))) {
    std::free(buffer);
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  png_init_io(png, file);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_strip_alpha(png);
  png_set_gray_to_rgb(png);
  png_read_update_info(png, info);
  const png_uint_32 w = png_get_image_width(png, info);
  const png_uint_32 h = png_get_image_height(png, info);
  if (w == 0 || h == 0 || w > 16384 || h > 16384 || png_get_rowbytes(png, info) != w * 3) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  buffer = static_cast<std::uint8_t*>(std::malloc(static_cast<std::size_t>(w) * h * 3));
  if (!buffer) {
    png_destroy_read_struct(&png, &info, nullptr);
    return false;
  }
  for (png_uint_32 y = 0; y < h; ++y)
    png_read_row(png, buffer + static_cast<std::size_t>(y) * w * 3, nullptr);
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  *width = w;
  *height = h;
  *pixels = buffer;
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
  png_uint_32 w = 0, h = 0;
  std::uint8_t* pixels = nullptr;
  if (!DecodeRows(file.get(), &w, &h, &pixels)) {
    if (error) *error = path + ": not a readable PNG";
    return false;
  }
  rgb->assign(pixels, pixels + static_cast<std::size_t>(w) * h * 3);
  std::free(pixels);
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

}  // namespace gyrovue::platform
