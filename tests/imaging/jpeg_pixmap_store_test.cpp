/*
 * Drives the JPEG store from registration to pixel access with images that are encoded in memory
 * and written to a temporary directory. A typical test encodes an image, may cut it or patch its
 * header, loads it through a TestStore on top of a memory manager, and then asks for the size or
 * the pixels. Loading leaves an image released, so decoding, its status callbacks and the
 * decoder's stderr output belong to the first access, which is why captures often start after the
 * load. Results are read from the last message, the recorded statuses and the manager's bytes in
 * use. The manager is declared before the store that uses it, so that it outlives the store.
 */
#include "imaging/pixmap/jpeg_pixmap_store.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "chunked_memory_manager.h"
#include "image_fixtures.h"
#include "imaging/colour_conversion.h"
#include "imaging/flat_memory_manager.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;
using testing::JpegSpec;
using testing::TestStore;

// Overlapping matches count too, because the search resumes one character after the start of the
// last hit: "aa" is found twice in "aaa".
int Count(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
    ++n;
  return n;
}

// What the store should hold for `plain` (libjpeg's own RGB or grey decode) in `format`.
Bytes Expected(const Bytes& plain, int components, PixelFormat format, int greyBase = 0,
               int greyCount = 0) {
  Bytes out;
  for (std::size_t i = 0; i < plain.size(); i += components) {
    // With one component the extra offsets are 0, so r, g and b are the same sample. With three
    // they are 0, 1 and 2, and the loop steps from pixel to pixel.
    const int r = plain[i], g = plain[i + (components == 3 ? 1 : 0)],
              b = plain[i + (components == 3 ? 2 : 0)];
    if (format == PixelFormat::k565) {
      const std::uint16_t v = Pack565(r, g, b);
      // The low byte goes first, whatever the byte order of the host: 0x1234 is expected as 34 12.
      out.push_back(static_cast<std::uint8_t>(v));
      out.push_back(static_cast<std::uint8_t>(v >> 8));
    } else if (format == PixelFormat::kBgr) {
      // This format stores blue first, the reverse of the decoder's order.
      out.insert(out.end(), {static_cast<std::uint8_t>(b), static_cast<std::uint8_t>(g),
                             static_cast<std::uint8_t>(r)});
    } else {
      // The index comes from the mean of the channels, cut to an integer: 10, 20 and 31 give 20.
      // For a grey sample the mean is the sample itself. Only this branch uses greyBase and
      // greyCount.
      out.push_back(GreyIndex((r + g + b) / 3, greyBase, greyCount));
    }
  }
  return out;
}

// The offset of the first marker `code` (FF code), 0 when there is none.
std::size_t MarkerAt(const Bytes& file, std::uint8_t code) {
  // Compares byte pairs and does not follow segment lengths. Writing the bound as i + 1 < size
  // keeps an empty file from wrapping below zero. Offset 0 can mean "none" because a JPEG file
  // starts with FF D8, and no caller looks for D8.
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == code) return i;
  }
  return 0;
}

// `file` with the size in its frame header (baseline or progressive) replaced.
Bytes Resized(Bytes file, int width, int height) {
  // The file must hold one of these two frame headers. It is taken by value, so the caller's bytes
  // stay as they were, and the compressed data is not touched: the result claims a new size over
  // the old data.
  std::size_t sof = MarkerAt(file, 0xC0);
  if (sof == 0) sof = MarkerAt(file, 0xC2);
  // FF Cn, length, precision, then height and width.
  file[sof + 5] = static_cast<std::uint8_t>(height >> 8);
  // Both sizes are 16 bits, high byte first: 9000 is 0x2328 and is written as 23 28. A value above
  // 65535 would lose its upper bits.
  file[sof + 6] = static_cast<std::uint8_t>(height);
  file[sof + 7] = static_cast<std::uint8_t>(width >> 8);
  file[sof + 8] = static_cast<std::uint8_t>(width);
  return file;
}

// The count must not exceed the size of the file, since the end iterator is computed without a
// check.
Bytes FirstBytes(const Bytes& file, std::size_t count) {
  return Bytes(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(count));
}

// Each test gets a fresh fixture, so statuses_ starts empty. Within a test it collects from every
// store given a Recorder(), and loops that build several stores clear it when they compare the
// full list.
class JpegStoreTest : public ::testing::Test {
 protected:
  JpegSpec Colour(int width, int height) {
    return JpegSpec{width, height, 3, testing::PatternRgb(width, height), 85, false, 0};
  }
  test_support::TempDir dir_;
  std::vector<JpegStatus> statuses_;
  JpegStatusCallback Recorder() {
    // The callback keeps a pointer to the fixture and drops the message text. It stays usable
    // because the stores are locals of the test body and are gone before the fixture.
    return [this](JpegStatus status, const char*) { statuses_.push_back(status); };
  }
};

TEST_F(JpegStoreTest, EveryKindOfFileDecodesToWhatLibjpegDecodes) {
  struct Case {
    const char* what;
    JpegSpec layout;
  };
  // Neither 37 nor 29 is a multiple of 8, so the last blocks on the right and at the bottom lie
  // partly outside the image. The samples below wrap at 256, and as 7 is odd, all 256 values occur
  // among the 1073 pixels.
  Bytes grey(std::size_t{37} * 29);
  for (std::size_t i = 0; i < grey.size(); ++i)
    grey[i] = static_cast<std::uint8_t>(i * 7);
  const Case cases[] = {
      {"baseline", Colour(37, 29)},
      {"progressive", JpegSpec{37, 29, 3, testing::PatternRgb(37, 29), 85, true, 0}},
      {"restart markers", JpegSpec{64, 48, 3, testing::PatternRgb(64, 48), 85, false, 1}},
      {"greyscale", JpegSpec{37, 29, 1, grey, 85, false, 0}},
  };
  for (const Case& c : cases) {
    const Bytes file = testing::EncodeJpeg(c.layout);
    ASSERT_FALSE(file.empty()) << c.what;
    int w = 0, h = 0, components = 0;
    Bytes plain;
    // The reference is libjpeg's decode of the same compressed file, not the source pattern,
    // because JPEG is lossy and the pattern would not come back exactly.
    ASSERT_TRUE(testing::DecodeJpegPlain(file, &w, &h, &components, &plain)) << c.what;
    const std::string path = dir_.Write("image.jpg", file);
    for (PixelFormat format : {PixelFormat::kIndexed, PixelFormat::k565, PixelFormat::kBgr}) {
      // Pieces of 100 bytes for the data and one row for the pixels, as well as one block each.
      for (int pieces : {0, 1}) {
        // The second argument is the number of allocation units in a piece. One unit forces a new
        // piece at each unit, while 1 << 30 is more than these images need and leaves one block.
        testing::ChunkedMemoryManager chunked(16, pieces ? 1 : 1 << 30);
        TestStore store(4, chunked);
        ColorRGB palette[256] = {};
        store.SetPixelFormat(format);
        // The base 16 and count 32 have to match the values given to Expected below. They matter
        // for the indexed format only.
        store.SetPalette(palette, 16, 32);
        const ImageId id = testing::Load(store, path);
        ASSERT_NE(id, 0u) << store.LastMessage();
        EXPECT_EQ(store.Width(id), w) << c.what;
        EXPECT_EQ(store.Height(id), h) << c.what;
        EXPECT_EQ(testing::StoredPixels(store, id), Expected(plain, components, format, 16, 32))
            << c.what << ", format " << static_cast<int>(format) << (pieces ? ", in pieces" : "");
      }
    }
  }
}

TEST_F(JpegStoreTest, GreyImagesGiveEqualIntensitiesAndFormatOneUsesTheRamp) {
  // One flat grey over a full 8 x 8 block leaves no detail for the compression to blur, so exact
  // pixel values can be expected.
  const Bytes file = testing::EncodeJpeg(JpegSpec{8, 8, 1, Bytes(64, 90), 95, false, 0});
  const std::string path = dir_.Write("grey.jpg", file);
  FlatMemoryManager memory(16);
  {
    TestStore store(4, memory);
    store.SetPixelFormat(PixelFormat::k565);
    const Bytes pixels = testing::StoredPixels(store, testing::Load(store, path));
    ASSERT_EQ(pixels.size(), 128u);
    // Puts the first pixel together low byte first, in the order Expected uses. The 64 pixels take
    // two bytes each, hence the 128 checked above.
    const int v = pixels[0] | (pixels[1] << 8);
    EXPECT_EQ(v, Pack565(90, 90, 90));
  }
  TestStore store(4, memory);
  ColorRGB palette[256] = {};
  store.SetPixelFormat(PixelFormat::kIndexed);
  store.SetPalette(palette, 16, 32);
  const Bytes pixels = testing::StoredPixels(store, testing::Load(store, path));
  // Grey 90 has to land on index 26, ten entries into the ramp of 32 that starts at 16, for all 64
  // pixels.
  EXPECT_EQ(pixels, Bytes(64, 26));
}

TEST_F(JpegStoreTest, DataThatRunsOutInTheSecondHalfDecodesWithOneWarning) {
  for (const bool progressive : {false, true}) {
    statuses_.clear();
    const Bytes whole =
        testing::EncodeJpeg(JpegSpec{64, 64, 3, testing::PatternRgb(64, 64), 85, progressive, 0});
    // Seven eighths of the file is well past the half that the store asks for: of 4000 bytes, 3500
    // would stay. The image is therefore accepted and decoded with its end missing.
    const std::string path = dir_.Write("cut.jpg", FirstBytes(whole, whole.size() * 7 / 8));
    FlatMemoryManager memory(16);
    TestStore store(4, memory, Recorder());
    store.SetPixelFormat(PixelFormat::k565);
    const ImageId id = testing::Load(store, path);
    ASSERT_NE(id, 0u) << store.LastMessage();
    ::testing::internal::CaptureStderr();
    // The size query is what starts the decode, so it has to sit inside the capture. The whole
    // captured text is compared, and a second warning would fail the test.
    EXPECT_EQ(store.Width(id), 64);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Premature EOF in JPEG file\n");
    EXPECT_EQ(statuses_,
              (std::vector<JpegStatus>{JpegStatus::kDecodeStarts, JpegStatus::kDecoded}));
    // The pixel block has its full size although the data ended early: 64 x 64 pixels of two bytes
    // are 8192 bytes.
    EXPECT_EQ(testing::StoredPixels(store, id).size(), 64u * 64 * 2);
  }
}

TEST_F(JpegStoreTest, DataThatRunsOutInTheFirstHalfIsOfNoUse) {
  const Bytes baseline = testing::EncodeJpeg(Colour(64, 64));
  const Bytes progressive =
      testing::EncodeJpeg(JpegSpec{64, 64, 3, testing::PatternRgb(64, 64), 85, true, 0});
  const std::size_t baselineScan = MarkerAt(baseline, 0xDA);
  const std::size_t progressiveScan = MarkerAt(progressive, 0xDA);
  // MarkerAt gives 0 when there is no scan marker, and the cuts below would then fall inside the
  // headers instead of just after the start of the scan.
  ASSERT_TRUE(baselineScan && progressiveScan);
  // A few hundred bytes that claim 9000 x 9000 pixels: refused before a pixel is decoded.
  const Bytes claims = Resized(FirstBytes(baseline, baselineScan + 40), 9000, 9000);
  const std::pair<const char*, Bytes> cases[] = {
      {"baseline", FirstBytes(baseline, baselineScan + 40)},
      {"progressive", FirstBytes(progressive, progressiveScan + 40)},
      {"large claim", claims},
      {"large progressive claim",
       Resized(FirstBytes(progressive, progressiveScan + 40), 9000, 9000)},
  };
  const char* const kEndsEarly = "JPEG data ends before half of the image";
  for (const auto& [what, file] : cases) {
    FlatMemoryManager memory(16);
    TestStore store(4, memory, Recorder());
    store.SetPixelFormat(PixelFormat::k565);
    ::testing::internal::CaptureStderr();
    // The refusal comes from the load itself: id 0, nothing on stderr, no bytes held, and record
    // 1, which a first load takes, free again.
    EXPECT_EQ(testing::Load(store, dir_.Write("short.jpg", file)), 0u) << what;
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << what;
    EXPECT_STREQ(store.LastMessage(), kEndsEarly) << what;
    EXPECT_EQ(memory.BytesInUse(), 0u) << what;
    EXPECT_TRUE(store.Record(1)->IsFree()) << what;
  }

  // With an end marker after the cut, the data looks whole until it is decoded; the first decode
  // finds out, and no later one is tried.
  Bytes marked = Resized(FirstBytes(baseline, baselineScan + 40), 2000, 2000);
  marked.insert(marked.end(), {0xFF, 0xD9});
  FlatMemoryManager memory(16);
  TestStore store(4, memory, Recorder());
  store.SetPixelFormat(PixelFormat::k565);
  const ImageId id = testing::Load(store, dir_.Write("marked.jpg", marked));
  ASSERT_NE(id, 0u) << store.LastMessage();
  ::testing::internal::CaptureStderr();
  // A failed decode answers the size query with 0, not with the 2000 that the header claims.
  EXPECT_EQ(store.Width(id), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(Count(err, "\n"), 1) << err;  // libjpeg's one warning
  EXPECT_STREQ(store.LastMessage(), kEndsEarly);
  EXPECT_EQ(statuses_,
            (std::vector<JpegStatus>{JpegStatus::kDecodeStarts, JpegStatus::kDecodeFailed}));
  // Only the compressed bytes remain, so whatever was allocated for pixels during the attempt has
  // been given back.
  EXPECT_EQ(memory.BytesInUse(), marked.size());
  store.NextFrame();
  int rows = 1;
  EXPECT_EQ(store.AccessRows(id, &rows, 0, 0, nullptr), nullptr);
  EXPECT_EQ(store.SwapInOne(), 0u);
  // A new attempt would have added another kDecodeStarts. Two entries show that neither the row
  // access nor the idle step began one.
  EXPECT_EQ(statuses_.size(), 2u);
}

TEST_F(JpegStoreTest, DataTheDecoderRejectsFailsForGoodAndHoldsOnlyItsData) {
  JpegSpec cmyk{16, 16, 4, Bytes(std::size_t{16} * 16 * 4, 77), 85, false, 0};
  const Bytes cmykFile = testing::EncodeJpeg(cmyk);
  ASSERT_FALSE(cmykFile.empty());
  // A valid PCX file under a JPEG name. Loading accepts it, as it does the four-component image,
  // because the contents are rejected only when the decoder runs.
  const Bytes notJpeg = testing::EncodePcx(testing::PcxSpec{4, 4, 1, 0, Bytes(16, 1), true, {}});
  for (const auto& [name, bytes] :
       {std::pair{"cmyk.jpg", cmykFile}, std::pair{"pcx.jpg", notJpeg}}) {
    statuses_.clear();
    FlatMemoryManager memory(16);
    TestStore store(4, memory, Recorder());
    store.SetPixelFormat(PixelFormat::k565);
    const ImageId id = testing::Load(store, dir_.Write(name, bytes));
    ASSERT_NE(id, 0u) << name;
    EXPECT_TRUE(store.Record(id)->flags.Has(ImageFlag::kReleased));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.Width(id), 0) << name;
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_FALSE(err.empty()) << name;  // the decoder's own message
    EXPECT_STREQ(store.LastMessage(), "JPEG decorder decoding errror") << name;
    EXPECT_EQ(statuses_,
              (std::vector<JpegStatus>{JpegStatus::kDecodeStarts, JpegStatus::kDecodeFailed}))
        << name;
    EXPECT_TRUE(store.Record(id)->flags.Has(ImageFlag::kReleased));
    EXPECT_EQ(memory.BytesInUse(), bytes.size()) << name;
    // The data cannot change, so later accesses and the idle step do not decode it again.
    store.NextFrame();
    int rows = 1;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(store.AccessRows(id, &rows, 0, 0, nullptr), nullptr);
    EXPECT_EQ(store.SwapInOne(), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(store.LastMessage(), "JPEG decorder decoding errror");
    EXPECT_EQ(statuses_.size(), 2u);
  }
}

TEST_F(JpegStoreTest, ImagesTooLargeForAnyBlockOrForTheBudgetAreRefusedWhenRegistered) {
  const Bytes file = testing::EncodeJpeg(Colour(16, 16));
  struct Case {
    int width, height;
  };
  // The first case is too large in total: 400 million pixels at two bytes are 800,000,000 bytes.
  // The others are small, 640,000 and 528,000 bytes, and are refused for the length of one side.
  for (const Case& c : {Case{20000, 20000}, Case{40000, 8}, Case{8, 33000}}) {
    FlatMemoryManager memory(16);
    TestStore store(4, memory);
    store.SetPixelFormat(PixelFormat::k565);
    // Only the header is changed and the file keeps its end, so it is the claimed size that gets
    // it refused, not missing data.
    const Bytes huge = Resized(file, c.width, c.height);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(testing::Load(store, dir_.Write("huge.jpg", huge)), 0u);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_STREQ(store.LastMessage(), "JPEG image too large") << c.width << " x " << c.height;
    EXPECT_EQ(memory.BytesInUse(), 0u);
  }

  // 512 x 512 pixels take 512 KiB in format 2. The progressive file also needs every coefficient
  // of the image while it decodes (768 KiB more), which a budget of 1 MiB does not hold.
  const Bytes baseline = testing::EncodeJpeg(Colour(512, 512));
  const Bytes progressive =
      testing::EncodeJpeg(JpegSpec{512, 512, 3, testing::PatternRgb(512, 512), 85, true, 0});
  FlatMemoryManager memory(16, std::uint64_t{1} << 20);
  TestStore store(4, memory);
  store.SetPixelFormat(PixelFormat::k565);
  EXPECT_EQ(testing::Load(store, dir_.Write("progressive.jpg", progressive)), 0u);
  EXPECT_STREQ(store.LastMessage(), "JPEG image too large for texture memory");
  EXPECT_EQ(memory.BytesInUse(), 0u);
  // The same store and manager now take the baseline file, which shows that the refused load left
  // nothing behind. The 524,288 bytes of pixels and the compressed data fit together in the budget
  // of 1,048,576.
  const ImageId id = testing::Load(store, dir_.Write("baseline.jpg", baseline));
  ASSERT_NE(id, 0u) << store.LastMessage();
  EXPECT_EQ(testing::StoredPixels(store, id).size(), 512u * 512 * 2);
}

TEST_F(JpegStoreTest, AFileOfEndlessScansIsStopped) {
  Bytes file = testing::EncodeJpeg(JpegSpec{16, 16, 3, testing::PatternRgb(16, 16), 85, true, 0});
  // The first scan, from its marker to the next marker that is not a stuffed byte or a restart.
  std::size_t start = 0;
  for (std::size_t i = 0; i + 1 < file.size(); ++i) {
    if (file[i] == 0xFF && file[i + 1] == 0xDA) {
      start = i;
      break;
    }
  }
  ASSERT_NE(start, 0u);
  // Starts behind the scan's own marker, where the loop would otherwise stop at once.
  std::size_t end = start + 2;
  while (end + 1 < file.size() &&
         !(file[end] == 0xFF && file[end + 1] != 0 && (file[end + 1] & 0xF8) != 0xD0)) {
    ++end;
  }
  // A copy of the scan, because a vector must not insert a range of its own elements. The
  // positions are kept as offsets, as inserting would invalidate iterators.
  const Bytes scan(file.begin() + static_cast<std::ptrdiff_t>(start),
                   file.begin() + static_cast<std::ptrdiff_t>(end));
  Bytes repeated;
  for (int i = 0; i < 600; ++i)
    repeated.insert(repeated.end(), scan.begin(), scan.end());
  // The copies follow the original scan, so the decoder meets the same scan 601 times before it
  // reaches the rest of the file.
  file.insert(file.begin() + static_cast<std::ptrdiff_t>(end), repeated.begin(), repeated.end());
  // The data in pieces of 100 bytes: the decoder is stopped while it reads them, and no access
  // may stay open behind the jump.
  testing::ChunkedMemoryManager memory(16, 100);
  TestStore store(4, memory);
  store.SetPixelFormat(PixelFormat::k565);
  const ImageId id = testing::Load(store, dir_.Write("scans.jpg", file));
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(store.Width(id), 0);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Searches for the message instead of comparing all the output, so that other decoder warnings
  // around it do not fail the test.
  EXPECT_NE(err.find("Too many scans in JPEG file\n"), std::string::npos) << err;
  EXPECT_STREQ(store.LastMessage(), "JPEG decorder decoding errror");
  EXPECT_EQ(memory.BytesInUse(), file.size());
  EXPECT_EQ(memory.openAccesses, 0);
}

TEST_F(JpegStoreTest, ImagesStartReleasedAndComeBackWithTheirSizeAfterRelease) {
  const std::string path = dir_.Write("a.jpg", testing::EncodeJpeg(Colour(40, 30)));
  FlatMemoryManager memory(16);
  TestStore store(4, memory, Recorder());
  store.SetPixelFormat(PixelFormat::k565);
  const Vertex3D corners[4] = {};
  const ImageId a = testing::Load(store, path, "first", corners);
  ASSERT_NE(a, 0u);
  EXPECT_TRUE(store.IsJpeg(a));
  // Handle 0 means that no pixel block exists yet. The compressed data is held separately and
  // already counts as bytes in use.
  EXPECT_EQ(store.Record(a)->handle, 0u);
  EXPECT_TRUE(store.Record(a)->flags.Has(ImageFlag::kReleased));
  EXPECT_TRUE(statuses_.empty());
  // Not decoded yet, and found all the same: a second rectangle is a record of its own over the
  // same data, and plain registrations share one record.
  const ImageId b = testing::Load(store, path, "second", corners);
  // Without corners, the load does not return either rectangle record. The repeated load below
  // gets this same id back.
  const ImageId plain = testing::Load(store, path);
  ASSERT_TRUE(b && plain);
  EXPECT_TRUE(b != a && plain != a && plain != b);
  EXPECT_EQ(testing::Load(store, path), plain);
  EXPECT_TRUE(store.IsJpeg(b));
  // Three records, but the bytes of one file: the compressed data is held once.
  EXPECT_EQ(memory.BytesInUse(), testing::ReadFile(path).size());
  EXPECT_EQ(store.Width(b), 40);
  EXPECT_EQ(store.Height(a), 30);
  EXPECT_EQ(store.Width(plain), 40);
  // The first size query decoded for all three records. The other two were answered from that
  // result, so just one start and one finish are recorded.
  EXPECT_EQ(statuses_, (std::vector<JpegStatus>{JpegStatus::kDecodeStarts, JpegStatus::kDecoded}));
  const Bytes first = testing::StoredPixels(store, a);
  EXPECT_EQ(testing::StoredPixels(store, b), first);
  EXPECT_STREQ(store.Rectangle(a)->objectName.get(), "first");
  EXPECT_STREQ(store.Rectangle(b)->objectName.get(), "second");

  statuses_.clear();
  store.ReleaseAll();
  // One report of releasing for the three records, since they share one set of pixels. The loop
  // below checks that each of them lost its handle.
  EXPECT_EQ(statuses_, (std::vector<JpegStatus>{JpegStatus::kReleasing}));
  for (const ImageId id : {a, b, plain}) {
    EXPECT_TRUE(store.Record(id)->flags.Has(ImageFlag::kReleased)) << id;
    EXPECT_EQ(store.Record(id)->handle, 0u) << id;
  }
  statuses_.clear();
  EXPECT_EQ(store.Width(a), 40);  // known: no decode for a size query
  EXPECT_TRUE(statuses_.empty());
  // Reading pixels does need the data, so this decodes again and must give the same bytes as
  // before the release.
  EXPECT_EQ(testing::StoredPixels(store, a), first);
  EXPECT_EQ(statuses_, (std::vector<JpegStatus>{JpegStatus::kDecodeStarts, JpegStatus::kDecoded}));
  EXPECT_EQ(store.Height(a), 30);
}

TEST_F(JpegStoreTest, LoadFileFailsCleanlyForFilesThatCannotBeHeld) {
  const Bytes file = testing::EncodeJpeg(Colour(16, 16));
  const std::string path = dir_.Write("a.jpg", file);
  {
    // One byte less than the file needs, so the load fails before there is anything to decode.
    FlatMemoryManager memory(16, file.size() - 1);  // the budget counts compressed data
    TestStore store(4, memory);
    EXPECT_EQ(testing::Load(store, path), 0u);
    EXPECT_STREQ(store.LastMessage(), "No memory for JPEG data");
    EXPECT_TRUE(store.Record(1)->IsFree());
  }
  FlatMemoryManager memory(16, std::uint64_t{64} << 10);
  TestStore store(4, memory);
  store.SetPixelFormat(PixelFormat::k565);
  // A missing file and a directory fail on opening, while an empty file opens but has nothing to
  // read, which gives a different message.
  const std::pair<std::string, const char*> cases[] = {
      {dir_.File("missing.jpg"), "Cannot open JPEG file."},
      {dir_.Path() + "/", "Cannot open JPEG file."},
      {dir_.Write("empty.jpg", Bytes{}), "JPEG data read error"},
  };
  for (const auto& [name, message] : cases) {
    EXPECT_EQ(store.LoadFile(name.c_str(), nullptr, nullptr, ImageKind::kJpeg, false), 0u) << name;
    EXPECT_STREQ(store.LastMessage(), message) << name;
  }
  // Room for the data but not for the pixels, and nothing to release: a block the store does
  // not own takes the rest of the budget.
  const MemoryHandle other = memory.Allocate(memory.BytesFree() - file.size(), 1);
  ASSERT_NE(other, 0u);
  const ImageId id = testing::Load(store, path);
  // Id 1 shows that the failed loads above did not keep a record.
  ASSERT_EQ(id, 1u) << store.LastMessage();
  EXPECT_EQ(store.Width(id), 0);
  EXPECT_STREQ(store.LastMessage(), "No available memory from memory manager");
  EXPECT_EQ(store.Record(id)->width, 16);  // the size is learned all the same
  store.NextFrame();
  int rows = 1;
  // Lack of memory is tried again on a new frame and gives the same message. The image stays
  // released, and the full but not exceeded budget shows that the attempts left no block behind.
  EXPECT_EQ(store.AccessRows(id, &rows, 0, 0, nullptr), nullptr);
  EXPECT_STREQ(store.LastMessage(), "No available memory from memory manager");
  EXPECT_TRUE(store.Record(id)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(memory.BytesInUse(), memory.ByteBudget());
  memory.Free(other);
}

}  // namespace
}  // namespace gyrovue::imaging
