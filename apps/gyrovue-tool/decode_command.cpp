// `decode`: brings one texture image into memory the way the viewer's stores do, and writes its
// pixels as an 8-bit RGB picture.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "decode_command.h"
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

constexpr std::uint32_t kHandles = 900;

const Command kDecode = {"decode", kDecodeSynopsis, nullptr};

bool EndsWith(const std::string& text, const char* tail) {
  const std::size_t n = std::strlen(tail);
  return text.size() > n && text.compare(text.size() - n, n, tail) == 0;
}

int Fail(const char* message) {
  std::fprintf(stderr, "decode: %s\n", message != nullptr && *message != '\0' ? message : "failed");
  return kExitFailure;
}

// Writes the whole file beside `path` and renames it over `path`, so that a failure leaves no
// partial picture.
bool WritePpm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  const std::string temporary = path + ".partial";
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = std::fprintf(file, "P6\n%d %d\n255\n", width, height) > 0 &&
            std::fwrite(rgb.data(), 1, rgb.size(), file) == rgb.size();
  ok = std::fclose(file) == 0 && ok;
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    const int saved = errno;
    ::unlink(temporary.c_str());
    *error = path + ": " + (ok ? std::strerror(saved) : "cannot write PPM");
    return false;
  }
  return true;
}

// The stored pixels of `id` as red, green, blue; false with the store's message on failure.
bool ReadPixels(JpegPixmapStore& store, ImageId id, imaging::PixelFormat format, int* width,
                int* height, std::vector<std::uint8_t>* rgb) {
  *width = store.Width(id);
  *height = store.Height(id);
  if (*width <= 0 || *height <= 0) return false;
  rgb->assign(static_cast<std::size_t>(*width) * static_cast<std::size_t>(*height) * 3, 0);
  int y = 0;
  while (y < *height) {
    int rows = *height - y;
    const std::uint8_t* p = store.AccessRows(id, &rows, 0, y, nullptr);
    if (p == nullptr || rows < 1) {
      store.EndAccess();
      return false;
    }
    std::uint8_t* out = rgb->data() + static_cast<std::size_t>(y) * *width * 3;
    const std::size_t pixels = static_cast<std::size_t>(rows) * *width;
    for (std::size_t i = 0; i < pixels; ++i) {
      if (format == imaging::PixelFormat::k565) {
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
    store.EndAccess();
    y += rows;
  }
  return true;
}

int RunDecode(const Arguments& args) {
  std::string image, out;
  imaging::PixelFormat format = imaging::PixelFormat::kBgr;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" && i + 1 < args.size() && out.empty()) {
      out = args[++i];
    } else if (a == "--format" && i + 1 < args.size()) {
      const std::string& f = args[++i];
      if (f == "2") {
        format = imaging::PixelFormat::k565;
      } else if (f == "3") {
        format = imaging::PixelFormat::kBgr;
      } else {
        return Usage(kDecode);
      }
    } else if (!a.empty() && a[0] != '-' && image.empty()) {
      image = a;
    } else {
      return Usage(kDecode);
    }
  }
  const bool png = EndsWith(out, ".png");
  if (image.empty() || out.empty() || (!png && !EndsWith(out, ".ppm"))) return Usage(kDecode);

  const std::unique_ptr<ListMemoryManager> memory = imaging::StartMemoryManager(kHandles);
  if (!memory) return Fail("Cannot even start convential memory manager.");
  // The viewer's palette area is never filled: index images without a palette come out black.
  static constexpr ColorRGB kPaletteArea[imaging::kPaletteEntries] = {};
  SystemFileSource files;
  JpegPixmapStore store(2, *memory, files, [](imaging::JpegStatus, const char*) {});
  if (!store.IsValid()) return Fail("Error Generate Pixmap Table.");
  store.SetPixelFormat(format);
  store.SetPalette(kPaletteArea, 0, 0);

  const ImageId id =
      store.LoadFile(image.c_str(), nullptr, nullptr, imaging::ImageKind::kUnknown, false);
  if (id == 0) return Fail(store.LastMessage());
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgb;
  if (!ReadPixels(store, id, format, &width, &height, &rgb)) return Fail(store.LastMessage());

  std::string error;
  const bool written = png ? platform::WritePngRgb8(out, width, height, rgb.data(),
                                                    static_cast<std::size_t>(width) * 3, &error)
                           : WritePpm(out, width, height, rgb, &error);
  if (!written) return Fail(error.c_str());
  return kExitOk;
}

}  // namespace

int Decode(const Arguments& args) {
  return RunDecode(args);
}

}  // namespace gyrovue::tool
