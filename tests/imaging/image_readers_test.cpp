// The PCX and xPC readers, seen through a store of pixel format 0, which keeps the pixels in the
// file's own layout.
#include <gtest/gtest.h>

#include "../support/temp_dir.h"
#include "chunked_memory_manager.h"
#include "image_fixtures.h"
#include "imaging/flat_memory_manager.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;
using testing::PcxSpec;

class ImageReadersTest : public ::testing::Test {
 protected:
  test_support::TempDir dir_;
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
    const std::string path = dir_.Write("p.pcx", testing::EncodePcx(layout));
    for (int pieceRows : {0, 1, 3}) {
      testing::ChunkedMemoryManager chunked(16, pieceRows == 0 ? 1 << 20 : pieceRows);
      DirectedPixmapStore store(4, chunked);
      const ImageId id = store.LoadFile(path.c_str(), nullptr, nullptr, 0, 0);
      ASSERT_NE(id, 0u) << c.what << ": " << store.LastMessage();
      EXPECT_EQ(store.Width(id), c.width) << c.what;
      EXPECT_EQ(store.Height(id), c.height) << c.what;
      EXPECT_EQ(store.Record(id)->kind, c.planes == 3 ? kKindPcx24 : kKindPcx) << c.what;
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
  Bytes hi(7 * 5 * 2);
  for (std::size_t i = 0; i < hi.size(); ++i)
    hi[i] = static_cast<std::uint8_t>(i * 13);
  for (int pieceRows : {0, 2}) {
    testing::ChunkedMemoryManager chunked(16, pieceRows == 0 ? 1 << 20 : pieceRows);
    DirectedPixmapStore store(8, chunked);
    const ImageId b = store.LoadFile(dir_.Write("x.bpc", testing::EncodeXpc(7, 5, indices)).c_str(),
                                     nullptr, nullptr, 0, 0);
    const ImageId h =
        store.LoadFile(dir_.Write("x.hpc", testing::EncodeXpc(7, 5, hi, {1, 2, 3})).c_str(),
                       nullptr, nullptr, 0, 0);
    const ImageId t = store.LoadFile(dir_.Write("x.tpc", testing::EncodeXpc(7, 5, rgb)).c_str(),
                                     nullptr, nullptr, 0, 0);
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
    DirectedPixmapStore store(4, memory_);
    store.SetPixelFormat(kPixelFormatBgr);
    store.SetPalette(target, 0, 0);
    const Bytes tail = withPalette ? Bytes{9, 8, 7, 6} : Bytes{};
    const ImageId id =
        store.LoadFile(dir_.Write("p.bpc", testing::EncodeXpc(2, 1, {0, 1}, tail)).c_str(), nullptr,
                       nullptr, 0, 0);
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
    DirectedPixmapStore store(4, memory_);
    store.SetPixelFormat(kPixelFormatBgr);
    store.SetPalette(target, 0, 0);
    const ImageId id = store.LoadFile(dir_.Write("q.pcx", file).c_str(), nullptr, nullptr, 0, 0);
    EXPECT_NE(id, 0u) << store.LastMessage();
    return testing::StoredPixels(store, id);
  };
  Bytes file = testing::EncodePcx(PcxSpec{1, 1, 1, 0, {1}, true, palette});
  EXPECT_EQ(load(file), (Bytes{0, 0, 255}));
  file[file.size() - 769] = 11;
  EXPECT_EQ(load(file), (Bytes{0, 255, 0}));  // no file palette: the target's colours

  // A file shorter than header plus palette: the bytes where a marker would be are pixel data.
  PcxSpec shortSpec{700, 1, 1, 0, Bytes(700, 1), false, palette};
  Bytes shortFile = testing::EncodePcx(shortSpec);
  ASSERT_LT(shortFile.size(), 128u + 769u);
  shortFile.push_back(0);  // keeps the end from being mistaken for anything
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
  auto put16 = [](Bytes& b, std::size_t at, int v) {
    b[at] = static_cast<std::uint8_t>(v & 0xFF);
    b[at + 1] = static_cast<std::uint8_t>((v >> 8) & 0xFF);
  };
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
      // 30000 x 30000 x 3 is far beyond any pixel block; refused before anything is read.
      {"huge.pcx", pcx([&](Bytes& b) {
         put16(b, 8, 29999);
         put16(b, 10, 29999);
         put16(b, 66, 30000);
         b[65] = 3;
       }),
       "No available memory from memory manager"},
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
      // A 4-byte file claiming 32767 x 32767 x 3 bytes allocates nothing.
      {"claims.tpc", testing::EncodeXpc(32767, 32767, {}), "Error loading picture"},
      {"big.hpc", testing::EncodeXpc(32767, 32767, {}), "Error loading picture"},
      {"noext", good, "No such kind"},
      {"kind.gif", good, "No such kind"},
  };
  for (const Case& c : cases) {
    DirectedPixmapStore store(4, memory_);
    const std::string path = dir_.Write(c.name, c.bytes);
    EXPECT_EQ(store.LoadFile(path.c_str(), nullptr, nullptr, 0, 0), 0u) << c.name;
    EXPECT_STREQ(store.LastMessage(), c.message) << c.name;
    EXPECT_TRUE(store.Record(1)->IsFree()) << c.name;
    EXPECT_EQ(memory_.BytesInUse(), 0u) << c.name;
  }
  DirectedPixmapStore store(4, memory_);
  EXPECT_EQ(store.LoadFile(dir_.File("missing.pcx").c_str(), nullptr, nullptr, 0, 0), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot open file");
  EXPECT_EQ(store.LoadFile(dir_.Path().c_str(), nullptr, nullptr, kKindPcx, 0), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot open file");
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
  DirectedPixmapStore store(4, stingy);
  store.SetPixelFormat(kPixelFormat565);
  const std::string tpc = dir_.Write("s.tpc", testing::EncodeXpc(4, 4, testing::PatternRgb(4, 4)));
  EXPECT_EQ(store.LoadFile(tpc.c_str(), nullptr, nullptr, 0, 0), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot access image for conv.");
  const std::string pcx =
      dir_.Write("s.pcx", testing::EncodePcx(PcxSpec{8, 2, 1, 0, Bytes(16, 1), true, {}}));
  EXPECT_EQ(store.LoadFile(pcx.c_str(), nullptr, nullptr, 0, 0), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot Access Memory?");
  EXPECT_EQ(stingy.BytesInUse(), 0u);

  // Without a conversion the xPC reader copies in whatever pieces it is granted.
  DirectedPixmapStore raw(4, stingy);
  const ImageId id = raw.LoadFile(tpc.c_str(), nullptr, nullptr, 0, 0);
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
  DirectedPixmapStore store(4, memory_);
  const ImageId id = store.LoadFile(dir_.Write("four.pcx", testing::EncodePcx(layout)).c_str(),
                                    nullptr, nullptr, 0, 0);
  ASSERT_NE(id, 0u) << store.LastMessage();
  EXPECT_EQ(store.Record(id)->kind, kKindPcx);
  EXPECT_EQ(testing::StoredPixels(store, id), layout.pixels);
}

}  // namespace
}  // namespace gyrovue::imaging
