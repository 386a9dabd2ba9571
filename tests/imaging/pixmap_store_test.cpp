#include "imaging/pixmap/pixmap_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "image_fixtures.h"
#include "imaging/colour_conversion.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/name_index.h"
#include "store_helpers.h"

namespace gyrovue::imaging {
namespace {

using testing::Bytes;
using testing::TestStore;

class PixmapStoreTest : public ::testing::Test {
 protected:
  // A 16 x 16 PCX texture of 256 bytes in the file's layout and 512 in pixel format 2.
  std::string Texture(const std::string& name, int seed) {
    return dir_.Write(name, testing::EncodePcx(testing::PcxSpec{
                                16, 16, 1, 0, testing::PatternIndices(16, 16, seed), true,
                                testing::PatternPalette()}));
  }
  test_support::TempDir dir_;
};

TEST(KindFromNameTest, JudgesTheTextAfterTheLastDotInAnyCase) {
  const std::pair<const char*, ImageKind> cases[] = {
      {"wall.pcx", ImageKind::kPcx},
      {"WALL.PCX", ImageKind::kPcx},
      {"a.b.Bpc", ImageKind::kBpc},
      {"x.hpc", ImageKind::kHpc},
      {"x.TPC", ImageKind::kTpc},
      {"photo.jpg", ImageKind::kJpeg},
      {"photo.jpeg", ImageKind::kUnknown},
      {"pcx", ImageKind::kUnknown},
      {"dir.pcx/file", ImageKind::kUnknown},
      {"x.", ImageKind::kUnknown},
      {"x.pcx ", ImageKind::kUnknown},
  };
  for (const auto& [name, kind] : cases)
    EXPECT_EQ(KindFromName(name), kind) << name;
  std::string longName(200, 'a');
  longName += ".pcx";
  const std::string copy = longName;
  EXPECT_EQ(KindFromName(longName.c_str()), ImageKind::kPcx);
  EXPECT_EQ(longName, copy);  // the caller's name is left as it was
}

TEST_F(PixmapStoreTest, AFileIsHeldOnceWhateverItsStateAndAsManyRecordsAsRectanglesShowIt) {
  FlatMemoryManager memory(900);
  const std::string pcx = Texture("t.pcx", 1);
  {
    DirectedPixmapStore store(8, memory);
    store.SetPixelFormat(PixelFormat::k565);
    const ImageId a = testing::Load(store, pcx);
    ASSERT_NE(a, 0u) << store.LastMessage();
    EXPECT_EQ(testing::Load(store, pcx), a);
    // Found by its name also while it is released.
    store.ReleaseAll();
    EXPECT_EQ(testing::Load(store, pcx), a);
    EXPECT_EQ(memory.BytesInUse(), 0u);
    // An unshared registration is a record and a copy of its own, and no later one finds it.
    const ImageId own = store.LoadFile(pcx.c_str(), nullptr, nullptr, ImageKind::kUnknown, true);
    EXPECT_NE(own, a);
    EXPECT_EQ(memory.BytesInUse(), 512u);
    EXPECT_EQ(testing::Load(store, pcx), a);
  }
  {
    // Each registration with a rectangle has a record of its own, over the one block.
    TestStore store(8, memory);
    store.SetPixelFormat(PixelFormat::k565);
    EXPECT_EQ(store.RectanglesBelow(), 1u);  // a frame looks at no record for rectangles
    const Vertex3D corners[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    const ImageId a = testing::Load(store, pcx, "door", corners);
    const ImageId b = testing::Load(store, pcx, "window", corners);
    const ImageId plain = testing::Load(store, pcx);
    ASSERT_TRUE(a && b && plain);
    EXPECT_EQ(store.RectanglesBelow(), std::max(a, b) + 1);
    EXPECT_TRUE(a != b && b != plain && plain != a);
    EXPECT_EQ(testing::Load(store, pcx), plain);
    EXPECT_EQ(memory.BytesInUse(), 512u);
    EXPECT_EQ(store.Record(b)->handle, store.Record(a)->handle);
    EXPECT_EQ(store.Record(plain)->handle, store.Record(a)->handle);
    EXPECT_EQ(store.Rectangle(plain), nullptr);
    ASSERT_NE(store.Rectangle(a), nullptr);
    ASSERT_NE(store.Rectangle(b), nullptr);
    EXPECT_STREQ(store.Rectangle(a)->objectName.get(), "door");
    EXPECT_STREQ(store.Rectangle(b)->objectName.get(), "window");
    EXPECT_FLOAT_EQ(store.Rectangle(b)->corners[2].y, 1);
    EXPECT_FALSE(store.Record(a)->drawn);
    store.MarkDrawn(a);
    EXPECT_TRUE(store.Record(a)->drawn);
    EXPECT_FALSE(store.Record(b)->drawn);
    EXPECT_EQ(testing::StoredPixels(store, b), testing::StoredPixels(store, a));
  }
  EXPECT_EQ(memory.BytesInUse(), 0u);
}

TEST_F(PixmapStoreTest, ATableWithoutRoomAndAnUnknownKindLeaveNoRecordBehind) {
  FlatMemoryManager memory(900);
  DirectedPixmapStore store(2, memory);
  const std::string a = Texture("a.pcx", 1), b = Texture("b.pcx", 2), c = Texture("c.pcx", 3);
  EXPECT_EQ(testing::Load(store, dir_.Write("notes.txt", {1, 2, 3})), 0u);
  EXPECT_STREQ(store.LastMessage(), "No such kind");
  EXPECT_TRUE(store.Record(1)->IsFree());
  EXPECT_EQ(testing::Load(store, a, "obj", nullptr), 1u);
  EXPECT_EQ(testing::Load(store, b), 2u);
  EXPECT_EQ(testing::Load(store, c), 0u);
  EXPECT_STREQ(store.LastMessage(), "Table full");
  EXPECT_FALSE(store.IsValidID(0));
  EXPECT_FALSE(store.IsValidID(3));
  EXPECT_EQ(store.Width(3), 0);
}

TEST_F(PixmapStoreTest, SetDirectionAveragesTowardsTheLaterCall) {
  FlatMemoryManager memory(900);
  DirectedPixmapStore store(2, memory);
  const ImageId id = testing::Load(store, Texture("a.pcx", 1));
  EXPECT_FALSE(store.SetDirection(2, Vector3D{1, 0, 0}, false));
  ASSERT_TRUE(store.SetDirection(id, Vector3D{3, 0, 0}, false));
  EXPECT_FLOAT_EQ(store.Direction(id).x, 1);
  ASSERT_TRUE(store.SetDirection(id, Vector3D{0, 5, 0}, false));
  EXPECT_NEAR(store.Direction(id).x, 0.7071, 1e-4);
  EXPECT_NEAR(store.Direction(id).y, 0.7071, 1e-4);
  EXPECT_FLOAT_EQ(store.Direction(id).z, 0);
  store.SetDirection(id, Vector3D{0, 0, -2}, true);
  EXPECT_FLOAT_EQ(store.Direction(id).z, -1);
  store.SetViewDirection(Vector3D{0, 0, 0});  // a zero view direction still has length 1
  EXPECT_FLOAT_EQ(store.ViewDirection().x, 1);
}

// Four textures of 512 converted bytes each under a budget that holds three of them, so that
// loading the fourth releases one.
class BudgetTest : public PixmapStoreTest {
 protected:
  void SetUp() override {
    store_.SetPixelFormat(PixelFormat::k565);
    for (int i = 0; i < 4; ++i) {
      std::string name = "t0.pcx";
      name[1] = static_cast<char>('0' + i);
      paths_[i] = Texture(name, i);
    }
  }
  FlatMemoryManager memory_{900, 3 * 512 + 256};
  TestStore store_{8, memory_};
  std::string paths_[4];
};

TEST_F(BudgetTest, VictimsFaceAwayFirstAndTheIdleRestoreBringsBackTheOneFacedMost) {
  const Vector3D directions[3] = {{0, -1, 0}, {0, 1, 0}, {1, 0, 0}};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(testing::Load(store_, paths_[i]), ImageId(i + 1));
    store_.SetDirection(i + 1, directions[i], false);
  }
  const Bytes first[3] = {testing::StoredPixels(store_, 1), testing::StoredPixels(store_, 2),
                          testing::StoredPixels(store_, 3)};
  store_.SetViewDirection(Vector3D{0, 2, 0});
  EXPECT_EQ(store_.Compare(1, 2), -1);
  EXPECT_EQ(store_.Compare(2, 3), 1);

  // Room for the fourth: the image facing away goes.
  ASSERT_EQ(testing::Load(store_, paths_[3]), 4u) << store_.LastMessage();
  EXPECT_TRUE(store_.Record(1)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(store_.Record(1)->handle, 0u);
  EXPECT_FALSE(store_.Record(2)->flags.Has(ImageFlag::kReleased));
  EXPECT_FALSE(store_.Record(3)->flags.Has(ImageFlag::kReleased));
  EXPECT_TRUE(memory_.CheckConsistency());

  // The idle restore goes from the image faced most to the one faced least (4 has no direction
  // and ties with 3), and may push out only images facing the viewer less than the one it
  // restores: image 1 has none below it, so it waits.
  store_.ReleaseAll();
  EXPECT_EQ(memory_.BytesInUse(), 0u);
  EXPECT_EQ(store_.SwapInOne(), 2u);
  EXPECT_EQ(store_.SwapInOne(), 3u);
  EXPECT_EQ(store_.SwapInOne(), 4u);
  EXPECT_EQ(store_.SwapInOne(), 0u);
  EXPECT_TRUE(store_.Record(1)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(store_.SwapInOne(), 0u);  // a failed idle restore is not repeated

  // An access restores at any cost, releasing the image faced least (3, the lower of a tie).
  EXPECT_EQ(testing::StoredPixels(store_, 1), first[0]);
  EXPECT_TRUE(store_.Record(3)->flags.Has(ImageFlag::kReleased));
  EXPECT_FALSE(store_.Record(4)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(testing::StoredPixels(store_, 3), first[2]);
  EXPECT_EQ(testing::StoredPixels(store_, 2), first[1]);
  EXPECT_EQ(store_.Width(1), 16);
  EXPECT_TRUE(memory_.CheckConsistency());
}

TEST_F(BudgetTest, HeldImagesStayInPlaceUntilTheirLastHoldEnds) {
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(testing::Load(store_, paths_[i]), ImageId(i + 1));
  const Bytes first = testing::StoredPixels(store_, 1);
  store_.ReleaseAll();

  // A hold restores the image; two holds on one image and one on another may be open together.
  const PixelHold a = store_.HoldPixels(1);
  ASSERT_TRUE(a.Held());
  EXPECT_EQ(a.id, 1u);
  EXPECT_EQ(a.width, 16);
  EXPECT_EQ(a.height, 16);
  EXPECT_EQ(a.bytesPerPixel, 2);
  EXPECT_EQ(a.rowBytes, 32);
  EXPECT_EQ(Bytes(a.pixels, a.pixels + 512), first);
  const PixelHold again = store_.HoldPixels(1);
  ASSERT_TRUE(again.Held());
  EXPECT_EQ(again.pixels, a.pixels);
  ASSERT_TRUE(store_.HoldPixels(2).Held());

  // Held images are never victims, whatever they face: restoring a third and loading a fourth
  // can only push out the one image that is not held, and then nothing.
  ASSERT_TRUE(store_.HoldPixels(3).Held());
  EXPECT_EQ(testing::Load(store_, paths_[3]), 0u);
  EXPECT_FALSE(store_.SwapOut(1).Succeeded());
  store_.ReleaseAll();
  for (ImageId id = 1; id <= 3; ++id)
    EXPECT_NE(store_.Record(id)->handle, 0u) << id;

  // Each hold ends once; ending more than were taken changes nothing.
  store_.ReleaseHold(1);
  EXPECT_TRUE(store_.Held(1));
  store_.ReleaseHold(1);
  store_.ReleaseHold(1);
  EXPECT_FALSE(store_.Held(1));
  store_.ReleaseHold(2);
  store_.ReleaseHold(3);
  store_.ReleaseAll();
  EXPECT_EQ(memory_.BytesInUse(), 0u);
  EXPECT_FALSE(store_.HoldPixels(0).Held());
  EXPECT_FALSE(store_.HoldPixels(9).Held());
  EXPECT_TRUE(memory_.CheckConsistency());
}

TEST_F(BudgetTest, AHoldRefusedOnlyForTheHeldImagesSaysSoAndMayBeTriedAgainAtOnce) {
  for (int i = 0; i < 4; ++i)
    ASSERT_EQ(testing::Load(store_, paths_[i]), ImageId(i + 1));
  store_.ReleaseAll();
  for (ImageId id = 1; id <= 3; ++id)
    ASSERT_TRUE(store_.HoldPixels(id).Held());
  const PixelHold refused = store_.HoldPixels(4);
  EXPECT_FALSE(refused.Held());
  EXPECT_EQ(refused.refusal, HoldRefusal::kRoomHeld);
  // The caller lets its holds go and asks again in the same frame.
  for (ImageId id = 1; id <= 3; ++id)
    store_.ReleaseHold(id);
  const PixelHold held = store_.HoldPixels(4);
  EXPECT_TRUE(held.Held());
  EXPECT_EQ(held.refusal, HoldRefusal::kNone);
  store_.ReleaseHold(4);

  // A file that is gone is no matter of room.
  store_.ReleaseAll();
  const std::string aside = paths_[0] + ".aside";
  std::filesystem::rename(paths_[0], aside);
  EXPECT_EQ(store_.HoldPixels(1).refusal, HoldRefusal::kUnavailable);
  EXPECT_STREQ(store_.LastMessage(), "Cannot open file");
  EXPECT_EQ(store_.HoldPixels(0).refusal, HoldRefusal::kUnavailable);
  std::filesystem::rename(aside, paths_[0]);
}

TEST_F(BudgetTest, AskingForMoreThanAllReleasableImagesHoldReleasesNothing) {
  for (int i = 0; i < 3; ++i)
    ASSERT_NE(testing::Load(store_, paths_[i]), 0u);
  EXPECT_EQ(store_.AllocatePixels(std::uint64_t{4} * 512, 512), 0u);
  for (ImageId id = 1; id <= 3; ++id)
    EXPECT_FALSE(store_.Record(id)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(store_.AllocatePixels(kMaxPixelBlockBytes + 1, 1), 0u);
  const MemoryHandle h = store_.AllocatePixels(1024, 512);
  EXPECT_NE(h, 0u);
  memory_.Free(h);
}

TEST_F(BudgetTest, OnlyReleasableImagesAreReleased) {
  testing::PlainStore plain(4, memory_);
  plain.SetPixelFormat(PixelFormat::k565);
  const ImageId id = testing::Load(plain, paths_[0]);
  ASSERT_NE(id, 0u);
  const StepOutcome refused = plain.SwapOut(id);
  EXPECT_FALSE(refused.Succeeded());
  EXPECT_STREQ(refused.message, "Can not be swapped out.");
  EXPECT_NE(plain.Record(id)->handle, 0u);
  plain.ReleaseAll();
  EXPECT_NE(plain.Record(id)->handle, 0u);
}

TEST_F(BudgetTest, AFailedRestoreIsTriedOncePerFrameAndNeverByTheIdleStep) {
  ASSERT_EQ(testing::Load(store_, paths_[0]), 1u);
  const Bytes first = testing::StoredPixels(store_, 1);
  store_.ReleaseAll();
  const std::string aside = paths_[0] + ".aside";
  std::filesystem::rename(paths_[0], aside);
  int rows = 1;
  EXPECT_EQ(store_.AccessRows(1, &rows, 0, 0, nullptr), nullptr);
  EXPECT_STREQ(store_.LastMessage(), "Cannot open file");
  std::filesystem::rename(aside, paths_[0]);
  EXPECT_EQ(store_.AccessRows(1, &rows, 0, 0, nullptr), nullptr);  // same frame: not tried
  EXPECT_EQ(store_.SwapInOne(), 0u);
  store_.NextFrame();
  EXPECT_EQ(testing::StoredPixels(store_, 1), first);
}

TEST_F(BudgetTest, AnImageThatChangedOnDiskIsRestoredFromWhatTheFileNowHolds) {
  ASSERT_EQ(testing::Load(store_, paths_[0]), 1u);
  // Same size, now three planes: kind and layout follow the file.
  store_.ReleaseAll();
  const Bytes rgb = testing::PatternRgb(16, 16);
  dir_.Write("t0.pcx", testing::EncodePcx(testing::PcxSpec{16, 16, 3, 0, rgb, false, {}}));
  const Bytes restored = testing::StoredPixels(store_, 1);
  ASSERT_EQ(restored.size(), 512u) << store_.LastMessage();
  EXPECT_EQ(store_.Record(1)->kind, ImageKind::kPcx24);
  EXPECT_EQ(restored[0] | (restored[1] << 8), Pack565(rgb[0], rgb[1], rgb[2]));
  // Another size: the renderers hold the old one, so the image stays released.
  store_.ReleaseAll();
  dir_.Write("t0.pcx", testing::EncodePcx(
                           testing::PcxSpec{8, 16, 3, 0, testing::PatternRgb(8, 16), false, {}}));
  int rows = 1;
  EXPECT_EQ(store_.AccessRows(1, &rows, 0, 0, nullptr), nullptr);
  EXPECT_STREQ(store_.LastMessage(), "Error loading picture");
  EXPECT_EQ(store_.Width(1), 16);
  EXPECT_TRUE(store_.Record(1)->flags.Has(ImageFlag::kReleased));
  EXPECT_EQ(memory_.BytesInUse(), 0u);
}

TEST_F(BudgetTest, AccessRowsChecksItsArgumentsAndClampsTheRows) {
  ASSERT_EQ(testing::Load(store_, paths_[0]), 1u);
  struct Case {
    int rows, x, y;
    bool ok;
    int rowsAfter;
  };
  const Case cases[] = {{1, 0, 0, true, 1},   {100, 0, 10, true, 6}, {4, 15, 15, true, 1},
                        {0, 0, 0, false, 0},  {-1, 0, 0, false, 0},  {1, 16, 0, false, 0},
                        {1, -1, 0, false, 0}, {1, 0, 16, false, 0},  {1, 0, -3, false, 0}};
  for (const Case& c : cases) {
    int rows = c.rows, before = -1;
    const std::uint8_t* p = store_.AccessRows(1, &rows, c.x, c.y, &before);
    EXPECT_EQ(p != nullptr, c.ok) << c.rows << " " << c.x << " " << c.y;
    if (p != nullptr) {
      EXPECT_EQ(rows, c.rowsAfter);
      EXPECT_EQ(before, c.y);
    }
    store_.EndAccess();
  }
  int rows = 1;
  EXPECT_EQ(store_.AccessRows(0, &rows, 0, 0, nullptr), nullptr);
  EXPECT_EQ(store_.AccessRows(9, &rows, 0, 0, nullptr), nullptr);
}

TEST(PixmapStoreFilesTest, FilesComeFromTheStoresSourceAndOnlyRestoresReadThemAgain) {
  MemoryFileSource files;
  files.Add("walls/brick.pcx",
            testing::EncodePcx(testing::PcxSpec{16, 16, 1, 0, testing::PatternIndices(16, 16), true,
                                                testing::PatternPalette()}));
  files.Add("walls/photo.jpg", testing::EncodeJpeg(testing::JpegSpec{
                                   16, 16, 3, testing::PatternRgb(16, 16), 85, false, 0}));
  FlatMemoryManager memory(16);
  TestStore store(4, memory, files);
  store.SetPixelFormat(PixelFormat::k565);
  const ImageId pcx = testing::Load(store, "walls/brick.pcx");
  const ImageId jpg = testing::Load(store, "walls/photo.jpg");
  ASSERT_TRUE(pcx && jpg) << store.LastMessage();
  const Bytes bricks = testing::StoredPixels(store, pcx);
  const Bytes photo = testing::StoredPixels(store, jpg);
  ASSERT_EQ(bricks.size(), 512u);
  ASSERT_EQ(photo.size(), 512u);
  EXPECT_EQ(files.Reads("walls/brick.pcx"), 1);
  EXPECT_EQ(files.Reads("walls/photo.jpg"), 1);

  store.ReleaseAll();
  EXPECT_EQ(testing::StoredPixels(store, pcx), bricks);
  EXPECT_EQ(testing::StoredPixels(store, jpg), photo);
  EXPECT_EQ(files.Reads("walls/brick.pcx"), 2);  // restored from its file
  EXPECT_EQ(files.Reads("walls/photo.jpg"), 1);  // decoded again from the bytes kept

  EXPECT_EQ(testing::Load(store, "walls/gone.pcx"), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot open file");
  EXPECT_EQ(testing::Load(store, "walls/gone.jpg"), 0u);
  EXPECT_STREQ(store.LastMessage(), "Cannot open JPEG file.");
}

// --- One file on many walls --------------------------------------------------------------------

Bytes Pcx16(int seed) {
  return testing::EncodePcx(testing::PcxSpec{16, 16, 1, 0, testing::PatternIndices(16, 16, seed),
                                             true, testing::PatternPalette()});
}

Bytes Jpeg16(int seed) {
  return testing::EncodeJpeg(
      testing::JpegSpec{16, 16, 3, testing::PatternRgb(16, 16, seed), 85, false, 0});
}

// Every record sharing a block shows the owner's handle, and no handle outlives its block.
void ExpectNoStaleHandles(const PixmapStore& store, const ListMemoryManager& memory) {
  for (ImageId id = 1; id <= store.Capacity(); ++id) {
    const ImageRecord& r = *store.Record(id);
    if (r.IsFree()) continue;
    const ImageRecord& owner = *store.Record(r.pixelOwner != 0 ? r.pixelOwner : id);
    EXPECT_EQ(r.handle, owner.handle) << id;
    EXPECT_EQ(r.flags.Has(ImageFlag::kReleased), owner.flags.Has(ImageFlag::kReleased)) << id;
    if (r.handle != 0) {
      EXPECT_EQ(memory.Size(r.handle), static_cast<std::size_t>(r.rowBytes) * r.height) << id;
    }
  }
}

// Holds every wall in turn for `frames` frames; all of them must see one block. Its address.
const std::uint8_t* HoldEveryWall(PixmapStore& store, const std::vector<ImageId>& walls,
                                  int frames) {
  const std::uint8_t* pixels = nullptr;
  for (int frame = 0; frame < frames; ++frame) {
    store.NextFrame();
    for (const ImageId id : walls) {
      const PixelHold hold = store.HoldPixels(id);
      EXPECT_TRUE(hold.Held()) << store.LastMessage();
      if (pixels == nullptr) pixels = hold.pixels;
      EXPECT_EQ(hold.pixels, pixels);
      store.ReleaseHold(id);
    }
  }
  return pixels;
}

// `name` on 3,000 walls, with or without an object rectangle on each.
void ExpectOneFileHeldOnce(MemoryFileSource& files, const std::string& name, std::size_t compressed,
                           bool rectangles) {
  constexpr int kWalls = 3000;
  const Vertex3D corners[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};
  const int readsBefore = files.Reads(name);
  // A budget for a handful of such images, far below 3,000 copies.
  FlatMemoryManager memory(900, std::uint64_t{8} * 512 + compressed);
  int decodes = 0;
  TestStore store(2 * kWalls, memory, files, [&decodes](JpegStatus status, const char*) {
    if (status == JpegStatus::kDecodeStarts) ++decodes;
  });
  store.SetPixelFormat(PixelFormat::k565);
  std::vector<ImageId> walls;
  for (int i = 0; i < kWalls; ++i) {
    walls.push_back(
        testing::Load(store, name, rectangles ? "door" : nullptr, rectangles ? corners : nullptr));
    ASSERT_NE(walls.back(), 0u) << store.LastMessage();
  }
  EXPECT_EQ(walls.front() == walls.back(), !rectangles);
  EXPECT_EQ(files.Reads(name) - readsBefore, 1);

  // Only the first of the frames decodes.
  EXPECT_NE(HoldEveryWall(store, walls, 3), nullptr);
  EXPECT_EQ(files.Reads(name) - readsBefore, 1);
  EXPECT_EQ(decodes, compressed != 0 ? 1 : 0);
  EXPECT_EQ(memory.BytesInUse(), 512 + compressed);

  // Released once for all of them, and restored once.
  store.ReleaseAll();
  EXPECT_EQ(memory.BytesInUse(), compressed);
  ExpectNoStaleHandles(store, memory);
  EXPECT_NE(HoldEveryWall(store, {walls.back(), walls.front()}, 1), nullptr);
  ExpectNoStaleHandles(store, memory);
  EXPECT_EQ(files.Reads(name) - readsBefore, compressed != 0 ? 1 : 2);
  EXPECT_EQ(decodes, compressed != 0 ? 2 : 0);
  EXPECT_TRUE(memory.CheckConsistency());
}

TEST(SharedPixelsTest, OneFileOnThousandsOfWallsIsReadAndHeldOnce) {
  MemoryFileSource files;
  const Bytes jpeg = Jpeg16(1);
  files.Add("wall.pcx", Pcx16(1));
  files.Add("wall.jpg", jpeg);
  for (const bool rectangles : {false, true}) {
    SCOPED_TRACE(rectangles ? "with rectangles" : "without rectangles");
    ExpectOneFileHeldOnce(files, "wall.pcx", 0, rectangles);
    ExpectOneFileHeldOnce(files, "wall.jpg", jpeg.size(), rectangles);
  }
}

// Eight files, half PCX and half JPEG, on 400 walls around the viewer, some of them with object
// rectangles; the budget holds three of the images at once.
class TiledPlace {
 public:
  explicit TiledPlace(std::uint64_t budget) : memory_(900, budget) {
    for (int f = 0; f < 8; ++f) {
      names_.push_back("tile" + std::to_string(f) + (f % 2 == 0 ? ".pcx" : ".jpg"));
      files_.Add(names_.back(), f % 2 == 0 ? Pcx16(f) : Jpeg16(f));
    }
    store_.SetPixelFormat(PixelFormat::k565);
    const Vertex3D corners[4] = {};
    for (int i = 0; i < 400; ++i) {
      const bool named = i % 5 == 0;
      const ImageId id = testing::Load(store_, names_[static_cast<std::size_t>(i) % 8],
                                       named ? "picture" : nullptr, named ? corners : nullptr);
      const float angle = 6.2831853f * static_cast<float>(i) / 400;
      store_.SetDirection(id, Vector3D{std::cos(angle), std::sin(angle), 0}, false);
      walls_.push_back(id);
    }
  }

  // Every wall's pixels in one frame seen along `view`, one wall after the other.
  std::vector<Bytes> Frame(Vector3D view) {
    store_.NextFrame();
    store_.SetViewDirection(view);
    std::vector<Bytes> shown;
    for (const ImageId id : walls_) {
      const PixelHold hold = store_.HoldPixels(id);
      shown.push_back(hold.Held() ? Bytes(hold.pixels, hold.pixels + 512) : Bytes{});
      store_.ReleaseHold(id);
    }
    return shown;
  }

  int Reads() const {
    int reads = 0;
    for (const std::string& name : names_)
      reads += files_.Reads(name);
    return reads;
  }

  MemoryFileSource files_;
  std::vector<std::string> names_;
  FlatMemoryManager memory_;
  TestStore store_{800, memory_, files_};
  std::vector<ImageId> walls_;
};

TEST(SharedPixelsTest, FramesUnderABudgetShowWhatFramesWithoutOneShow) {
  TiledPlace unlimited(kNoByteBudget);
  TiledPlace limited(3 * 512 + 4 * 1024);  // three images and every JPEG file's data
  for (int step = 0; step < 8; ++step) {
    const float angle = 0.785398f * static_cast<float>(step);
    const Vector3D view{std::cos(angle), std::sin(angle), 0};
    const std::vector<Bytes> expected = unlimited.Frame(view);
    const std::vector<Bytes> shown = limited.Frame(view);
    ASSERT_EQ(shown.size(), expected.size());
    for (std::size_t wall = 0; wall < shown.size(); ++wall) {
      ASSERT_FALSE(expected[wall].empty()) << "wall " << wall;
      EXPECT_TRUE(shown[wall] == expected[wall]) << "step " << step << ", wall " << wall;
    }
    EXPECT_LE(limited.memory_.BytesInUse(), limited.memory_.ByteBudget());
    EXPECT_TRUE(limited.memory_.CheckConsistency());
    ExpectNoStaleHandles(limited.store_, limited.memory_);
  }
  // With room for everything, a frame after the first opens no file and decodes nothing.
  const int reads = unlimited.Reads();
  unlimited.Frame(Vector3D{0, 1, 0});
  EXPECT_EQ(unlimited.Reads(), reads);
}

TEST(SharedPixelsTest, ASharedBlockIsOneCandidateFacingTheViewerAsItsMostFacingRecord) {
  MemoryFileSource files;
  for (const char* name : {"a.pcx", "b.pcx", "c.pcx"})
    files.Add(name, Pcx16(name[0]));
  // Room for two images and half of a third.
  FlatMemoryManager memory(900, 2 * 512 + 256);
  TestStore store(16, memory, files);
  store.SetPixelFormat(PixelFormat::k565);
  const Vertex3D corners[4] = {};
  // a: a plain record facing away and ten rectangles, one of them facing the viewer.
  const ImageId aPlain = testing::Load(store, "a.pcx");
  store.SetDirection(aPlain, Vector3D{0, -1, 0}, true);
  for (int i = 0; i < 10; ++i) {
    const ImageId id = testing::Load(store, "a.pcx", "frame", corners);
    store.SetDirection(id, Vector3D{i == 9 ? 1.0f : 0.0f, i == 9 ? 0.0f : -1.0f, 0}, true);
  }
  // b: one record, facing away less than a's plain record but more than none of a's records.
  const ImageId b = testing::Load(store, "b.pcx");
  store.SetDirection(b, Vector3D{0, -1, 1}, true);
  store.SetViewDirection(Vector3D{1, 0, 0});
  ASSERT_EQ(memory.BytesInUse(), 1024u);

  // a's block counts once: 1024 bytes may go and 256 are free, which is not room for 1300.
  EXPECT_EQ(store.AllocatePixels(1300, 1), 0u);
  EXPECT_FALSE(store.Record(aPlain)->flags.Has(ImageFlag::kReleased));
  EXPECT_FALSE(store.Record(b)->flags.Has(ImageFlag::kReleased));

  // Room for c: b goes, since a faces the viewer through its last rectangle.
  const ImageId c = testing::Load(store, "c.pcx");
  ASSERT_NE(c, 0u) << store.LastMessage();
  EXPECT_TRUE(store.Record(b)->flags.Has(ImageFlag::kReleased));
  EXPECT_FALSE(store.Record(aPlain)->flags.Has(ImageFlag::kReleased));
  EXPECT_GT(store.Compare(aPlain, b), 0);
  ExpectNoStaleHandles(store, memory);
}

TEST(SharedPixelsTest, MoreImagesThanTheManagerStartsWithHandlesForStayInMemory) {
  // Each JPEG takes two handles, its data and its pixels: 1,024 of them pass the 900 handles the
  // manager starts with, far inside the budget.
  MemoryFileSource files;
  std::vector<std::string> names;
  for (int i = 0; i < 1024; ++i) {
    names.push_back("photo" + std::to_string(i) + ".jpg");
    files.Add(names.back(), testing::EncodeJpeg(testing::JpegSpec{
                                8, 8, 3, testing::PatternRgb(8, 8, i), 75, false, 0}));
  }
  FlatMemoryManager memory(900, std::uint64_t{256} << 20);
  int decodes = 0;
  TestStore store(2048, memory, files, [&decodes](JpegStatus status, const char*) {
    if (status == JpegStatus::kDecodeStarts) ++decodes;
  });
  store.SetPixelFormat(PixelFormat::k565);
  std::vector<ImageId> ids;
  for (const std::string& name : names)
    ids.push_back(testing::Load(store, name));
  for (int frame = 0; frame < 2; ++frame) {
    store.NextFrame();
    // Held all at once, as a frame drawn by several threads holds them.
    for (const ImageId id : ids)
      ASSERT_TRUE(store.HoldPixels(id).Held()) << store.LastMessage();
    for (const ImageId id : ids)
      store.ReleaseHold(id);
  }
  EXPECT_EQ(decodes, 1024);
  EXPECT_GE(memory.Capacity(), 2048u);
  EXPECT_TRUE(memory.CheckConsistency());
}

TEST(SharedPixelsTest, JpegDataMakesRoomAsPixelsDo) {
  MemoryFileSource files;
  files.Add("a.pcx", Pcx16(1));
  files.Add("b.pcx", Pcx16(2));
  const Bytes jpeg = Jpeg16(3);
  files.Add("c.jpg", jpeg);
  // The budget has room for a decode; a block the store does not own leaves it room for two
  // images and one byte less than the JPEG file's data.
  FlatMemoryManager memory(900, std::uint64_t{16} << 10);
  const MemoryHandle other =
      memory.Allocate(memory.ByteBudget() - std::uint64_t{2} * 512 - (jpeg.size() - 1), 1);
  TestStore store(8, memory, files);
  store.SetPixelFormat(PixelFormat::k565);
  ASSERT_TRUE(testing::Load(store, "a.pcx") && testing::Load(store, "b.pcx"));
  const ImageId c = testing::Load(store, "c.jpg");
  ASSERT_NE(c, 0u) << store.LastMessage();
  EXPECT_TRUE(store.Record(1)->flags.Has(ImageFlag::kReleased));
  EXPECT_FALSE(store.Record(2)->flags.Has(ImageFlag::kReleased));
  // Nothing left that could make room for a second file's data.
  files.Add("d.jpg", Jpeg16(4));
  store.ReleaseAll();
  const MemoryHandle rest = memory.Allocate(memory.BytesFree() - 10, 1);
  ASSERT_NE(rest, 0u);
  EXPECT_EQ(testing::Load(store, "d.jpg"), 0u);
  EXPECT_STREQ(store.LastMessage(), "No memory for JPEG data");
  memory.Free(rest);
  memory.Free(other);
}

TEST(SharedPixelsTest, FilesLongerThanAnyUsableImageAreNotRead) {
  MemoryFileSource stored;
  stored.Add("a.pcx", Pcx16(1));
  stored.Add("a.tpc", testing::EncodeXpc(4, 4, testing::PatternRgb(4, 4)));
  stored.Add("a.jpg", Jpeg16(1));
  struct Case {
    const char* name;
    std::uint64_t longest;
    const char* message;
  };
  const Case cases[] = {{"a.pcx", kMaxPcxFileBytes, "Image file too large"},
                        {"a.tpc", kMaxXpcFileBytes, "Image file too large"},
                        {"a.jpg", kMaxJpegFileBytes, "JPEG file too large"}};
  for (const Case& c : cases) {
    for (const bool tooLong : {false, true}) {
      testing::ClaimedLengths files(stored);
      files.Claim(c.name, c.longest + (tooLong ? 1 : 0));
      FlatMemoryManager memory(16);
      TestStore store(4, memory, files);
      store.SetPixelFormat(PixelFormat::k565);
      const ImageId id = testing::Load(store, c.name);
      EXPECT_EQ(id == 0, tooLong) << c.name;
      if (tooLong) {
        EXPECT_STREQ(store.LastMessage(), c.message) << c.name;
      }
    }
  }
}

TEST(NameIndexTest, FindsEveryNameInsertedAndNothingElse) {
  NameIndex index(1000);
  ASSERT_TRUE(index.Valid());
  std::vector<std::string> names;
  for (std::uint32_t i = 1; i <= 1000; ++i) {
    names.push_back("walls/tile" + std::to_string(i) + ".pcx");
    ASSERT_TRUE(index.Insert(i, names.back()));
  }
  EXPECT_FALSE(index.Insert(1001, "one too many"));
  const auto same = [&names](const std::string& name) {
    return [&names, name](std::uint32_t id) { return names[id - 1] == name; };
  };
  for (std::uint32_t i = 1; i <= 1000; ++i)
    EXPECT_EQ(index.Find(names[i - 1], same(names[i - 1])), i);
  EXPECT_EQ(index.Find("walls/tile0.pcx", same("walls/tile0.pcx")), 0u);
  EXPECT_EQ(index.Find("", same("")), 0u);
}

TEST_F(PixmapStoreTest, EveryFailedAllocationLeavesACleanStore) {
  const std::string pcx = Texture("a.pcx", 1);
  const std::string tpc = dir_.Write("b.tpc", testing::EncodeXpc(4, 4, testing::PatternRgb(4, 4)));
  const std::string jpg = dir_.Write(
      "c.jpg",
      testing::EncodeJpeg(testing::JpegSpec{8, 8, 3, testing::PatternRgb(8, 8), 85, false, 0}));
  const Vertex3D corners[4] = {};
  bool everyAttemptFailed = false;
  for (int failAt = 1; !everyAttemptFailed; ++failAt) {
    // Two handles to begin with, so that the table grows on the way.
    FlatMemoryManager memory(2);
    {
      auto faults = std::make_unique<AllocationFaultScope>(failAt);
      TestStore store(8, memory);
      if (!store.IsValid()) continue;
      store.SetPixelFormat(PixelFormat::k565);
      // Owners, and records sharing their pixels with and without rectangles.
      const ImageId ids[] = {testing::Load(store, pcx, "name", nullptr),
                             testing::Load(store, tpc),
                             testing::Load(store, pcx, "other", corners),
                             testing::Load(store, pcx),
                             testing::Load(store, jpg),
                             testing::Load(store, jpg, "photo", corners)};
      // Done once an attempt is asked for that the loads never reached.
      everyAttemptFailed = faults->Attempts() < failAt;
      faults.reset();
      for (const ImageId id : ids) {
        if (id == 0) continue;
        // A later failure may have released it to make room; an access brings it back.
        EXPECT_FALSE(testing::StoredPixels(store, id).empty()) << id << ", attempt " << failAt;
      }
      EXPECT_TRUE(memory.CheckConsistency());
      ExpectNoStaleHandles(store, memory);
    }
    EXPECT_EQ(memory.BytesInUse(), 0u) << "failing attempt " << failAt;
  }
}

}  // namespace
}  // namespace gyrovue::imaging
