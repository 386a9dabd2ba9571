// The PCX and xPC readers: over the bytes themselves where a case is about the bytes, and through
// a store of pixel format 0, which keeps the pixels in the file's own layout, for what a load
// makes of them. The store's files come from memory.
#include <gtest/gtest.h>

#include "chunked_memory_manager.h"
#include "foundation/file_source.h"
#include "image_fixtures.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pcx_reader.h"
#include "imaging/xpc_reader.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;
using testing::PcxSpec;

void Put16(Bytes& b, std::size_t at, int v) {
  b[at] = static_cast<std::uint8_t>(v & 0xFF);
  b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
}

// The bytes of a block, read back in the pieces its manager grants.
Bytes BlockBytes(ListMemoryManager& memory, MemoryHandle block) {
  Bytes out;
  for (std::size_t done = 0; done < memory.Size(block);) {
    const BlockAccess piece(memory, block, done, memory.Size(block) - done);
    if (piece.Bytes() == nullptr) return {};
    out.insert(out.end(), piece.Bytes(), piece.Bytes() + piece.Length());
    done += piece.Length();
  }
  return out;
}

class ImageReadersTest : public ::testing::Test {
 protected:
  // Adds the file to the stores' source and answers its name.
  std::string Write(const std::string& name, const Bytes& bytes) {
    files_.Add(name, bytes);
    return name;
  }
  MemoryFileSource files_;
  FlatMemoryManager memory_{900};
};

// Planes of red, green and blue come back as blue, green, red.
Bytes AsBgr(const Bytes& rgb) {
  Bytes out(rgb.size());
  for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
    out[i] = rgb[i + 2];
    out[i + 1] = rgb[i + 1];
    out[i + 2] = rgb[i];
  }
  return out;
}

TEST_F(ImageReadersTest, PcxFilesOfEveryShapeReadBackExactly) {
  struct Case {
    const char* what;
    int width, height, planes, bytesPerLine;
    bool runsAcrossLines;
  };
  const Case cases[] = {
      {"odd width padded to even", 37, 9, 1, 0, false},
      {"runs across line and row ends", 37, 9, 1, 0, true},
      {"wide padding", 5, 4, 1, 16, true},
      {"three planes", 13, 7, 3, 0, false},
      {"three planes, runs across planes", 13, 7, 3, 14, true},
      {"one pixel", 1, 1, 1, 0, false},
  };
  for (const Case& c : cases) {
    PcxSpec layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.planes = c.planes;
    layout.bytesPerLine = c.bytesPerLine;
    layout.runsAcrossLines = c.runsAcrossLines;
    layout.padValue = 201;  // a run of padding merges with the next line's first pixels
    layout.pixels = c.planes == 1 ? testing::PatternIndices(c.width, c.height)
                                  : testing::PatternRgb(c.width, c.height);
    layout.palette = testing::PatternPalette();
    const std::string path = Write("p.pcx", testing::EncodePcx(layout));
    for (int pieceRows : {0, 1, 3}) {
      testing::ChunkedMemoryManager chunked(16, pieceRows == 0 ? 1 << 20 : pieceRows);
      DirectedPixmapStore store(4, chunked, files_);
      const ImageId id = testing::Load(store, path);
      ASSERT_NE(id, 0u) << c.what << ": " << store.LastMessage();
      EXPECT_EQ(store.Width(id), c.width) << c.what;
      EXPECT_EQ(store.Height(id), c.height) << c.what;
      EXPECT_EQ(store.Record(id)->kind, c.planes == 3 ? ImageKind::kPcx24 : ImageKind::kPcx)
          << c.what;
      EXPECT_EQ(store.Record(id)->bytesPerPixel, c.planes) << c.what;
      const Bytes expected = c.planes == 1 ? layout.pixels : AsBgr(layout.pixels);
      EXPECT_EQ(testing::StoredPixels(store, id), expected)
          << c.what << ", rows per piece " << pieceRows;
    }
  }
}

TEST_F(ImageReadersTest, XpcFilesReadBackExactlyAndOnlyBpcTakesAPalette) {
  const Bytes indices = testing::PatternIndices(7, 5);
  const Bytes rgb = testing::PatternRgb(7, 5);
  Bytes hi(std::size_t{7} * 5 * 2);
  for (std::size_t i = 0; i < hi.size(); ++i)
    hi[i] = static_cast<std::uint8_t>(i * 13);
  for (int pieceRows : {0, 2}) {
    testing::ChunkedMemoryManager chunked(16, pieceRows == 0 ? 1 << 20 : pieceRows);
    DirectedPixmapStore store(8, chunked, files_);
    const ImageId b = testing::Load(store, Write("x.bpc", testing::EncodeXpc(7, 5, indices)));
    const ImageId h = testing::Load(store, Write("x.hpc", testing::EncodeXpc(7, 5, hi, {1, 2, 3})));
    const ImageId t = testing::Load(store, Write("x.tpc", testing::EncodeXpc(7, 5, rgb)));
    ASSERT_TRUE(b && h && t) << store.LastMessage();
    EXPECT_EQ(testing::StoredPixels(store, b), indices);
    EXPECT_EQ(testing::StoredPixels(store, h), hi);
    EXPECT_EQ(testing::StoredPixels(store, t), rgb);
    EXPECT_EQ(store.Record(h)->bytesPerPixel, 2);
    EXPECT_EQ(store.Record(t)->bytesPerPixel, 3);
  }

  // One byte after the pixels makes it a palette, and the missing entries are black.
  ColorRGB target[256] = {};
  for (int withPalette : {0, 1}) {
    DirectedPixmapStore store(4, memory_, files_);
    store.SetPixelFormat(PixelFormat::kBgr);
    store.SetPalette(target, 0, 0);
    const Bytes tail = withPalette ? Bytes{9, 8, 7, 6} : Bytes{};
    const ImageId id = testing::Load(store, Write("p.bpc", testing::EncodeXpc(2, 1, {0, 1}, tail)));
    ASSERT_NE(id, 0u) << store.LastMessage();
    EXPECT_EQ(testing::StoredPixels(store, id),
              withPalette ? (Bytes{7, 8, 9, 0, 0, 6}) : (Bytes{0, 0, 0, 0, 0, 0}));
  }
}

TEST_F(ImageReadersTest, PcxPaletteNeedsItsMarkerAndAFileLongEnoughToHoldIt) {
  testing::Palette palette{};
  palette[1] = ColorRGB{255, 0, 0};
  ColorRGB target[256] = {};
  target[1] = ColorRGB{0, 255, 0};
  auto load = [&](const Bytes& file) {
    DirectedPixmapStore store(4, memory_, files_);
    store.SetPixelFormat(PixelFormat::kBgr);
    store.SetPalette(target, 0, 0);
    const ImageId id = testing::Load(store, Write("q.pcx", file));
    EXPECT_NE(id, 0u) << store.LastMessage();
    return testing::StoredPixels(store, id);
  };
  Bytes file = testing::EncodePcx(PcxSpec{1, 1, 1, 0, {1}, true, palette});
  EXPECT_EQ(load(file), (Bytes{0, 0, 255}));
  EXPECT_TRUE(ParsePcx(file).hasPalette);
  file[file.size() - 769] = 11;
  EXPECT_EQ(load(file), (Bytes{0, 255, 0}));  // no file palette: the target's colours
  EXPECT_FALSE(ParsePcx(file).hasPalette);

  // A file one byte shorter than header plus palette, with the marker where a palette would
  // start: those bytes belong to the header and the pixel data, so there is no palette.
  PcxSpec shortSpec{700, 1, 1, 0, Bytes(700, 1), false, palette};
  Bytes shortFile = testing::EncodePcx(shortSpec);
  ASSERT_LT(shortFile.size(), 128u + 769u);
  shortFile.resize(128 + 769 - 1, 0);
  shortFile[shortFile.size() - 769] = 12;
  EXPECT_FALSE(ParsePcx(shortFile).hasPalette);
  const Bytes pixels = load(shortFile);
  ASSERT_EQ(pixels.size(), 2100u);
  EXPECT_EQ((Bytes(pixels.begin(), pixels.begin() + 3)), (Bytes{0, 255, 0}));
}

TEST_F(ImageReadersTest, BrokenFilesFailWithTheirMessageAndHoldNoMemory) {
  auto pcx = [](auto patch) {
    Bytes b = testing::EncodePcx(PcxSpec{4, 2, 1, 0, Bytes(8, 3), true, {}});
    patch(b);
    return b;
  };
  auto put16 = Put16;
  const Bytes good = pcx([](Bytes&) {});
  struct Case {
    const char* name;
    Bytes bytes;
    const char* message;
  };
  const Case cases[] = {
      {"short.pcx", Bytes(good.begin(), good.begin() + 100), "Error loading PCX header"},
      {"v4.pcx", pcx([](Bytes& b) { b[1] = 4; }), "Not 256-color PCX"},
      {"vneg.pcx", pcx([](Bytes& b) { b[1] = 0x85; }), "Not 256-color PCX"},
      {"bits4.pcx", pcx([](Bytes& b) { b[3] = 4; }), "Not 256-color PCX"},
      {"maker.pcx", pcx([](Bytes& b) { b[0] = 11; }), "Not 256-color PCX"},
      {"rle0.pcx", pcx([](Bytes& b) { b[2] = 0; }), "Not 256-color PCX"},
      {"xmax.pcx", pcx([&](Bytes& b) { put16(b, 8, -1); }), "Not 256-color PCX"},
      {"ymax.pcx", pcx([&](Bytes& b) { put16(b, 10, -5); }), "Not 256-color PCX"},
      {"bpl.pcx", pcx([&](Bytes& b) { put16(b, 66, 3); }), "Not 256-color PCX"},
      {"wide.pcx", pcx([&](Bytes& b) {
         put16(b, 4, -32768);
         put16(b, 8, 32767);
         put16(b, 66, 32767);
       }),
       "Not 256-color PCX"},
      // 30000 x 30000 x 3 is far beyond any pixel block: a bad file, refused before anything is
      // read, and not a lack of memory.
      {"huge.pcx", pcx([&](Bytes& b) {
         put16(b, 8, 29999);
         put16(b, 10, 29999);
         put16(b, 66, 30000);
         b[65] = 3;
       }),
       "Not 256-color PCX"},
      {"cut.pcx", Bytes(good.begin(), good.begin() + 130), "Error loading picture"},
      {"cutrun.pcx", pcx([](Bytes& b) {
         b.resize(128 + 1);
         b[128] = 0xC5;
       }),
       "Error loading picture"},
      {"empty.tpc", Bytes{}, "Error loading xPC image header"},
      {"three.tpc", Bytes{1, 0, 1}, "Error loading xPC image header"},
      {"zero.tpc", testing::EncodeXpc(0, 10, {}), "xPC: Header Error"},
      {"neg.bpc", testing::EncodeXpc(5, -2, Bytes(10)), "xPC: Header Error"},
      {"cut.tpc", testing::EncodeXpc(4, 4, Bytes(47)), "Error loading picture"},
      // A 4-byte file claiming 8000 x 8000 x 3 bytes allocates nothing; 32767 x 32767 pixels are
      // more than any block holds, whatever the file.
      {"claims.tpc", testing::EncodeXpc(8000, 8000, {}), "Error loading picture"},
      {"big.hpc", testing::EncodeXpc(32767, 32767, {}), "xPC: Header Error"},
      {"noext", good, "No such kind"},
      {"kind.gif", good, "No such kind"},
  };
  // Rows in pieces of their own, so that a failure between two row accesses would show.
  testing::ChunkedMemoryManager chunked(16, 1);
  for (const Case& c : cases) {
    DirectedPixmapStore store(4, chunked, files_);
    const std::string path = Write(std::string("broken/") + c.name, c.bytes);
    EXPECT_EQ(testing::Load(store, path), 0u) << c.name;
    EXPECT_STREQ(store.LastMessage(), c.message) << c.name;
    EXPECT_TRUE(store.Record(1)->IsFree()) << c.name;
    EXPECT_EQ(chunked.BytesInUse(), 0u) << c.name;
    EXPECT_EQ(chunked.openAccesses, 0) << c.name;
  }
  DirectedPixmapStore store(4, memory_, files_);
  // 144 MB of indices, but twice that once converted to the frame's format.
  store.SetPixelFormat(PixelFormat::k565);
  EXPECT_EQ(testing::Load(store, Write("broken/wide.pcx", pcx([&](Bytes& b) {
                                         put16(b, 8, 11999);
                                         put16(b, 10, 11999);
                                         put16(b, 66, 12000);
                                       }))),
            0u);
  EXPECT_STREQ(store.LastMessage(), "Not 256-color PCX");
  EXPECT_EQ(memory_.BytesInUse(), 0u);
  EXPECT_EQ(testing::Load(store, "missing.pcx"), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot open file");
  EXPECT_EQ(store.LoadFile("broken", nullptr, nullptr, ImageKind::kPcx, false), 0u);  // a folder
  EXPECT_STREQ(store.LastMessage(), "Cannot open file");
}

TEST(PcxReaderTest, EachHeaderCheckHasItsOwnError) {
  const Bytes good = testing::EncodePcx(PcxSpec{4, 2, 1, 0, Bytes(8, 3), true, {}});
  struct Case {
    const char* what;
    void (*patch)(Bytes&);
    PcxError error;
  };
  const Case cases[] = {
      {"short", [](Bytes& b) { b.resize(127); }, PcxError::kShortHeader},
      {"manufacturer", [](Bytes& b) { b[0] = 11; }, PcxError::kNotPcx},
      {"version 4", [](Bytes& b) { b[1] = 4; }, PcxError::kOldVersion},
      {"negative version", [](Bytes& b) { b[1] = 0x85; }, PcxError::kOldVersion},
      {"encoding", [](Bytes& b) { b[2] = 0; }, PcxError::kNotRunLength},
      {"4 bits", [](Bytes& b) { b[3] = 4; }, PcxError::kNot8Bits},
      {"xmax below xmin", [](Bytes& b) { Put16(b, 8, -1); }, PcxError::kBadSize},
      {"ymax below ymin", [](Bytes& b) { Put16(b, 10, -5); }, PcxError::kBadSize},
      {"65536 wide",
       [](Bytes& b) {
         Put16(b, 4, -32768);
         Put16(b, 8, 32767);
         Put16(b, 66, 32767);
       },
       PcxError::kBadSize},
      {"lines shorter than the width", [](Bytes& b) { Put16(b, 66, 3); }, PcxError::kShortLines},
      {"version 5", [](Bytes&) {}, PcxError::kNone},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.patch(bytes);
    const PcxFile file = ParsePcx(bytes);
    EXPECT_EQ(file.error, c.error) << c.what;
  }
  const PcxFile file = ParsePcx(good);
  EXPECT_EQ(file.layout.width, 4);
  EXPECT_EQ(file.layout.height, 2);
  EXPECT_EQ(file.layout.bytesPerLine, 4);
  EXPECT_EQ(file.layout.planes, 1);
}

TEST(PcxReaderTest, DataEndingInsideThePaddingDecodesAndInsideThePixelsFails) {
  // Three rows of 3 pixels in lines of 4 bytes. Each line codes as two runs of two bytes: its
  // pixels, and its padding byte, which is 192 or more and so always coded as a run.
  PcxSpec spec{3, 3, 1, 4, {7, 7, 7, 8, 8, 8, 9, 9, 9}, false, {}};
  spec.padValue = 200;  // a byte of 192 or more: coded as a run of one
  const Bytes whole = testing::EncodePcx(spec);
  ASSERT_EQ(whole.size(), 128u + 3 * 4);
  FlatMemoryManager memory(8);
  DirectPixelAllocator allocator(memory);
  const ColourMap identity = IdentityColourMap();
  struct Case {
    std::size_t bytes;
    PcxError error;
  };
  // Cut after the last pixel run, inside the last padding run, and inside the last pixel run.
  for (const Case& c :
       {Case{whole.size(), PcxError::kNone}, Case{whole.size() - 2, PcxError::kNone},
        Case{whole.size() - 1, PcxError::kNone}, Case{whole.size() - 3, PcxError::kTruncated}}) {
    const Bytes bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(c.bytes));
    const PcxFile file = ParsePcx(bytes);
    ASSERT_EQ(file.error, PcxError::kNone);
    const PcxPixels decoded = DecodePcx(bytes, file.layout, identity, allocator);
    EXPECT_EQ(decoded.error, c.error) << c.bytes;
    if (decoded.error == PcxError::kNone)
      EXPECT_EQ(BlockBytes(memory, decoded.pixels.Get()), spec.pixels) << c.bytes;
    else
      EXPECT_FALSE(decoded.pixels);
  }
  EXPECT_EQ(memory.BytesInUse(), 0u);
}

TEST(PcxReaderTest, PixelsGoThroughTheColourMapAndTheBlockIsAskedForRowByRow) {
  const Bytes file = testing::EncodePcx(PcxSpec{2, 2, 1, 0, {1, 2, 3, 4}, false, {}});
  ColourMap map = IdentityColourMap();
  map[2] = 20;
  map[4] = 40;
  testing::ChunkedMemoryManager chunked(8, 1);  // one row per piece
  DirectPixelAllocator allocator(chunked);
  const PcxPixels decoded = DecodePcx(file, ParsePcx(file).layout, map, allocator);
  ASSERT_EQ(decoded.error, PcxError::kNone);
  EXPECT_EQ(BlockBytes(chunked, decoded.pixels.Get()), (Bytes{1, 20, 3, 40}));

  // A manager without room refuses the block: nothing is decoded and nothing stays allocated.
  FlatMemoryManager small(8, 3);
  DirectPixelAllocator refusing(small);
  EXPECT_EQ(DecodePcx(file, ParsePcx(file).layout, map, refusing).error, PcxError::kNoMemory);
  EXPECT_EQ(small.BytesInUse(), 0u);
}

TEST(XpcReaderTest, TheHeaderIsCheckedAgainstTheBytesThatFollow) {
  struct Case {
    const char* what;
    Bytes bytes;
    int bytesPerPixel;
    XpcError error;
    bool hasPalette;
  };
  const Case cases[] = {
      {"three bytes", {1, 0, 1}, 3, XpcError::kShortHeader, false},
      {"zero wide", testing::EncodeXpc(0, 10, {}), 3, XpcError::kBadSize, false},
      {"negative height", testing::EncodeXpc(5, -2, Bytes(10)), 1, XpcError::kBadSize, false},
      {"one byte short", testing::EncodeXpc(4, 4, Bytes(47)), 3, XpcError::kTruncated, false},
      {"192 MB claimed", testing::EncodeXpc(8000, 8000, {}), 3, XpcError::kTruncated, false},
      {"3 GB claimed", testing::EncodeXpc(32767, 32767, {}), 3, XpcError::kBadSize, false},
      {"exact BPC", testing::EncodeXpc(2, 2, Bytes(4)), 1, XpcError::kNone, false},
      {"BPC and one more byte", testing::EncodeXpc(2, 2, Bytes(4), {9}), 1, XpcError::kNone, true},
      {"HPC and more bytes", testing::EncodeXpc(2, 2, Bytes(8), {9}), 2, XpcError::kNone, false},
  };
  for (const Case& c : cases) {
    const XpcFile file = ParseXpc(c.bytes, c.bytesPerPixel);
    EXPECT_EQ(file.error, c.error) << c.what;
    EXPECT_EQ(file.hasPalette, c.hasPalette) << c.what;
    if (c.error == XpcError::kNone) {
      EXPECT_EQ(file.pixels.data(), c.bytes.data() + 4) << c.what;
      EXPECT_EQ(file.pixels.size(), 4u * static_cast<std::size_t>(c.bytesPerPixel)) << c.what;
    }
  }
  // A short palette: the bytes present, then black.
  const XpcFile file = ParseXpc(testing::EncodeXpc(1, 1, {0}, {1, 2, 3, 4}), 1);
  EXPECT_EQ(file.palette[0].red, 1);
  EXPECT_EQ(file.palette[0].blue, 3);
  EXPECT_EQ(file.palette[1].red, 4);
  EXPECT_EQ(file.palette[1].green, 0);
  EXPECT_EQ(file.palette[255].blue, 0);
}

// Grants at most a few bytes per access, less than a row: users must fail, never loop or overrun.
class StingyMemoryManager : public FlatMemoryManager {
 public:
  using FlatMemoryManager::FlatMemoryManager;
  std::uint8_t* Access(MemoryHandle handle, std::size_t offset, std::size_t* length,
                       std::size_t* before) override {
    if (*length > 5) *length = 5;
    return FlatMemoryManager::Access(handle, offset, length, before);
  }
};

TEST_F(ImageReadersTest, AccessesShorterThanARowFailCleanly) {
  StingyMemoryManager stingy(16);
  DirectedPixmapStore store(4, stingy, files_);
  store.SetPixelFormat(PixelFormat::k565);
  const std::string tpc = Write("s.tpc", testing::EncodeXpc(4, 4, testing::PatternRgb(4, 4)));
  EXPECT_EQ(testing::Load(store, tpc), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot access image for conv.");
  const std::string pcx =
      Write("s.pcx", testing::EncodePcx(PcxSpec{8, 2, 1, 0, Bytes(16, 1), true, {}}));
  EXPECT_EQ(testing::Load(store, pcx), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot Access Memory?");
  EXPECT_EQ(stingy.BytesInUse(), 0u);

  // Without a conversion the xPC reader copies in whatever pieces it is granted.
  DirectedPixmapStore raw(4, stingy, files_);
  const ImageId id = testing::Load(raw, tpc);
  ASSERT_NE(id, 0u) << raw.LastMessage();
  int rows = 4;
  EXPECT_EQ(raw.AccessRows(id, &rows, 1, 0, nullptr), nullptr);  // not even the rest of the row
  rows = 4;
  EXPECT_NE(raw.AccessRows(id, &rows, 3, 1, nullptr), nullptr);
  EXPECT_EQ(rows, 1);
  raw.EndAccess();
}

TEST_F(ImageReadersTest, APlanesByteOtherThanThreeReadsAsOnePlane) {
  PcxSpec layout{3, 2, 1, 0, {1, 2, 3, 4, 5, 6}, true, {}};
  layout.planesByte = 4;
  DirectedPixmapStore store(4, memory_, files_);
  const ImageId id = testing::Load(store, Write("four.pcx", testing::EncodePcx(layout)));
  ASSERT_NE(id, 0u) << store.LastMessage();
  EXPECT_EQ(store.Record(id)->kind, ImageKind::kPcx);
  EXPECT_EQ(testing::StoredPixels(store, id), layout.pixels);
}

}  // namespace
}  // namespace gyrovue::imaging
