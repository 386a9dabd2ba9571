// The texture writers, read back by the viewer's own readers and by its stores; the PNG reader;
// the see-through texel's rules.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "image_fixtures.h"
#include "imaging/colour_conversion.h"
#include "imaging/colour_quantiser.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/image_import.h"
#include "imaging/image_writers.h"
#include "imaging/jpeg_encoder.h"
#include "imaging/png_reader.h"
#include "imaging/texel_transparency.h"
#include "platform/png_writer.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;

// The copy length is the buffer's size, not the vector's, so `rgb` must hold at least width x
// height x 3 bytes. The allocation is checked with EXPECT because gtest's ASSERT cannot be used in
// a function that returns a value.
PixelBuffer RgbOf(int width, int height, const Bytes& rgb) {
  PixelBuffer out;
  EXPECT_TRUE(out.Allocate(width, height, 3));
  std::memcpy(out.Data(), rgb.data(), out.Size());
  return out;
}

bool Same(ColorRGB a, ColorRGB b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// Copied into a vector so that a test can compare whole pictures with one EXPECT_EQ and keep the
// bytes after the file object is gone.
Bytes BytesOf(const FileBytes& file) {
  return Bytes(file.Bytes().begin(), file.Bytes().end());
}

Bytes BytesOf(const PixelBuffer& pixels) {
  return Bytes(pixels.Bytes().begin(), pixels.Bytes().end());
}

// What the viewer's 5-6-5 frame keeps of each pixel.
Bytes Through565(const Bytes& rgb) {
  Bytes out;
  // Packing drops the low three bits of red and blue and the low two of green, so the way there
  // and back gives the expected value of a 16-bit file, not the input. Expand565 takes the low
  // byte first, then the high one.
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    const std::uint16_t v = Pack565(rgb[i], rgb[i + 1], rgb[i + 2]);
    const ColorRGB c = Expand565(static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8));
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

// A picture of few colours: indices into a small palette.
IndexedImage FewColours(int width, int height) {
  // The pattern's indices are paired with the pattern's palette, and `colours` claims the full
  // palette, so no index the pattern yields lies beyond the colours in use.
  IndexedImage image;
  EXPECT_TRUE(image.indices.Allocate(width, height, 1));
  const Bytes indices = testing::PatternIndices(width, height);
  for (std::size_t i = 0; i < image.indices.Size(); ++i)
    image.indices.Data()[i] = indices[i];
  image.palette = testing::PatternPalette();
  image.colours = kPaletteEntries;
  return image;
}

// The RGB picture an indexed file stands for, three bytes per index in the same order. It is what
// a reader that applies the file's palette has to return.
Bytes ExpandIndices(const IndexedImage& image) {
  Bytes out;
  for (std::size_t i = 0; i < image.indices.Size(); ++i) {
    const ColorRGB& c = image.palette[image.indices.Data()[i]];
    out.insert(out.end(), {c.red, c.green, c.blue});
  }
  return out;
}

// Every writer's file, read back by the reader of its kind, gives the picture it was given;
// odd widths exercise the PCX line padding, and a one-pixel picture the smallest file.
TEST(ImageWritersTest, EveryKindReadsBackThroughTheViewersReaders) {
  for (const auto& [width, height] : {std::pair{13, 7}, std::pair{64, 3}, std::pair{1, 1}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    const Bytes rgb = testing::PatternRgb(width, height);
    const PixelBuffer picture = RgbOf(width, height, rgb);
    const IndexedImage indexed = FewColours(width, height);
    struct Case {
      PictureKind kind;
      FileBytes file;
      Bytes expected;
    };
    // The expected pictures differ by what a format can hold: the indexed kinds give their
    // palette's colours, the 24-bit kinds the exact input, and HPC, with two bytes per pixel, the
    // input after 5-6-5 rounding.
    Case cases[5] = {{PictureKind::kPcx, {}, ExpandIndices(indexed)},
                     {PictureKind::kPcx, {}, rgb},
                     {PictureKind::kBpc, {}, ExpandIndices(indexed)},
                     {PictureKind::kHpc, {}, Through565(rgb)},
                     {PictureKind::kTpc, {}, rgb}};
    // The files are filled in by position, so these calls must stay in the order of the table
    // above: a new row needs its encoder call at the same index.
    ASSERT_TRUE(EncodePcx8(indexed, cases[0].file));
    ASSERT_TRUE(EncodePcx24(picture, cases[1].file));
    ASSERT_TRUE(EncodeBpc(indexed, cases[2].file));
    ASSERT_TRUE(EncodeHpc(picture, cases[3].file));
    ASSERT_TRUE(EncodeTpc(picture, cases[4].file));
    for (const Case& c : cases) {
      SCOPED_TRACE(ExtensionOf(c.kind));
      PixelBuffer back;
      // ImportPicture answers an empty text for success and the reader's message otherwise, so a
      // failure here prints its reason.
      ASSERT_EQ(ImportPicture(c.file.Bytes(), c.kind, back), "");
      EXPECT_EQ(back.Width(), width);
      EXPECT_EQ(back.Height(), height);
      EXPECT_EQ(BytesOf(back), c.expected);
    }
  }
}

// The viewer loads them too: through a store of its pixel format, they hold the 5-6-5 values of
// the picture they were made from.
TEST(ImageWritersTest, TheViewersStoreLoadsWhatTheWritersWrite) {
  const int width = 9, height = 5;
  const Bytes rgb = testing::PatternRgb(width, height, 3);
  const PixelBuffer picture = RgbOf(width, height, rgb);
  const IndexedImage indexed = FewColours(width, height);
  FileBytes pcx8, pcx24, bpc, hpc, tpc;
  ASSERT_TRUE(EncodePcx8(indexed, pcx8) && EncodePcx24(picture, pcx24) && EncodeBpc(indexed, bpc) &&
              EncodeHpc(picture, hpc) && EncodeTpc(picture, tpc));
  MemoryFileSource files;
  files.Add("a.pcx", pcx8.Bytes());
  files.Add("b.pcx", pcx24.Bytes());
  files.Add("c.bpc", bpc.Bytes());
  files.Add("d.hpc", hpc.Bytes());
  files.Add("e.tpc", tpc.Bytes());
  FlatMemoryManager memory(64);
  testing::TestStore store(8, memory, files);
  store.SetPixelFormat(PixelFormat::k565);
  // All black, so that an indexed file whose own palette was missed would load as black and differ
  // from the expected colours.
  static constexpr ColorRGB kBlackPalette[kPaletteEntries] = {};
  store.SetPalette(kBlackPalette, 0, 0);
  // The HPC row expects the full `rgb`, not its 5-6-5 rounding, because the loop below packs all
  // the expected pictures to 5-6-5 before comparing.
  const struct {
    const char* name;
    Bytes expected;
  } cases[] = {{"a.pcx", ExpandIndices(indexed)},
               {"b.pcx", rgb},
               {"c.bpc", ExpandIndices(indexed)},
               {"d.hpc", rgb},
               {"e.tpc", rgb}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ImageId id = testing::Load(store, c.name);
    ASSERT_NE(id, 0u) << store.LastMessage();
    Bytes expected;
    for (std::size_t i = 0; i + 2 < c.expected.size(); i += 3) {
      // The store keeps two bytes per pixel, low byte first: a packed value of 0xF81F is compared
      // as 0x1F, 0xF8.
      const std::uint16_t v = Pack565(c.expected[i], c.expected[i + 1], c.expected[i + 2]);
      expected.insert(expected.end(),
                      {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)});
    }
    EXPECT_EQ(testing::StoredPixels(store, id), expected);
  }
}

TEST(ImageWritersTest, PcxRunsNeverHideAValueThatReadsAsACount) {
  // A coded byte with its top two bits set is a count of 1 to 63 for the byte after it. So 191
  // stands for itself, while a single 192 needs the count 0xC1 in front or it would be read as a
  // count. Runs longer than 63 are split: 130 equal bytes become 63 + 63 + 4, coded 0xFF, 0xFF and
  // 0xC4, each followed by the value.
  const struct {
    Bytes line;
    Bytes coded;
  } cases[] = {
      {{}, {}},
      {{5}, {5}},
      {{191, 192, 255}, {191, 0xC1, 192, 0xC1, 255}},
      {{7, 7, 7}, {0xC3, 7}},
      {Bytes(63, 9), {0xFF, 9}},
      {Bytes(64, 200), {0xFF, 200, 0xC1, 200}},
      {Bytes(130, 1), {0xFF, 1, 0xFF, 1, 0xC4, 1}},
  };
  for (const auto& c : cases) {
    // The worst line has no repeats and only values of 192 or more, and doubles in size. The extra
    // byte keeps the buffer from being empty for the empty line. The encoder returns the length it
    // used, and the buffer is cut to that.
    Bytes out(2 * c.line.size() + 1);
    out.resize(EncodePcxRuns(c.line, out.data()));
    EXPECT_EQ(out, c.coded) << c.line.size() << " bytes";
  }
}

// A header that other programs read: version 5, even line lengths, the palette marker at its
// place.
TEST(ImageWritersTest, PcxFilesHaveTheLayoutOtherProgramsExpect) {
  const IndexedImage indexed = FewColours(5, 2);
  FileBytes file;
  ASSERT_TRUE(EncodePcx8(indexed, file));
  const Bytes bytes = BytesOf(file);
  // 128 bytes of header and 769 of marker and palette; anything beyond that is pixel data, which
  // must not be empty.
  ASSERT_GT(bytes.size(), 128u + 769u);
  EXPECT_EQ(bytes[0], 10);
  EXPECT_EQ(bytes[1], 5);
  EXPECT_EQ(bytes[2], 1);
  EXPECT_EQ(bytes[3], 8);
  // The header stores the last column, not the width: 5 pixels starting at column 0 end at 4.
  EXPECT_EQ(bytes[8] | (bytes[9] << 8), 4);  // xmax
  EXPECT_EQ(bytes[65], 1);
  EXPECT_EQ(bytes[66] | (bytes[67] << 8), 6);  // 5 rounded up to even
  // The palette is the last 768 bytes, 256 entries of 3, and the marker stands right before it.
  // Readers find both by counting back from the end of the file, so nothing may follow the
  // palette.
  EXPECT_EQ(bytes[bytes.size() - 769], 12);
  // Entry 7 starts 21 bytes into the palette, with its red byte first.
  EXPECT_EQ(bytes[bytes.size() - 768 + std::size_t{3} * 7], indexed.palette[7].red);
}

// The mean absolute difference per colour byte, not per pixel. `b` must be at least as long as
// `a`, whose length drives the loop.
double MeanError(const Bytes& a, const Bytes& b) {
  double sum = 0;
  for (std::size_t i = 0; i < a.size(); ++i)
    sum += std::abs(int{a[i]} - int{b[i]});
  return a.empty() ? 0 : sum / static_cast<double>(a.size());
}

TEST(ImageWritersTest, JpegFilesDecodeCloseToThePicture) {
  // Smooth, as photographs are: JPEG keeps colour at half the resolution.
  const int width = 48, height = 32;
  // The gradients stay within a byte over the whole picture: red ends at 47 x 5 = 235, green at 31
  // x 7 = 217, and blue runs from 97 to 175. A larger picture or steeper slope could wrap past 255
  // and bring in a sharp edge, which JPEG keeps badly, and the error limits below would no longer
  // fit.
  Bytes rgb;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      rgb.insert(rgb.end(), {static_cast<std::uint8_t>(x * 5), static_cast<std::uint8_t>(y * 7),
                             static_cast<std::uint8_t>(128 + x - y)});
  for (const int quality : {50, 95}) {
    FileBytes file;
    JpegEncodeOptions options;
    options.quality = quality;
    ASSERT_TRUE(EncodeJpeg(rgb, width, height, options, file));
    PixelBuffer back;
    ASSERT_EQ(ImportPicture(file.Bytes(), PictureKind::kJpeg, back), "");
    EXPECT_LT(MeanError(BytesOf(back), rgb), quality == 95 ? 3.0 : 8.0) << quality;
  }
  FileBytes file;
  JpegEncodeOptions refused;
  // Two refusals follow: a quality of 0, and then, with default options, a picture one byte short
  // of 48 x 32 x 3.
  refused.quality = 0;
  EXPECT_FALSE(EncodeJpeg(rgb, width, height, refused, file));
  EXPECT_FALSE(EncodeJpeg({rgb.data(), rgb.size() - 1}, width, height, {}, file));
}

// The PNG writer works on a path, so the picture goes through a temporary file that is read back
// and removed. Its rows are packed, 3 x width bytes apart.
Bytes PngBytes(int width, int height, const Bytes& rgb) {
  const std::string path = ::testing::TempDir() + "gyrovue-png-reader-test.png";
  std::string error;
  EXPECT_TRUE(platform::WritePngRgb8(path, width, height, rgb.data(),
                                     static_cast<std::size_t>(width) * 3, &error))
      << error;
  Bytes bytes = testing::ReadFile(path);
  std::remove(path.c_str());
  return bytes;
}

TEST(PngReaderTest, ReadsPicturesAndRefusesWhatIsNoPng) {
  const Bytes rgb = testing::PatternRgb(17, 9);
  const Bytes png = PngBytes(17, 9, rgb);
  PixelBuffer picture;
  ASSERT_EQ(DecodePng(png, picture), PngError::kNone);
  EXPECT_EQ(picture.Width(), 17);
  EXPECT_EQ(BytesOf(picture), rgb);

  // Bytes without the PNG signature are reported as another kind of file; the cuts below keep the
  // signature, so they must be reported as a broken PNG instead.
  const Bytes notPng = testing::EncodeXpc(2, 2, Bytes(12, 1));
  EXPECT_EQ(DecodePng(notPng, picture), PngError::kNotPng);
  // The cuts fall right after the 8-byte signature, 7 bytes past the 25-byte header chunk, in the
  // middle, and 13 bytes before the end. The closing chunk takes 12 bytes, so the last cut also
  // takes one byte off the chunk before it.
  for (const std::size_t cut : {std::size_t{8}, std::size_t{40}, png.size() / 2, png.size() - 13}) {
    EXPECT_EQ(DecodePng({png.data(), cut}, picture), PngError::kBroken) << cut;
  }
  Bytes damaged = png;
  // Which error a flipped byte gives depends on where it lands, so the check asks just for a
  // failure.
  damaged[png.size() / 2] ^= 0x55;
  EXPECT_NE(DecodePng(damaged, picture), PngError::kNone);
}

// The kinds come from the extension, in any case; the readers' own texts say what is wrong.
TEST(ImageImportTest, KindsByExtensionAndTheReadersWords) {
  // What counts is the text after the last dot, whatever its case: "c.d.Jpg" is a JPEG, while
  // "pcx" without a dot has no extension and stays unknown.
  const struct {
    const char* name;
    PictureKind kind;
  } names[] = {{"a.PNG", PictureKind::kPng},     {"b.jpeg", PictureKind::kJpeg},
               {"c.d.Jpg", PictureKind::kJpeg},  {"e.tpc", PictureKind::kTpc},
               {"f.gif", PictureKind::kUnknown}, {"pcx", PictureKind::kUnknown}};
  for (const auto& n : names)
    EXPECT_EQ(PictureKindFromName(n.name), n.kind) << n.name;

  PixelBuffer rgb;
  // Two bytes are fewer than the 4-byte xPC header and the 128-byte PCX header, so both readers
  // stop at the header. The TPC case below has a whole header but 10 of the 4 x 4 x 3 = 48 pixel
  // bytes, and so fails later, at the picture.
  const Bytes tooShort = {1, 2};
  EXPECT_EQ(ImportPicture(tooShort, PictureKind::kPcx, rgb), "Error loading PCX header");
  EXPECT_EQ(ImportPicture(tooShort, PictureKind::kHpc, rgb), "Error loading xPC image header");
  EXPECT_EQ(ImportPicture(testing::EncodeXpc(4, 4, Bytes(10, 0)), PictureKind::kTpc, rgb),
            "Error loading picture");
  EXPECT_EQ(ImportPicture(tooShort, PictureKind::kJpeg, rgb), "JPEG decorder decoding errror");
  EXPECT_EQ(ImportPicture(tooShort, PictureKind::kUnknown, rgb), "No such kind");
}

// An indexed file without a palette has no colours of its own; its indices read as greys.
TEST(ImageImportTest, IndexedFilesWithoutAPaletteReadAsGreys) {
  // Four indices fill the 2 x 2 picture exactly; a further byte would count as the start of a
  // palette and the greys would be lost.
  const Bytes indices = {0, 7, 128, 255};
  PixelBuffer rgb;
  ASSERT_EQ(ImportPicture(testing::EncodeXpc(2, 2, indices), PictureKind::kBpc, rgb), "");
  EXPECT_EQ(BytesOf(rgb), (Bytes{0, 0, 0, 7, 7, 7, 128, 128, 128, 255, 255, 255}));
}

TEST(TexelTransparencyTest, DarkColoursAreRaisedToTheNearestOneThatShows) {
  // A colour packs to zero when red and blue are below 8 and green is below 4. The smallest single
  // raise wins: (7, 0, 1) needs 1 in red but 4 in green, so red becomes 8. On a tie green is
  // raised: (6, 2, 6) is 2 away in all three and becomes (6, 4, 6). Colours that already show stay
  // as they are.
  const struct {
    ColorRGB in, out;
  } cases[] = {
      {{0, 0, 0}, {0, 4, 0}}, {{7, 3, 7}, {7, 4, 7}},     {{7, 0, 1}, {8, 0, 1}},
      {{1, 0, 7}, {1, 0, 8}}, {{6, 2, 6}, {6, 4, 6}},     {{8, 0, 0}, {8, 0, 0}},
      {{0, 4, 0}, {0, 4, 0}}, {{200, 1, 1}, {200, 1, 1}},
  };
  for (const auto& c : cases) {
    const ColorRGB got = NearestOpaque(c.in);
    EXPECT_TRUE(Same(got, c.out)) << int{c.in.red} << "," << int{c.in.green} << ","
                                  << int{c.in.blue};
    EXPECT_FALSE(PacksToZero(got));
  }
}

TEST(TexelTransparencyTest, OnlyTheKeyColourPacksToZeroAfterKeying) {
  // Pixels 0 and 3 are the key colour. Pixels 1, 2 and 5 are dark enough to pack to zero and would
  // turn see-through if keying did not raise them. Pixel 4 shows already and must come out
  // unchanged.
  const Bytes rgb = {255, 0, 255, 0, 0, 0, 5, 1, 2, 255, 0, 255, 40, 50, 60, 7, 3, 7};
  PixelBuffer picture = RgbOf(6, 1, rgb);
  // The result counts the pixels that matched the key, not the dark ones that were raised.
  EXPECT_EQ(KeyTransparentColour(picture, ColorRGB{255, 0, 255}), 2u);
  for (std::size_t i = 0; i < picture.PixelCount(); ++i) {
    EXPECT_EQ(PacksToZero(picture.Rgb(i)), i == 0 || i == 3) << i;
  }
  EXPECT_TRUE(Same(picture.Rgb(0), ColorRGB{0, 0, 0}));
  EXPECT_TRUE(Same(picture.Rgb(4), ColorRGB{40, 50, 60}));
}

// Every writer and reader fails cleanly, without a leak, whichever allocation fails.
TEST(ImageWritersTest, AFailedAllocationFailsTheStepCleanly) {
  const Bytes rgb = testing::PatternRgb(20, 10);
  const PixelBuffer picture = RgbOf(20, 10, rgb);
  const IndexedImage indexed = FewColours(20, 10);
  FileBytes pcx;
  ASSERT_TRUE(EncodePcx24(picture, pcx));
  // Encoded before any fault is set, so that the import step below meets failures in the reader
  // alone.
  const Bytes pcxBytes = BytesOf(pcx);
  using Step = std::function<bool()>;
  // A step answers true when it succeeded. Its output lives inside the lambda, so a retry starts
  // from an empty one.
  const Step steps[] = {
      [&] {
        FileBytes out;
        return EncodePcx8(indexed, out);
      },
      [&] {
        FileBytes out;
        return EncodeHpc(picture, out);
      },
      [&] {
        FileBytes out;
        return EncodeJpeg(rgb, 20, 10, {}, out);
      },
      [&] {
        PixelBuffer out;
        return ImportPicture(pcxBytes, PictureKind::kPcx, out).empty();
      },
      [&] {
        IndexedImage out;
        return Quantise(picture, {}, out) == QuantiseResult::kIndexed;
      },
  };
  for (std::size_t s = 0; s < std::size(steps); ++s) {
    // The failing allocation moves one further on each round until the step succeeds because it
    // ends before reaching it. A step with three allocations that all matter fails for k = 1, 2
    // and 3 and passes at 4.
    for (int k = 1;; ++k) {
      bool done = false;
      {
        // The fault ends with this inner block, before the assertion below, whose message may
        // allocate memory itself.
        const AllocationFaultScope fault(k);
        done = steps[s]();
      }
      if (done) break;
      // Stops a step that fails for some other reason from looping for ever; a step that comes to
      // need 49 or more allocations needs a higher limit.
      ASSERT_LT(k, 50) << "step " << s << " never succeeds";
    }
  }
}

}  // namespace
}  // namespace gyrovue::imaging
