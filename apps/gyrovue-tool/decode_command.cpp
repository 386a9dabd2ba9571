// `decode`: brings one texture image into memory the way the viewer's stores do, and writes its
// pixels as an 8-bit RGB picture.
#include "decode_command.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "convert_command.h"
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

// Turns one texture image into a plain RGB picture by way of a JpegPixmapStore. RunDecode parses
// the arguments, builds the memory manager and then the store upon it, and sets pixel format and
// palette before loading. ReadPixels copies the stored rows in batches into one tightly packed
// buffer, with ToRgb reordering each batch, and the PNG or PPM writer takes that buffer. The
// format given to the store and the one given to ReadPixels must be the same, because ToRgb
// derives the size of a stored pixel from it.
constexpr std::uint32_t kHandles = 900;

void PrintHelp() {
  std::fputs(
      "Loads one texture image as the viewer's texture stores do, its kind from its extension\n"
      "(.pcx, .bpc, .hpc, .tpc or .jpg), and writes its pixels as an 8-bit RGB picture: PNG or\n"
      "binary PPM, by the extension of OUT.\n"
      "\n"
      "  -o OUT.png|OUT.ppm    the picture to write\n"
      "  --format 2|3          the pixel format the store converts the image to as it loads it:\n"
      "                        3 (the default) keeps 8 bits of each colour, as blue, green, red;\n"
      "                        2 is the viewer's own, 16 bits of 5-6-5 (5 bits of red and of\n"
      "                        blue, 6 of green), so OUT shows the colours the viewer draws with\n"
      "  -h, --help            this text\n"
      "\n"
      "Index images that bring no palette of their own come out black, as in the viewer.\n"
      "\n"
      "Exit status: 0 when the picture was written, 1 when the image could not be loaded or the\n"
      "picture not written, 2 for a usage error.\n",
      stdout);
}

struct DecodeOptions {
  std::string image;
  std::string out;
  PixelFormat format = PixelFormat::kBgr;
  // Derived from the extension of `out` at the end of ParseOptions; it means nothing before that.
  bool png = false;
};

// A null or empty message prints as "failed", so the line on stderr has some text even when the
// store left none.
int Fail(const char* message) {
  std::fprintf(stderr, "decode: %s\n", message != nullptr && *message != '\0' ? message : "failed");
  return kExitFailure;
}

// -o or --format with its value; what was wrong, or "".
std::string TakeValue(const std::string& option, const std::string& value, DecodeOptions* options) {
  // ParseOptions passes only "-o" or "--format", so whatever is not -o below is a format. A
  // repeated --format replaces the earlier one, while a second -o is refused.
  if (option == "-o") {
    if (!options->out.empty()) return "-o given twice";
    options->out = value;
  } else if (value == "2" || value == "3") {
    options->format = value == "2" ? PixelFormat::k565 : PixelFormat::kBgr;
  } else {
    return "--format " + ShellWord(value) +
           ": the formats are 2 (16-bit 5-6-5, the viewer's) and 3 (24-bit, the default)";
  }
  return "";
}

// The arguments; what was wrong, or "".
std::string ParseOptions(const Arguments& args, DecodeOptions* options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "-o" || a == "--format") {
      if (i + 1 >= args.size()) return a + " needs a value";
      // The value is taken whatever it starts with, so "-o -x.png" writes to -x.png. An empty -o
      // value passes here and is caught by the check after the loop.
      std::string problem = TakeValue(a, args[++i], options);
      if (!problem.empty()) return problem;
    } else if (a.empty() || a[0] == '-') {
      // An image whose name begins with '-' has to be given with a path, such as ./-a.pcx.
      return a.empty() ? "an empty image name" : "unknown option " + ShellWord(a);
    } else if (!options->image.empty()) {
      return "one image only, but " + ShellWord(options->image) + " and " + ShellWord(a) +
             " were given";
    } else {
      options->image = a;
    }
  }
  if (options->image.empty()) return "no image given";
  if (options->out.empty()) return "no picture to write: -o OUT.png or -o OUT.ppm";
  // Decided after the loop, when the final output name is known whatever the order of the
  // arguments.
  options->png = HasExtension(options->out, ".png");
  if (!options->png && !HasExtension(options->out, ".ppm"))
    return ShellWord(options->out) + ": decode writes PNG or PPM, to a name ending in .png or .ppm";
  return "";
}

// The PPM written whole beside `path` and renamed over it, so that a failure leaves no partial
// picture.
bool WritePpm(const std::string& path, int width, int height, const std::vector<std::uint8_t>& rgb,
              std::string* error) {
  // For 640 by 480 this is "P6", "640 480" and "255" on three lines, 15 bytes. The maximum of 255
  // means one byte per sample, and the pixels start right after the last newline.
  const std::string header =
      "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  std::vector<std::uint8_t> bytes(header.begin(), header.end());
  bytes.insert(bytes.end(), rgb.begin(), rgb.end());
  return WriteFileWhole(path, bytes, error);
}

// `count` stored pixels of `format` as red, green, blue.
void ToRgb(const std::uint8_t* p, std::uint8_t* out, std::size_t count, PixelFormat format) {
  // A stored pixel takes 2 bytes in k565 and 3 otherwise; the output always takes 3. In the second
  // case the outer bytes change places: 10, 20, 30 becomes 30, 20, 10.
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
  // Multiplied as size_t, because 30000 x 30000 x 3 is 2.7 billion and would overflow a 32-bit
  // int.
  rgb->assign(w * static_cast<std::size_t>(*height) * 3, 0);
  int y = 0;
  while (y < *height) {
    // Goes in as the rows still wanted and comes back as the rows available at p. If 100 are
    // wanted and 64 come back, the next turn asks for 36 from row 64.
    int rows = *height - y;
    const std::uint8_t* p = store.AccessRows(id, &rows, 0, y, nullptr);
    // Zero rows must count as a failure, otherwise y would not advance and the loop would not end.
    if (p == nullptr || rows < 1) {
      // Each AccessRows is paired with one EndAccess, on this path too.
      store.EndAccess();
      return false;
    }
    // Rows are read as w pixels each with no padding between them. With w = 10, row 4 starts at
    // byte 120 of the output. The conversion has to finish before EndAccess, while p is still
    // being accessed.
    ToRgb(p, rgb->data() + static_cast<std::size_t>(y) * w * 3, static_cast<std::size_t>(rows) * w,
          format);
    store.EndAccess();
    y += rows;
  }
  return true;
}

int RunDecode(const Arguments& args) {
  DecodeOptions options;
  const std::string problem = ParseOptions(args, &options);
  if (!problem.empty()) return Usage(kDecodeCommand, problem);

  // Declared before the store, so it is destroyed after the store that was built on it.
  const std::unique_ptr<ListMemoryManager> memory = imaging::StartMemoryManager(kHandles);
  if (!memory) return Fail("Cannot even start convential memory manager.");
  // The viewer's palette area is never filled: index images without a palette come out black.
  static constexpr ColorRGB kPaletteArea[imaging::kPaletteEntries] = {};
  SystemFileSource files;
  // The callback ignores what it is told; failures reach the user through LastMessage instead.
  JpegPixmapStore store(2, *memory, files, [](imaging::JpegStatus, const char*) {});
  if (!store.IsValid()) return Fail("Error Generate Pixmap Table.");
  // Set before LoadFile, because the store converts the image to this format as it loads it.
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
  // Both writers take the same buffer; the PNG writer is also told the row length, width * 3, as
  // the rows have no padding.
  const bool written = options.png
                           ? platform::WritePngRgb8(options.out, width, height, rgb.data(),
                                                    static_cast<std::size_t>(width) * 3, &error)
                           : WritePpm(options.out, width, height, rgb, &error);
  if (!written) return Fail(error.c_str());
  return kExitOk;
}

}  // namespace

const Command kDecodeCommand = {"decode", "decode IMAGE -o OUT.png|OUT.ppm [--format 2|3]",
                                "one texture image, as the viewer loads it, into a PNG or PPM",
                                RunDecode, PrintHelp};

}  // namespace gyrovue::tool
