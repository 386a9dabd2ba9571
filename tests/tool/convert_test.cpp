// `gyrovue-tool convert`, run as an author runs it: every kind there and back, what the viewer
// and other programs make of its files, the see-through colour, and its refusals.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../imaging/image_fixtures.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"
#include "imaging/colour_conversion.h"
#include "imaging/texel_transparency.h"
#include "platform/png_writer.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;
using testing::Bytes;

// The program's full path when it is on PATH, else "".
std::string FindProgram(const std::string& name) {
  // getenv answers null when PATH is not set; that counts as an empty list, and nothing is found.
  const char* path = std::getenv("PATH");
  std::string rest = path != nullptr ? path : "";
  while (!rest.empty()) {
    const std::size_t colon = rest.find(':');
    const std::string dir = rest.substr(0, colon);
    // The last entry has no colon after it and must end the loop here: npos + 1 wraps to 0, so
    // substr would hand back the same text for ever.
    rest = colon == std::string::npos ? "" : rest.substr(colon + 1);
    const std::string candidate = dir + "/" + name;
    // An empty entry is passed over. "/usr/bin::/bin" is tried as /usr/bin and /bin, in that
    // order, and the first match wins.
    if (!dir.empty() && ::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return "";
}

// RGB rows of a P6 file with 8-bit channels; empty when it is not one.
Bytes PpmPixels(const Bytes& file, int* width, int* height) {
  // sscanf needs text that ends in a NUL, which the raw bytes do not promise, so the start of the
  // file is copied into a string; 64 bytes are ample for a magic, three numbers and the spaces
  // between.
  const std::string header(
      file.begin(),
      file.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(file.size()), 64));
  int maxValue = 0, consumed = 0;
  // The %n stores how many characters were read and does not count in the result, so 3 means that
  // all three numbers were there. A header with a comment line in it does not match and gives an
  // empty picture.
  if (std::sscanf(header.c_str(), "P6 %d %d %d%n", width, height, &maxValue, &consumed) != 3 ||
      maxValue != 255) {
    return {};
  }
  // One white-space byte ends the header.
  return Bytes(file.begin() + consumed + 1, file.end());
}

// What is left of a picture once each pixel has been packed into 16 bits and spread out again, low
// byte first. Black, for one, comes back as 7, 3, 7. Used to work out the pixels expected from
// files and texels that hold 5-6-5.
Bytes Through565(const Bytes& rgb) {
  Bytes out;
  // Adding 2 to i, rather than taking 2 from the size, keeps an empty picture from wrapping round
  // to a huge bound.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::uint16_t v = imaging::Pack565(rgb[i], rgb[i + 1], rgb[i + 2]);
    const ColorRGB c =
        imaging::Expand565(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

// The mean distance per channel value, not per pixel: differences of 0, 3 and 6 give 3.
double MeanError(const Bytes& a, const Bytes& b) {
  // Pictures of different sizes, or two empty ones as after failed reads, get an error far above
  // the limits used here, so they cannot pass as close.
  if (a.size() != b.size() || a.empty()) return 1e9;
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(int{a[i]} - int{b[i]});
  return sum / static_cast<double>(a.size());
}

// A picture of 6 colours.
Bytes FewColours(int width, int height) {
  const ColorRGB colours[] = {{200, 30, 30},   {30, 200, 30}, {30, 30, 200},
                              {250, 250, 250}, {0, 0, 0},     {120, 90, 60}};
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Runs of three equal pixels, moved on by one colour from row to row: x = 4, y = 1 gives (1
      // + 1) % 6 = 2, the blue. Run-length coders thus meet both runs and breaks. A picture has to
      // be large enough to show all six; 4 x 4 reaches only five.
      const ColorRGB& c = colours[(x / 3 + y) % 6];
      rgb.insert(rgb.end(), {c.red, c.green, c.blue});
    }
  return rgb;
}

// Smooth and of many colours, as a photograph.
Bytes ManyColours(int width, int height) {
  // Both sides must be at least 2, or the divisions by width - 1 and height - 1 are by zero. At 37
  // x 23 red differs from column to column and green from row to row, which makes 851 colours,
  // more than a palette of 256 can hold; 31 x 9 still has 279. The blue stays within a byte while
  // x + y is at most 127.
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 255 / (width - 1)),
                             static_cast<std::uint8_t>(y * 255 / (height - 1)),
                             static_cast<std::uint8_t>((x + y) * 2)});
  return rgb;
}

// Runs the tool and other programs with one temporary folder for a case's pictures and captured
// output. No working folder is set for the child, so the cases pass full paths made with
// dir_.File.
class ConvertTest : public ::testing::Test {
 protected:
  ProcessRun Tool(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProcess(std::move(argv), dir_);
  }
  // Runs a program other than the tool. The first argument must be a path, such as FindProgram
  // gives, because posix_spawn does not look in PATH.
  ProcessRun Run(std::vector<std::string> argv) {
    return test_support::RunProcess(std::move(argv), dir_);
  }
  // Answers the path even when the write fails; the failure is recorded, and the case goes on.
  std::string Png(const std::string& name, int width, int height, const Bytes& rgb) {
    const std::string path = dir_.File(name);
    std::string error;
    EXPECT_TRUE(platform::WritePngRgb8(path, width, height, rgb.data(),
                                       static_cast<std::size_t>(width) * 3, &error))
        << error;
    return path;
  }
  Bytes PngPixels(const std::string& path) {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;
    std::string error;
    // A failed read is not reported here. It gives an empty picture, which then fails the caller's
    // comparison with a real one.
    if (!platform::ReadPngRgb8(path, &width, &height, &rgb, &error)) return {};
    return rgb;
  }
  test_support::TempDir dir_;
};

// Each kind from PNG and back, and as the viewer loads it (decode): exact where the kind keeps
// every colour, through 5-6-5 where it keeps 16 bits, close for JPEG and for BPC of many colours.
TEST_F(ConvertTest, EveryKindRoundTripsAndLoadsInTheViewer) {
  // Odd sides on purpose: a row is 37 pixels or 111 bytes, so a reader or writer that gets the
  // padding of rows wrong shifts the pixels.
  const int w = 37, h = 23;
  const Bytes few = FewColours(w, h), many = ManyColours(w, h);
  const std::string fewPng = Png("few.png", w, h, few), manyPng = Png("many.png", w, h, many);
  // The allowed error picks the comparison: 0 asks for equal bytes, a larger value is a limit on
  // MeanError. The layout is the text the tool must print after the size, and for the palette
  // kinds it also pins the number of colours.
  const struct {
    const char* out;
    bool fewColours;
    double allowed;  // mean error per channel; 0: exact
    bool packed;     // compared through 5-6-5
    const char* layout;
  } cases[] = {
      {"a.pcx", true, 0, false, "8-bit PCX, 6 colours"},
      {"b.pcx", false, 0, false, "24-bit PCX"},
      {"c.bpc", true, 0, false, "BPC, 6 colours"},
      {"d.bpc", false, 3.0, false, "BPC, 256 colours"},
      {"e.hpc", false, 0, true, "HPC, 5-6-5"},
      {"f.tpc", false, 0, false, "TPC, 24-bit"},
      {"g.jpg", false, 2.0, false, "JPEG, quality 90"},
      {"h.png", false, 0, false, "PNG"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const Bytes& source = c.fewColours ? few : many;
    const std::string out = dir_.File(c.out);
    const ProcessRun run = Tool({"convert", c.fewColours ? fewPng : manyPng, out});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, out + ": 37 x 23, " + c.layout + "\n");
    const Bytes expected = c.packed ? Through565(source) : source;
    // back.png is written anew for each kind. The ASSERT keeps a failed run from leaving the last
    // kind's picture to be compared in its place.
    ASSERT_EQ(Tool({"convert", out, dir_.File("back.png")}).status, 0);
    const Bytes back = PngPixels(dir_.File("back.png"));
    if (c.allowed == 0) {
      EXPECT_EQ(back, expected);
    } else {
      EXPECT_LE(MeanError(back, expected), c.allowed);
    }
    if (std::string(c.out) == "h.png") continue;
    ASSERT_EQ(Tool({"decode", out, "-o", dir_.File("viewer.png"), "--format", "2"}).status, 0);
    // Held against what the file gave back, not against the source, so the loss of JPEG or of a
    // reduced palette is not counted a second time.
    EXPECT_EQ(PngPixels(dir_.File("viewer.png")), Through565(back));
  }
}

// Other programs that read PCX, JPEG and PNG read what convert writes as it was meant.
TEST_F(ConvertTest, NetpbmAndImageMagickReadItsFiles) {
  const std::string pcxtoppm = FindProgram("pcxtoppm"), magick = FindProgram("convert");
  // Either program is enough; the case is skipped only when both are absent.
  if (pcxtoppm.empty() && magick.empty()) GTEST_SKIP() << "neither netpbm nor ImageMagick here";
  const int w = 31, h = 9;
  const Bytes few = FewColours(w, h), many = ManyColours(w, h);
  const std::string fewPng = Png("few.png", w, h, few), manyPng = Png("many.png", w, h, many);
  const struct {
    std::string in, out;
    // Points at few or many above, which outlive the table.
    const Bytes* expected;
    bool exact;
  } cases[] = {{fewPng, "eight.pcx", &few, true},
               {manyPng, "planes.pcx", &many, true},
               {manyPng, "photo.jpg", &many, false},
               {manyPng, "again.png", &many, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const std::string out = dir_.File(c.out);
    ASSERT_EQ(Tool({"convert", c.in, out}).status, 0);
    std::vector<std::vector<std::string>> readers;
    if (!pcxtoppm.empty() && c.out.ends_with(".pcx")) readers.push_back({pcxtoppm, out});
    // The depth of 8 makes the largest channel value 255, the one PpmPixels accepts.
    if (!magick.empty()) readers.push_back({magick, out, "-depth", "8", dir_.File("im.ppm")});
    for (const auto& reader : readers) {
      SCOPED_TRACE(reader[0]);
      const ProcessRun run = Run(reader);
      ASSERT_EQ(run.status, 0) << run.err;
      // pcxtoppm writes its picture to standard output, which RunProcess caught byte for byte,
      // while ImageMagick was told to write im.ppm.
      const Bytes ppm = reader[0] == pcxtoppm ? Bytes(run.out.begin(), run.out.end())
                                              : testing::ReadFile(dir_.File("im.ppm"));
      int width = 0, height = 0;
      const Bytes pixels = PpmPixels(ppm, &width, &height);
      EXPECT_EQ(width, w);
      EXPECT_EQ(height, h);
      if (c.exact) {
        EXPECT_EQ(pixels, *c.expected);
      } else {
        // Decoders may smooth the halved colour resolution each its own way.
        EXPECT_LE(MeanError(pixels, *c.expected), 4.0);
      }
    }
  }
}

// PNGs of every colour type and depth come in as the pictures they show (ImageMagick makes them
// and says what they show).
TEST_F(ConvertTest, PngsOfEveryKindComeIn) {
  const std::string magick = FindProgram("convert");
  if (magick.empty()) GTEST_SKIP() << "ImageMagick is not here";
  const std::string source = Png("source.png", 24, 16, ManyColours(24, 16));
  // The last word of a variant is the file to make, with an optional prefix such as PNG8: that
  // forces the kind of PNG; the words before it are ImageMagick's options.
  const std::vector<std::string> variants[] = {
      {"-colors", "16", "PNG8:v-palette.png"}, {"-colorspace", "Gray", "v-grey.png"},
      {"-depth", "16", "PNG48:v-deep.png"},    {"-interlace", "PNG", "v-interlaced.png"},
      {"-alpha", "set", "PNG32:v-alpha.png"},  {"-colorspace", "Gray", "-depth", "16", "v-g16.png"},
  };
  for (const auto& variant : variants) {
    // Cuts off the prefix: in "PNG8:v-palette.png" the colon is at 4, and the name starts at 5.
    // Without a colon find answers npos, and npos + 1 wraps to 0, which keeps the whole name.
    const std::string name = variant.back().substr(variant.back().find(':') + 1);
    SCOPED_TRACE(name);
    std::vector<std::string> make = {magick, source};
    make.insert(make.end(), variant.begin(), variant.end() - 1);
    // The prefix has to stand before the full path, not inside it, so it is taken off the name and
    // put in front of the folder.
    make.push_back(variant.back().find(':') != std::string::npos
                       ? variant.back().substr(0, variant.back().find(':') + 1) + dir_.File(name)
                       : dir_.File(name));
    ASSERT_EQ(Run(make).status, 0);
    // Some variants lose colours when they are made, so the source cannot be the measure; the
    // finished PNG, as ImageMagick reads it, is.
    const ProcessRun shown = Run({magick, dir_.File(name), "-depth", "8", dir_.File("im.ppm")});
    ASSERT_EQ(shown.status, 0);
    int width = 0, height = 0;
    const Bytes expected = PpmPixels(testing::ReadFile(dir_.File("im.ppm")), &width, &height);
    // TPC keeps all 24 bits, as the round trip above checks, so a difference found below comes
    // from reading the PNG and not from the kind in between.
    const ProcessRun run = Tool({"convert", dir_.File(name), dir_.File("v.tpc")});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Tool({"convert", dir_.File("v.tpc"), dir_.File("v.png")}).status, 0);
    // ImageMagick rounds 16-bit channels where libpng cuts them.
    EXPECT_LE(MeanError(PngPixels(dir_.File("v.png")), expected), 0.5);
  }
}

// The key colour becomes texel 0, and no other colour does, however dark: in the 5-6-5 texels
// the viewer draws and in the BPC's palette.
TEST_F(ConvertTest, OnlyTheTransparentColourBecomesTexelZero) {
  // Nine pixels. The key colour is at 0 and 3. Pixels 1, 2, 5 and 8 are so dark that they hold
  // nothing but bits 5-6-5 drops (the low three of red and blue, the low two of green) and would
  // become texel 0 if nothing were done. In 8, 0, 0 and 0, 0, 8 just the lowest kept bit is set.
  const Bytes rgb = {255, 0, 255, 0, 0, 0, 7, 3, 7, 255, 0, 255, 90, 10,
                     10,  4, 1,   0, 8, 0, 0, 0, 0, 8,   1, 1,   1};
  const std::string png = Png("keyed.png", 9, 1, rgb);
  const bool transparent[] = {true, false, false, true, false, false, false, false, false};
  for (const char* out : {"k.hpc", "k.bpc", "k.pcx", "k.tpc"}) {
    SCOPED_TRACE(out);
    const ProcessRun run = Tool({"convert", png, dir_.File(out), "--transparent", "255,0,255"});
    ASSERT_EQ(run.status, 0) << run.err;
    ASSERT_EQ(Tool({"decode", dir_.File(out), "-o", dir_.File("t.png"), "--format", "2"}).status,
              0);
    const Bytes texels = PngPixels(dir_.File("t.png"));
    // The loop reads three bytes for each of the nine pixels, so a failed read has to stop the
    // case here.
    ASSERT_EQ(texels.size(), rgb.size());
    for (std::size_t i = 0; i < 9; ++i) {
      // Texel 0 decodes as 7, 3, 7: every dropped bit comes back as a one.
      const bool zero = texels[3 * i] == 7 && texels[3 * i + 1] == 3 && texels[3 * i + 2] == 7;
      EXPECT_EQ(zero, transparent[i]) << "pixel " << i;
    }
  }
  const Bytes bpc = testing::ReadFile(dir_.File("k.bpc"));
  // Four bytes of header, one palette index for each of the 9 pixels, then 256 entries of three
  // bytes.
  ASSERT_EQ(bpc.size(), 4u + 9 + 768);
  EXPECT_EQ(bpc[4], 0);  // the first pixel takes entry 0, which is black
  // The palette starts at 4 + 9 = 13, so these three bytes are entry 0.
  EXPECT_EQ(Bytes(bpc.begin() + 13, bpc.begin() + 16), (Bytes{0, 0, 0}));

  // A key colour that is nowhere in the picture is worth a word on standard error but is no
  // failure: the status stays 0.
  const ProcessRun none = Tool({"convert", png, dir_.File("n.hpc"), "--transparent", "1,2,3"});
  EXPECT_EQ(none.status, 0);
  EXPECT_NE(none.err.find("no pixel"), std::string::npos) << none.err;
}

TEST_F(ConvertTest, RefusesWhatItCannotDoAndWritesNothing) {
  const std::string png = Png("p.png", 4, 4, FewColours(4, 4));
  // The name passes as a PNG and only the contents do not, so this is refused once the file is
  // read, with status 1.
  const std::string text = dir_.Write("not.png", "not a picture");
  const std::string out = dir_.File("out.pcx");
  // Status 2 goes with a command line that cannot be carried out, judged by its options and the
  // names' endings; status 1 goes with an input that is missing or is not what its name says.
  const struct {
    std::vector<std::string> args;
    int status;
    std::string says;
  } cases[] = {
      {{png, dir_.File("out.gif")}, 2, "it writes .pcx, .bpc, .hpc, .tpc, .jpg and .png"},
      {{dir_.File("x.bmp"), out}, 2, "it reads .pcx, .bpc, .hpc, .tpc, .jpg and .png"},
      {{png, out, "--quality", "80"}, 2, "--quality is for .jpg files only"},
      {{png, dir_.File("o.jpg"), "--quality", "0"}, 2, "from 1 to 100"},
      {{png, out, "--dither"}, 2, "--dither is for .bpc files only"},
      {{png, dir_.File("o.jpg"), "--transparent", "0,0,0"}, 2, "JPEG does not keep"},
      {{png, out, "--transparent", "256,0,0"}, 2, "R,G,B, each 0 to 255"},
      {{png, out, "--transparent", "1,2"}, 2, "R,G,B"},
      {{png}, 2, "usage: gyrovue-tool convert IN OUT"},
      {{png, out, out}, 2, "usage:"},
      {{png, out, "--frobnicate"}, 2, "usage:"},
      {{dir_.File("missing.png"), out}, 1, "missing.png: cannot open it"},
      {{dir_.Path() + "/.", out}, 2, "not a kind of picture"},
      {{text, out}, 1, "not.png: not a PNG file"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"convert"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessRun run = Tool(args);
    EXPECT_EQ(run.status, c.status) << c.says;
    // Only a part of the message is asked for, so the rest of the wording may change without
    // touching this table.
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "");
  }
  // Looks at the folder after all the refusals together. Only the two inputs made above and the
  // two files of captured output may be there, so an output that was begun and then given up would
  // show as well.
  for (const auto& entry : std::filesystem::directory_iterator(dir_.Path())) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "p.png" || name == "not.png" || name == "stdout" || name == "stderr")
        << name;
  }
}

}  // namespace
}  // namespace gyrovue
