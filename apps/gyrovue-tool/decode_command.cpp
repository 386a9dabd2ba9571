// `decode`: brings one texture image into memory the way the viewer's stores do, and writes its
// pixels as an 8-bit RGB picture.
#include "decode_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_source.h"
#include "imaging/colour_conversion.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "platform/png_writer.h"

namespace gyrovue::tool {
namespace {

using imaging::ImageId;
using imaging::JpegPixmapStore;
using imaging::ListMemoryManager;
using imaging::PixelFormat;

constexpr std::uint32_t kHandles = 900;

const Command kDecode = {"decode", kDecodeSynopsis, nullptr};

struct DecodeOptions {
  std::string image;
  std::string out;
  PixelFormat format = PixelFormat::kBgr;
  bool png = false;
};

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

int Fail(const char* message) {
  std::fprintf(stderr, "decode: %s\n", message != nullptr && *message != '\0' ? message : "failed");
  return kExitFailure;
}

// The arguments, or false for a usage error.
bool ParseOptions(const Arguments& args, DecodeOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" && i + 1 < args.size() && options->out.empty()) {
      options->out = args[++i];
    } else if (a == "--format" && i + 1 < args.size()) {
      const std::string& f = args[++i];
      if (f != "2" && f != "3") return false;
      options->format = f == "2" ? PixelFormat::k565 : PixelFormat::kBgr;
    } else if (!a.empty() && a[0] != '-' && options->image.empty()) {
      options->image = a;
    } else {
      return false;
    }
  }
  options->png = EndsWith(options->out, ".png");
  return !options->image.empty() && !options->out.empty() &&
         (options->png || EndsWith(options->out, ".ppm"));
}

// write(2) of all `size` bytes, retrying interrupted and partial writes.
bool WriteAll(int fd, const void* data, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Writes the whole file beside `path` and renames it over `path`, so that a failure leaves no
// partial picture.
bool WritePpm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  const std::string temporary = path + ".partial";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  bool ok = WriteAll(fd, header.data(), header.size()) && WriteAll(fd, rgb.data(), rgb.size());
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    *error = path + ": " + (ok ? std::strerror(saved) : "cannot write PPM");
    return false;
  }
  return true;
}

// `count` stored pixels of `format` as red, green, blue.
void ToRgb(const std::uint8_t* p, std::uint8_t* out, std::size_t count, PixelFormat format) {
  for (std::size_t i = 0; i < count; ++i) {
    if (format == PixelFormat::k565) {
      const ColorRGB c = imaging::Expand565(p[2 * i], p[2 * i + 1]);
      out[3 * i] = c.red;
      out[3 * i + 1] = c.green;
      out[3 * i + 2] = c.blue;
    } else {
      out[3 * i] = p[3 * i + 2];
      out[3 * i + 1] = p[3 * i + 1];
      out[3 * i + 2] = p[3 * i];
    }
  }
}

// The stored pixels of `id` as red, green, blue; false with the store's message on failure.
bool ReadPixels(JpegPixmapStore& store, ImageId id, PixelFormat format, int* width, int* height,
                std::vector<std::uint8_t>* rgb) {
  *width = store.Width(id);
  *height = store.Height(id);
  if (*width <= 0 || *height <= 0) return false;
  const auto w = static_cast<std::size_t>(*width);
  rgb->assign(w * static_cast<std::size_t>(*height) * 3, 0);
  int y = 0;
  while (y < *height) {
    int rows = *height - y;
    const std::uint8_t* p = store.AccessRows(id, &rows, 0, y, nullptr);
    if (p == nullptr || rows < 1) {
      store.EndAccess();
      return false;
    }
    ToRgb(p, rgb->data() + static_cast<std::size_t>(y) * w * 3, static_cast<std::size_t>(rows) * w,
          format);
    store.EndAccess();
    y += rows;
  }
  return true;
}

int RunDecode(const Arguments& args) {
  DecodeOptions options;
  if (!ParseOptions(args, &options)) return Usage(kDecode);

  const std::unique_ptr<ListMemoryManager> memory = imaging::StartMemoryManager(kHandles);
  if (!memory) return Fail("Cannot even start convential memory manager.");
  // The viewer's palette area is never filled: index images without a palette come out black.
  static constexpr ColorRGB kPaletteArea[imaging::kPaletteEntries] = {};
  SystemFileSource files;
  JpegPixmapStore store(2, *memory, files, [](imaging::JpegStatus, const char*) {});
  if (!store.IsValid()) return Fail("Error Generate Pixmap Table.");
  store.SetPixelFormat(options.format);
  store.SetPalette(kPaletteArea, 0, 0);

  const ImageId id =
      store.LoadFile(options.image.c_str(), nullptr, nullptr, imaging::ImageKind::kUnknown, false);
  if (id == 0) return Fail(store.LastMessage());
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  if (!ReadPixels(store, id, options.format, &width, &height, &rgb))
    return Fail(store.LastMessage());

  std::string error;
  const bool written = options.png
                           ? platform::WritePngRgb8(options.out, width, height, rgb.data(),
                                                    static_cast<std::size_t>(width) * 3, &error)
                           : WritePpm(options.out, width, height, rgb, &error);
  if (!written) return Fail(error.c_str());
  return kExitOk;
}

}  // namespace

int Decode(const Arguments& args) {
  return RunDecode(args);
}

}  // namespace gyrovue::tool
