// `gyrovue-tool decode`, run as a user runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "../imaging/image_fixtures.h"
#include "../support/run_process.h"
#include "../support/temp_dir.h"
#include "imaging/colour_conversion.h"
#include "platform/png_writer.h"

namespace gyrovue {
namespace {

using test_support::ProcessRun;
using testing::Bytes;

// Runs the built tool as a child process on images the tests encode themselves, and checks its
// exit status, its two output streams and the pixels it writes. Each test puts its inputs into
// dir_, passes arguments through Tool, reads the result back with Picture and compares it with
// bytes worked out in the test. Through565 gives the expected colours where 16 bits per pixel were
// in between. The statuses checked are 0 for a decoded image, 1 for an image the tool cannot
// decode and 2 for a wrong command line.
class DecodeTest : public ::testing::Test {
 protected:
  ProcessRun Tool(const std::vector<std::string>& args) {
    // The tool's path goes in front as argv[0], so the tests list only what follows it.
    std::vector<std::string> argv = {GYROVUE_TOOL};
    argv.insert(argv.end(), args.begin(), args.end());
    return test_support::RunProcess(std::move(argv), dir_);
  }
  // The RGB bytes of a PPM or PNG the tool wrote; empty when it is not there.
  Bytes Picture(const std::string& path, int* width, int* height) {
    // The length test comes first because size() - 4 would wrap around on a shorter path, and
    // compare throws when its start lies past the end.
    if (path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0) {
      std::vector<std::uint8_t> rgb;
      std::string error;
      if (!platform::ReadPngRgb8(path, width, height, &rgb, &error)) return {};
      return rgb;
    }
    const Bytes file = testing::ReadFile(path);
    // The header is text; scan a terminated copy of it, never the raw pixel bytes.
    const std::string header(
        file.begin(),
        file.begin() + std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(file.size()), 64));
    int maxValue = 0, consumed = 0;
    // sscanf does not count %n among its results, so a full header gives 3: width, height and
    // maxValue. An empty file gives EOF and also ends up here.
    if (std::sscanf(header.c_str(), "P6\n%d %d\n%d\n%n", width, height, &maxValue, &consumed) !=
            3 ||
        maxValue != 255) {
      return {};
    }
    return Bytes(file.begin() + consumed, file.end());
  }
  test_support::TempDir dir_;
};

// Packs each pixel into 16 bits and expands it again, low byte first, so that the expected picture
// has the same loss as the tool's. Bytes after the last whole pixel are dropped: 7 bytes in give
// two pixels, 6 bytes out.
Bytes Through565(const Bytes& rgb) {
  Bytes out;
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::uint16_t v = imaging::Pack565(rgb[i], rgb[i + 1], rgb[i + 2]);
    const ColorRGB c =
        imaging::Expand565(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

TEST_F(DecodeTest, EveryKindDecodesInBothFormatsToPpmAndPng) {
  // An odd width makes rows of 13 indices or 39 RGB bytes, neither of them a multiple of 2 or 4,
  // so a mistake in row padding shifts the pixels and shows up in the comparison.
  const int w = 13, h = 7;
  const Bytes rgb = testing::PatternRgb(w, h);
  const Bytes indices = testing::PatternIndices(w, h);
  const testing::Palette palette = testing::PatternPalette();
  Bytes paletteBytes, indexRgb;
  for (const ColorRGB& c : palette)
    paletteBytes.insert(paletteBytes.end(), {c.red, c.green, c.blue});
  for (std::uint8_t i : indices)
    indexRgb.insert(indexRgb.end(), {palette[i].red, palette[i].green, palette[i].blue});
  // The same picture in two more layouts: blue first for the .tpc file, and 5-6-5 values with the
  // low byte first for the .hpc file.
  Bytes bgr(rgb.size()), packed;
  for (std::size_t i = 0; i < rgb.size(); i += 3) {
    bgr[i] = rgb[i + 2];
    bgr[i + 1] = rgb[i + 1];
    bgr[i + 2] = rgb[i];
    const std::uint16_t v = imaging::Pack565(rgb[i], rgb[i + 1], rgb[i + 2]);
    packed.insert(packed.end(), {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
  }
  // JPEG loses detail, so the tool is held to what a plain decode of the same bytes gives, not to
  // the pattern that was encoded.
  const Bytes jpeg = testing::EncodeJpeg(testing::JpegSpec{w, h, 3, rgb, 90, true, 0});
  int jw = 0, jh = 0, jc = 0;
  Bytes jpegRgb;
  ASSERT_TRUE(testing::DecodeJpegPlain(jpeg, &jw, &jh, &jc, &jpegRgb));

  struct Case {
    std::string image;
    Bytes format3;  // the RGB the file holds; format 2 passes it through 5-6-5
  };
  // PCX comes twice, as indices with a palette and as RGB, and the second name has its extension
  // in capitals to show that case does not matter.
  const Case cases[] = {
      {dir_.Write("a.pcx",
                  testing::EncodePcx(testing::PcxSpec{w, h, 1, 0, indices, true, palette})),
       indexRgb},
      {dir_.Write("b.PCX", testing::EncodePcx(testing::PcxSpec{w, h, 3, 0, rgb, false, {}})), rgb},
      {dir_.Write("c.bpc", testing::EncodeXpc(w, h, indices, paletteBytes)), indexRgb},
      {dir_.Write("d.tpc", testing::EncodeXpc(w, h, bgr)), rgb},
      {dir_.Write("e.jpg", jpeg), jpegRgb},
  };
  for (const Case& c : cases) {
    for (const char* ext : {".ppm", ".png"}) {
      for (const char* format : {"2", "3"}) {
        // The four output names are used again for each image, so from the second image on the
        // tool has to write over a file that exists.
        const std::string out = dir_.File(std::string("out") + format + ext);
        std::vector<std::string> args = {"decode", c.image, "-o", out};
        // Format 3 is never asked for by option, so those runs also check that it is the default.
        if (std::string(format) == "2") args.insert(args.end(), {"--format", "2"});
        const ProcessRun run = Tool(args);
        EXPECT_EQ(run.status, 0) << c.image << " " << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(run.out, "");
        int width = 0, height = 0;
        const Bytes picture = Picture(out, &width, &height);
        EXPECT_EQ(width, w);
        EXPECT_EQ(height, h);
        EXPECT_EQ(picture, std::string(format) == "2" ? Through565(c.format3) : c.format3)
            << c.image << " " << format << ext;
      }
    }
  }
  // 5-6-5 files keep their bits; format 3 fills the dropped ones.
  const std::string hpc = dir_.Write("f.hpc", testing::EncodeXpc(w, h, packed));
  ASSERT_EQ(Tool({"decode", hpc, "-o", dir_.File("f.ppm")}).status, 0);
  int width = 0, height = 0;
  EXPECT_EQ(Picture(dir_.File("f.ppm"), &width, &height), Through565(rgb));
}

TEST_F(DecodeTest, IndexImagesWithoutAPaletteComeOutBlack) {
  const std::string bpc = dir_.Write("n.bpc", testing::EncodeXpc(2, 2, {1, 2, 3, 4}));
  ASSERT_EQ(Tool({"decode", bpc, "-o", dir_.File("n.ppm")}).status, 0);
  int width = 0, height = 0;
  // Four pixels of three zero bytes each make 2 * 2 * 3 = 12.
  EXPECT_EQ(Picture(dir_.File("n.ppm"), &width, &height), Bytes(12, 0));
}

TEST_F(DecodeTest, ATruncatedJpegDecodesWithTheDecodersWarning) {
  const Bytes whole = testing::EncodeJpeg(
      testing::JpegSpec{128, 128, 3, testing::PatternRgb(128, 128), 85, false, 0});
  // Seven eighths of the file keep the headers and most of the picture data. The run still counts
  // as a success, with the warning as the whole of stderr.
  const std::string path = dir_.Write(
      "cut.jpg",
      Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(whole.size() * 7 / 8)));
  const ProcessRun run = Tool({"decode", path, "-o", dir_.File("cut.png")});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "Premature EOF in JPEG file\n");
  EXPECT_TRUE(std::filesystem::exists(dir_.File("cut.png")));
}

TEST_F(DecodeTest, FailuresSayWhyAndLeaveNoOutput) {
  const Bytes pcx = testing::EncodePcx(testing::PcxSpec{4, 4, 1, 0, Bytes(16, 1), true, {}});
  Bytes broken = pcx;
  // Byte 1 of a PCX header is its version number; the rest of the file stays as it was.
  broken[1] = 4;
  struct Case {
    std::string image;
    std::string tail;  // the end of stderr
  };
  // The extension picks the decoder: PCX bytes named .jpg fail as a JPEG, and the same bytes named
  // .gif are refused although they are a valid PCX. The last row gives a folder as the image. The
  // texts are compared byte for byte, so they must change together with the tool's.
  const Case cases[] = {
      {dir_.File("missing.pcx"), "decode: Cannot open file\n"},
      {dir_.File("missing.jpg"), "decode: Cannot open JPEG file.\n"},
      {dir_.Write("v4.pcx", broken), "decode: Not 256-color PCX\n"},
      {dir_.Write("pcx.jpg", pcx), "decode: JPEG decorder decoding errror\n"},
      {dir_.Write("picture.gif", pcx), "decode: No such kind\n"},
      {dir_.Path(), "decode: Cannot open file\n"},
  };
  for (const Case& c : cases) {
    for (const char* out : {"o.ppm", "o.png"}) {
      const ProcessRun run = Tool({"decode", c.image, "-o", dir_.File(out)});
      EXPECT_EQ(run.status, 1) << c.image;
      // Stops here when stderr is shorter than the tail, because the subtraction on the next line
      // would wrap around and substr would throw.
      ASSERT_GE(run.err.size(), c.tail.size()) << run.err;
      EXPECT_EQ(run.err.substr(run.err.size() - c.tail.size()), c.tail) << c.image;
      EXPECT_FALSE(std::filesystem::exists(dir_.File(out))) << c.image;
      EXPECT_FALSE(std::filesystem::exists(dir_.File(std::string(out) + ".partial")));
    }
  }
}

TEST_F(DecodeTest, BadArgumentsSayWhatWasWrong) {
  // A valid picture of one pixel, so that only the arguments can be the reason for a failure.
  const std::string image = dir_.Write("a.tpc", testing::EncodeXpc(1, 1, {1, 2, 3}));
  const struct {
    std::vector<std::string> args;
    std::string says;
  } cases[] = {
      {{"decode"}, "no image given"},
      {{"decode", image}, "no picture to write: -o OUT.png or -o OUT.ppm"},
      {{"decode", image, "-o"}, "-o needs a value"},
      {{"decode", "-o", dir_.File("x.ppm")}, "no image given"},
      {{"decode", image, "-o", dir_.File("x.bmp")},
       dir_.File("x.bmp") + ": decode writes PNG or PPM, to a name ending in .png or .ppm"},
      {{"decode", image, "-o", dir_.File("x")},
       dir_.File("x") + ": decode writes PNG or PPM, to a name ending in .png or .ppm"},
      {{"decode", image, "-o", dir_.File("x.ppm"), "--format", "1"},
       "--format 1: the formats are 2 (16-bit 5-6-5, the viewer's) and 3 (24-bit, the default)"},
      {{"decode", image, "-o", dir_.File("x.ppm"), "--format"}, "--format needs a value"},
      {{"decode", image, image, "-o", dir_.File("x.ppm")},
       "one image only, but " + image + " and " + image + " were given"},
      {{"decode", image, "-o", dir_.File("x.ppm"), "-o", dir_.File("y.ppm")}, "-o given twice"},
      {{"decode", image, "-o", dir_.File("x.ppm"), "--frobnicate"}, "unknown option --frobnicate"},
  };
  for (const auto& c : cases) {
    const ProcessRun run = Tool(c.args);
    EXPECT_EQ(run.status, 2) << c.says;
    EXPECT_EQ(run.err, "decode: " + c.says +
                           "\nusage: gyrovue-tool decode IMAGE -o OUT.png|OUT.ppm [--format 2|3]\n"
                           "'gyrovue-tool decode --help' tells more.\n");
  }
  // Several rows name x.ppm beside a readable image and differ from a good command line in one
  // option only; a file here would mean the tool wrote before it had checked all its arguments.
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.ppm")));
  EXPECT_FALSE(std::filesystem::exists(dir_.File("x.bmp")));
}

}  // namespace
}  // namespace gyrovue
