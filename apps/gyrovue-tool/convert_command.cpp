// `convert`: turns a picture into a texture file the viewer reads (or back into PNG or JPEG).
#include "convert_command.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "foundation/file_source.h"
#include "imaging/colour_quantiser.h"
#include "imaging/image_writers.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/texel_transparency.h"
#include "platform/png_writer.h"

namespace gyrovue::tool {
namespace {

using imaging::PictureKind;
using imaging::PixelBuffer;

constexpr const char* kNoMemory = "no memory for the picture";
constexpr int kDefaultQuality = 90;

// A whole number from `text` within [low, high].
bool ParseWithin(std::string_view text, int low, int high, int* out) {
  // The number is parsed into a local, so *out keeps its old value when the text is refused.
  // Trailing characters, as in "90%", are refused because the parse ends before the end of the
  // text.
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < low || value > high)
    return false;
  *out = value;
  return true;
}

// "R,G,B", each 0 to 255.
std::optional<ColorRGB> ParseColour(const std::string& text) {
  int channels[3];
  std::string_view rest = text;
  for (int c = 0; c < 3; ++c) {
    // The first two channels end at a comma, and the third takes all that is left. In "255,0,255"
    // the first comma is at 3, so four characters are dropped and "0,255" remains. With a fourth
    // number, as in "1,2,3,4", the last part is "3,4", which is not a whole number and is refused.
    const std::size_t comma = c < 2 ? rest.find(',') : rest.size();
    if (comma == std::string_view::npos ||
        !ParseWithin(rest.substr(0, comma), 0, 255, &channels[c]))
      return std::nullopt;
    rest.remove_prefix(c < 2 ? comma + 1 : comma);
  }
  return ColorRGB{static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
                  static_cast<std::uint8_t>(channels[2])};
}

void PrintHelp() {
  std::fputs(
      "Turns a picture into a texture file the viewer reads, or a texture back into PNG or JPEG.\n"
      "The kinds come from the extensions of IN and OUT: it reads and writes .pcx, .bpc, .hpc,\n"
      ".tpc, .jpg and .png. A .pcx has a palette when the picture has at most 256 colours, else\n"
      "24 bits; a .bpc always has one, of 256 colours chosen for the picture; a .hpc is 5-6-5,\n"
      "as the viewer holds it; a .tpc 24 bits. OUT is written whole or not at all.\n"
      "\n"
      "  --quality Q           JPEG quality, 1 to 100 (default 90); for .jpg only\n"
      "  --dither              dither where the colours are reduced to 256; for .bpc only\n"
      "  --transparent R,G,B   write the pixels of this colour (each 0 to 255) as the see-through\n"
      "                        texel 0, and no others; not for .jpg\n"
      "  -h, --help            this text\n"
      "\n"
      "Exit status: 0 when OUT was written, 1 when IN could not be read or OUT not written, 2 for\n"
      "a usage error.\n",
      stdout);
}

// --quality or --transparent with its value; what was wrong, or "".
std::string TakeValue(const std::string& option, const std::string& value, PictureConversion* c) {
  // ParseOptions passes only the two options that take a value, so whatever is not --quality is
  // handled as --transparent.
  if (option == "--quality") {
    int quality = 0;
    if (!ParseWithin(value, 1, 100, &quality))
      return "--quality takes a whole number from 1 to 100";
    c->quality = quality;
    return "";
  }
  // A colour that can't be parsed leaves the optional empty, which is what the next test looks
  // for.
  c->transparent = ParseColour(value);
  if (!c->transparent)
    return "--transparent takes a colour as R,G,B, each 0 to 255, such as 255,0,255";
  return "";
}

// A file name; what was wrong, or "".
std::string TakeName(const std::string& a, PictureConversion* c) {
  if (a.empty()) return "an empty file name";
  if (a[0] == '-') return "unknown option " + ShellWord(a);
  // Names are taken by position: the first fills `in`, the second `out`, and a third is an error.
  // Options may stand before, between or after them.
  if (!c->in.empty() && !c->out.empty())
    return "one picture in and one out, but " + ShellWord(a) + " comes third";
  (c->in.empty() ? c->in : c->out) = a;
  return "";
}

// The arguments; false for a usage error, with what is wrong in *problem.
bool ParseOptions(const Arguments& args, PictureConversion* c, std::string* problem) {
  // *problem has to be empty on entry, because the loop stops at the first argument after which it
  // is not. Stepping i on to an option's value does not disturb `a`, which is a reference already
  // bound to the option itself.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--quality" || a == "--transparent") {
      *problem = i + 1 < args.size() ? TakeValue(a, args[++i], c) : a + " needs a value";
    } else if (a == "--dither") {
      c->dither = true;
    } else {
      *problem = TakeName(a, c);
    }
    if (!problem->empty()) return false;
  }
  // Names fill `in` first, so an empty `out` covers both one name and none, and `in` tells which
  // message fits.
  if (c->out.empty()) *problem = c->in.empty() ? "no pictures given" : "no picture to write";
  return !c->out.empty();
}

std::string Dimensions(int width, int height) {
  return std::to_string(width) + " x " + std::to_string(height);
}

// The bytes may be used only when `error` is empty. The layout can be filled in even when encoding
// failed, so it is no sign of success.
struct Encoded {
  FileBytes bytes;
  std::string error;
  std::string layout;
};

std::string ColoursText(int colours) {
  return std::to_string(colours) + (colours == 1 ? " colour" : " colours");
}

Encoded EncodeIndexedOrRgbPcx(const PixelBuffer& rgb, bool transparent) {
  Encoded e;
  imaging::QuantiseOptions options;
  // Palette entry 0 is set apart only when a transparent colour was given; ConvertPicture has
  // keyed that colour into the pixels before this runs.
  options.keepZeroApart = transparent;
  imaging::IndexedImage indexed;
  switch (imaging::IndexExactColours(rgb, options, indexed)) {
    case imaging::QuantiseResult::kIndexed:
      if (!imaging::EncodePcx8(indexed, e.bytes)) e.error = kNoMemory;
      e.layout = "8-bit PCX, " + ColoursText(indexed.colours);
      return e;
    // Too many colours for a palette is not a failure here: the picture is written with 24 bits
    // instead, so no colour has to be merged with another.
    case imaging::QuantiseResult::kTooManyColours:
      if (!imaging::EncodePcx24(rgb, e.bytes)) e.error = kNoMemory;
      e.layout = "24-bit PCX";
      return e;
    default:
      e.error = kNoMemory;
      return e;
  }
}

Encoded EncodeBpc(const PixelBuffer& rgb, const PictureConversion& c) {
  Encoded e;
  imaging::QuantiseOptions options;
  options.dither = c.dither;
  options.keepZeroApart = c.transparent.has_value();
  imaging::IndexedImage indexed;
  // The encoder runs only if the quantiser filled `indexed`, as || stops at the first failure.
  // Unlike the PCX case there is no 24-bit way out, so every other result is reported as an error.
  if (imaging::Quantise(rgb, options, indexed) != imaging::QuantiseResult::kIndexed ||
      !imaging::EncodeBpc(indexed, e.bytes)) {
    e.error = kNoMemory;
  }
  e.layout = "BPC, " + ColoursText(indexed.colours);
  return e;
}

// PNG does not pass through here: ConvertPicture writes it straight to its file and returns first.
// The palette kinds return from their own helpers, while the others break out to the shared check
// at the end.
Encoded Encode(const PixelBuffer& rgb, const PictureConversion& c) {
  Encoded e;
  bool encoded = true;
  switch (c.outKind) {
    case PictureKind::kPcx:
      return EncodeIndexedOrRgbPcx(rgb, c.transparent.has_value());
    case PictureKind::kBpc:
      return EncodeBpc(rgb, c);
    case PictureKind::kHpc:
      encoded = imaging::EncodeHpc(rgb, e.bytes);
      e.layout = "HPC, 5-6-5";
      break;
    case PictureKind::kTpc:
      encoded = imaging::EncodeTpc(rgb, e.bytes);
      e.layout = "TPC, 24-bit";
      break;
    case PictureKind::kJpeg: {
      imaging::JpegEncodeOptions options;
      // The quality stays optional until this point so that ConversionOptionError can tell a
      // quality the user gave from the default, and refuse it for other kinds.
      options.quality = c.quality.value_or(kDefaultQuality);
      encoded = imaging::EncodeJpeg(rgb.Bytes(), rgb.Width(), rgb.Height(), options, e.bytes);
      e.layout = "JPEG, quality " + std::to_string(options.quality);
      break;
    }
    default:
      e.error = "no writer for that kind";
      return e;
  }
  if (!encoded) e.error = kNoMemory;
  return e;
}

// The texts are phrased to follow "NAME: ", and they are literals, so the returned pointer stays
// valid.
const char* ReadFailure(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kMissing:
      return "cannot open it";
    case FileReadStatus::kNotRegular:
      return "not a regular file";
    case FileReadStatus::kTooLarge:
      return "too large";
    case FileReadStatus::kNoMemory:
      return kNoMemory;
    default:
      return "cannot read it";
  }
}

// write(2) of all `size` bytes, retrying interrupted and partial writes.
bool WriteAll(int fd, const std::uint8_t* bytes, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    // This test has to come before the next one: an interrupted call also returns a negative
    // number, but has written nothing and can simply be repeated.
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as failure as well, since going round again without progress might never end.
    // After a partial write, say 6 bytes of 10, the loop goes on with the remaining 4.
    if (n <= 0) return false;
    bytes += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

int RunConvert(const Arguments& args) {
  PictureConversion conversion;
  std::string problem;
  if (!ParseOptions(args, &conversion, &problem)) return Usage(kConvertCommand, problem);
  // The output kind must be set before the options are checked, because ConversionOptionError
  // reads it from the struct; the input kind it works out for itself. Both checks come before any
  // file is read, so a usage error leaves the disk untouched.
  conversion.outKind = imaging::PictureKindFromName(conversion.out);
  problem = ConversionOptionError(conversion);
  if (!problem.empty()) return Usage(kConvertCommand, problem);
  const ConvertedPicture done = ConvertPicture(conversion);
  if (!done.error.empty()) {
    std::fprintf(stderr, "convert: %s\n", done.error.c_str());
    return kExitFailure;
  }
  // A warning goes to standard error and leaves the status at 0, as the picture was still written.
  if (!done.warning.empty()) std::fprintf(stderr, "convert: %s\n", done.warning.c_str());
  std::printf("%s: %s, %s\n", conversion.out.c_str(), Dimensions(done.width, done.height).c_str(),
              done.layout.c_str());
  return kExitOk;
}

}  // namespace

const char* KnownExtensions() {
  return ".pcx, .bpc, .hpc, .tpc, .jpg and .png";
}

std::string ConversionOptionError(const PictureConversion& c) {
  const PictureKind in = imaging::PictureKindFromName(c.in);
  if (in == PictureKind::kUnknown)
    return c.in + ": not a kind of picture convert reads; it reads " + KnownExtensions();
  if (c.outKind == PictureKind::kUnknown)
    return c.out + ": not a kind of picture convert writes; it writes " + KnownExtensions();
  if (c.quality && c.outKind != PictureKind::kJpeg) return "--quality is for .jpg files only";
  if (c.dither && c.outKind != PictureKind::kBpc)
    return "--dither is for .bpc files only: the other kinds keep every colour";
  if (c.transparent && c.outKind == PictureKind::kJpeg)
    return "--transparent needs an exact colour, which JPEG does not keep: write .pcx, .bpc, "
           ".hpc or .tpc";
  return "";
}

ConvertedPicture ConvertPicture(const PictureConversion& c) {
  ConvertedPicture done;
  SystemFileSource files;
  FileBytes bytes;
  const FileReadStatus read = files.Read(c.in, bytes);
  if (read != FileReadStatus::kRead) {
    done.error = c.in + ": " + ReadFailure(read);
    return done;
  }
  PixelBuffer rgb;
  const std::string imported =
      imaging::ImportPicture(bytes.Bytes(), imaging::PictureKindFromName(c.in), rgb);
  // An empty string from the importer means success; otherwise it is the reason, and is shown
  // after the file name.
  if (!imported.empty()) {
    done.error = c.in + ": " + imported;
    return done;
  }
  done.width = rgb.Width();
  done.height = rgb.Height();
  // Keying changes the pixels in place, so it has to come before both the PNG branch and Encode.
  // Without --transparent the && skips it and the pixels stay as imported. Finding no match is
  // only a warning, and the conversion goes on.
  if (c.transparent && imaging::KeyTransparentColour(rgb, *c.transparent) == 0) {
    done.warning = "no pixel of " + c.in + " has the colour given with --transparent";
  }
  if (c.outKind == PictureKind::kPng) {
    done.layout = "PNG";
    // Callers judge success by an empty `error` alone, so a failure that came without a message is
    // given one here.
    if (!platform::WritePngRgb8(c.out, rgb.Width(), rgb.Height(), rgb.Data(), rgb.RowBytes(),
                                &done.error) &&
        done.error.empty()) {
      done.error = c.out + ": cannot write it";
    }
    return done;
  }
  Encoded encoded = Encode(rgb, c);
  done.layout = encoded.layout;
  // The output is touched only once the whole picture is encoded in memory, so an encoding error
  // leaves an existing file as it was.
  if (!encoded.error.empty()) {
    done.error = c.out + ": " + encoded.error;
  } else {
    // The result can be ignored because WriteFileWhole sets the error text whenever it returns
    // false.
    WriteFileWhole(c.out, encoded.bytes.Bytes(), &done.error);
  }
  return done;
}

bool WriteFileWhole(const std::string& path, std::span<const std::uint8_t> bytes,
                    std::string* error) {
  // The temporary name is in the same directory as the target, so the rename stays within one file
  // system, where POSIX replaces the old file in a single step.
  const std::string temporary = path + ".partial";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) {
    *error = path + ": " + std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, bytes.data(), bytes.size());
  // close stands first so that it runs even after a failed write; the other way round, && would
  // skip it and leak the descriptor. Its result counts too, since some file systems report a write
  // error only on closing.
  ok = ::close(fd) == 0 && ok;
  // After a failed write the rename is not tried, so whatever stood at `path` before is still
  // there.
  if (!ok || std::rename(temporary.c_str(), path.c_str()) != 0) {
    // errno is saved first because unlink may overwrite it, and the message would then give the
    // wrong reason.
    const int saved = errno;
    ::unlink(temporary.c_str());
    *error = path + ": " + std::strerror(saved);
    return false;
  }
  return true;
}

const Command kConvertCommand = {
    "convert", "convert IN OUT [--quality Q] [--dither] [--transparent R,G,B]",
    "a picture into a texture file, or a texture back into PNG or JPEG", RunConvert, PrintHelp};

}  // namespace gyrovue::tool
