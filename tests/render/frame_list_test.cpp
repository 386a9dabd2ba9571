/*
 * Checks the path a frame takes: Begin sets its sizes, vertices are reserved and projected,
 * polygons are added as rows of indices, and the sorter turns rows into depth keys and a drawing
 * order. Vertex indices in rows start at 1 and a 0 ends a row, while the offsets given by
 * ReserveVertices start at 0. The outcodes stored with the vertices decide whether a polygon is
 * inside, outside or partly in view. Limits, overflow, failed allocations and NaN depths are
 * covered at each stage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "foundation/allocation.h"
#include "foundation/transform3d.h"
#include "frame_test_camera.h"
#include "render/camera3d.h"

namespace gyrovue {

using render::Camera3D;
using render::Coverage;
using render::FramePolygonList;
using render::kOutAll;
using render::kOutNear;
using render::kOutRight;
using render::kRadixSortFrom;
using render::RecordType;
using render::SortEntry;
using render::SortMode;

namespace {

using testing::FrameTestCamera;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A triangle straight ahead at the given depths, wholly inside the view.
std::vector<int> Triangle(FrameTestCamera& camera, float z0, float z1, float z2) {
  // The points lie on the view axis, where x and y are 0, so the side planes cannot reject them at
  // any positive depth and z alone decides the result. They have no area, which neither
  // classifying nor sorting looks at.
  const int first = camera.Place({{0, 0, z0}, {0, 0, z1}, {0, 0, z2}});
  return {first, first + 1, first + 2};
}

TEST(FramePolygonList, ReserveVerticesStaysInsideTheFrame) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(4, 10, 4, 3));
  // Starts at a wrong value because the expected first offset is 0.
  unsigned first = 99;
  ASSERT_NE(camera.list.ReserveVertices(6, first), nullptr);
  EXPECT_EQ(first, 0u);
  // Counts that would wrap the used count round must fail like any other overflow.
  EXPECT_EQ(camera.list.ReserveVertices(UINT_MAX, first), nullptr);
  // With 6 in use, 6 + (UINT_MAX - 5) wraps to exactly 0 and would pass a check made on the sum.
  EXPECT_EQ(camera.list.ReserveVertices(UINT_MAX - 5, first), nullptr);
  EXPECT_EQ(camera.list.ReserveVertices(5, first), nullptr);
  // The refused requests above must not have used anything up: 4 of the 10 are still free,
  // starting at offset 6.
  Vertex3D* rest = camera.list.ReserveVertices(4, first);
  ASSERT_NE(rest, nullptr);
  EXPECT_EQ(first, 6u);
  EXPECT_EQ(camera.list.ReserveVertices(1, first), nullptr);
  EXPECT_EQ(camera.list.VerticesUsed(), 10u);
  // Index first + 1 + k names vertex k of the block.
  rest[3] = Vertex3D{1, 2, 3};
  // Offset 6 plus 1 plus k = 3 is index 10, the last valid one; both 11 and 0 name nothing.
  EXPECT_EQ(camera.list.VertexAt(10)->y, 2);
  EXPECT_EQ(camera.list.VertexAt(11), nullptr);
  EXPECT_EQ(camera.list.VertexAt(0), nullptr);
}

TEST(FramePolygonList, AddPolygonNeverWritesPastItsRecord) {
  FrameTestCamera camera;
  // Room for two polygons with rows of 5 indices and 4 attribute bytes each.
  ASSERT_TRUE(camera.list.Begin(2, 3, 5, 4));
  const std::uint8_t attributes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_EQ(camera.list.AddPolygon(attributes, RecordType::ColourPerVertex, 5), nullptr)
      << "longer than the record holds";
  EXPECT_EQ(camera.list.PolygonCount(), 0u);
  int* row = camera.list.AddPolygon(attributes, RecordType::ColourPerVertex, 4);
  ASSERT_NE(row, nullptr);
  // The caller gets a row of zeros and fills in only the corners it has, so a short polygon is
  // already terminated.
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(row[i], 0);
  const std::uint8_t* record = camera.list.RecordOf(0);
  // The record starts with the type byte, so the attributes take bytes 1 to 4 and the fourth one
  // is at index 4.
  EXPECT_EQ(record[0], 2);
  EXPECT_EQ(record[4], 4);
  // A short record leaves the rest zero.
  ASSERT_NE(camera.list.AddPolygon(attributes, RecordType::Flat, 1), nullptr);
  const std::uint8_t* second = camera.list.RecordOf(1);
  EXPECT_EQ(second[1], 1);
  EXPECT_EQ(second[2], 0);
  EXPECT_EQ(second[4], 0);
  EXPECT_EQ(camera.list.AddPolygon(attributes, RecordType::Flat, 1), nullptr) << "frame full";
}

TEST(FramePolygonList, BeginFrameRefusesSizesThatDoNotFit) {
  struct Case {
    unsigned polygons, vertices, rowLength;
    int attributeBytes;
  };
  const Case cases[] = {
      {UINT_MAX, 10, UINT_MAX, 4},  // index rows overflow 64 bits after the int size
      {1u << 30, 10, 8, 4},         // index rows above the allocation cap
      {1u << 30, 10, 1, 100},       // records above the cap
      {10, UINT_MAX, 4, 4},         // vertex storage above the cap
      {10, 10, 4, -1},              // negative attribute length
      {10, 10, 4, INT_MAX},         // record size overflows int
  };
  for (const Case& c : cases) {
    FrameTestCamera camera;
    EXPECT_FALSE(camera.list.Begin(c.polygons, c.vertices, c.rowLength, c.attributeBytes))
        << c.polygons << " " << c.vertices << " " << c.rowLength << " " << c.attributeBytes;
    // A refused frame has to be harmless to a caller that goes on and renders it anyway.
    camera.RenderPolygons(SortMode::VisibleMean);
    EXPECT_TRUE(camera.drawn.empty());
  }
}

TEST(FramePolygonList, BeginFrameFailsCleanlyWhenMemoryIsShort) {
  // Fails the first, second, third and fourth allocation in turn, so Begin is stopped at each of
  // these points.
  for (int k = 1; k <= 4; ++k) {
    FrameTestCamera camera;
    {
      AllocationFaultScope fault(k);
      EXPECT_FALSE(camera.list.Begin(3, 6, 4, 1)) << "allocation " << k;
    }
    // The same list is used again once the fault scope has closed, so a half-built frame must not
    // get in the way of the next one.
    EXPECT_TRUE(camera.list.Begin(3, 6, 4, 1)) << "a later frame recovers";
    const std::vector<int> t = Triangle(camera, 5, 5, 5);
    ASSERT_NE(camera.Add(t), nullptr);
    camera.RenderPolygons(SortMode::VisibleMean);
    EXPECT_EQ(camera.drawn.size(), 1u);
  }
}

TEST(FramePolygonList, ZeroTotalsMakeAnEmptyFrame) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(0, 0, 0, 0));
  unsigned first = 0;
  // Asking for no vertices succeeds even without any storage, since null is kept for failure.
  EXPECT_NE(camera.list.ReserveVertices(0, first), nullptr);
  EXPECT_EQ(camera.list.ReserveVertices(1, first), nullptr);
  EXPECT_EQ(camera.list.AddPolygon(nullptr, RecordType::Flat, 0), nullptr);
  camera.RenderPolygons(SortMode::VisibleMean);
  EXPECT_TRUE(camera.drawn.empty());
  camera.list.End();
}

TEST(FramePolygonList, EachFrameStartsWithEmptyRowsAndEndFrameFreesThem) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(2, 6, 4, 1));
  const std::vector<int> t = Triangle(camera, 5, 5, 5);
  // Fills all four places of the row, so that any index left over would be seen below.
  int* row = camera.Add({t[0], t[1], t[2], t[0]});
  ASSERT_NE(row, nullptr);
  // A second frame without EndFrame reuses the buffers: old rows must not show through.
  ASSERT_TRUE(camera.list.Begin(2, 6, 4, 1));
  EXPECT_EQ(camera.list.PolygonCount(), 0u);
  EXPECT_EQ(camera.list.VerticesUsed(), 0u);
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(row[i], 0);
  // After End the capacities are 0, so late calls fail instead of handing out freed storage.
  camera.list.End();
  EXPECT_EQ(camera.list.AddPolygon(nullptr, RecordType::Flat, 0), nullptr);
  unsigned first = 0;
  EXPECT_EQ(camera.list.ReserveVertices(1, first), nullptr);
  EXPECT_EQ(camera.list.VertexCapacity(), 0u);
}

TEST(ProjectReserved, MapsToClipSpaceAndLeavesMaskedVerticesOutside) {
  // The start-up camera: z up, looking along +y.
  Camera3D camera(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 10,
                  10, 10);
  FramePolygonList list;
  ASSERT_TRUE(list.Begin(1, 8, 3, 0));
  unsigned skipped = 0, first = 0;
  // Two vertices are taken first so that the block starts at offset 2; a projection that ignored
  // the offset would touch the wrong ones.
  ASSERT_NE(list.ReserveVertices(2, skipped), nullptr);
  Vertex3D* block = list.ReserveVertices(4, first);
  ASSERT_NE(block, nullptr);
  block[0] = {0, 10, 0};
  block[1] = {0, -5, 0};
  block[2] = {100, 10, 0};
  block[3] = {7, 7, 7};
  const std::uint8_t mask[4] = {1, 1, 1, 0};
  // The eye is at y = -10, so the first point gets z = 20. The second gets z = 5, short of near at
  // 10, and the third has x = 100 against z = 20.
  list.ProjectReserved(camera, first, mask, nullptr);
  EXPECT_FLOAT_EQ(block[0].z, 20);
  EXPECT_FLOAT_EQ(block[0].x, 0);
  EXPECT_FLOAT_EQ(block[3].x, 7) << "masked out: untouched";
  const std::uint8_t* codes = list.OutcodesAt(first);
  ASSERT_NE(codes, nullptr);
  EXPECT_EQ(codes[0], 0);
  EXPECT_EQ(codes[1], kOutNear);
  EXPECT_EQ(codes[2], kOutRight);
  // A masked vertex has no clip position, so it gets the code for outside every plane and a
  // polygon using it cannot pass as inside.
  EXPECT_EQ(codes[3], kOutAll);
  // Offsets 0 to 5 are in use. Offset 6 is refused although the frame has room for 8.
  EXPECT_EQ(list.OutcodesAt(6), nullptr);

  // A placement moves model coordinates before the view.
  Transform3D placement;
  // The placement takes the origin to (0, 10, 0), the same world point as block[0], so the depth
  // is again 20.
  placement.Translate(Vector3D{0, 10, 0});
  unsigned placedFirst = 0;
  Vertex3D* placed = list.ReserveVertices(1, placedFirst);
  ASSERT_NE(placed, nullptr);
  placed[0] = {0, 0, 0};
  // Without a mask the vertices are projected from the offset up to the last one reserved.
  list.ProjectReserved(camera, placedFirst, nullptr, &placement);
  EXPECT_FLOAT_EQ(placed[0].z, 20);
  EXPECT_EQ(*list.OutcodesAt(placedFirst), 0);
}

TEST(ClassifyPolygon, AnswersInsideOutsideOrPartly) {
  FrameTestCamera camera;
  // Twelve of the 16 vertices get placed, so index 13 is within the capacity but still names
  // nothing.
  ASSERT_TRUE(camera.list.Begin(1, 16, 4, 0));
  const int a = camera.Place({{0, 0, 5}, {1, 1, 5}, {-1, 0, 6}});     // inside
  const int b = camera.Place({{10, 0, 5}, {20, 1, 5}, {30, 0, 6}});   // right of the view
  const int c = camera.Place({{0, 0, 5}, {10, 0, 5}, {0, 0, 0.5f}});  // crosses two planes
  const int d = camera.Place({{kNaN, 0, 5}, {0, 0, 5}, {0, 1, 5}});   // non-finite corner
  struct Case {
    std::vector<int> row;
    Coverage expected;
  };
  const Coverage in = Coverage::Inside, out = Coverage::Outside, partly = Coverage::Partial;
  const Case cases[] = {
      {{a, a + 1, a + 2}, in},     {{b, b + 1, b + 2}, out},
      {{c, c + 1, c + 2}, partly}, {{a, a + 1, a + 2, 0}, in},   // a 0 ends the row
      {{a, b, c, 0}, partly},      {{d, d + 1, d + 2}, partly},  // NaN: outside every plane
      {{a, 13, a + 1}, out},                                     // beyond this frame's vertices
      {{a, -2, a + 1}, out},       {{0, a, a + 1}, out},         // empty row
  };
  // A polygon is outside when one plane has all its corners beyond it, and inside when no corner
  // is beyond any plane. Row c has one corner beyond the right plane and one beyond near, but none
  // in common, so it is partial. A bad index makes the whole polygon outside even if its other
  // corners are in view.
  for (const Case& k : cases) {
    EXPECT_EQ(camera.list.ClassifyPolygon(k.row.data(), static_cast<unsigned>(k.row.size())),
              k.expected);
  }
  // The NaN corner counts as beyond all planes, but the other two corners of its triangle share
  // none of them, which is why that triangle was partial above.
  EXPECT_EQ(camera.list.OutcodeOf(d), kOutAll);
}

// Three inside triangles whose keys differ by mode; polygon 0 and 2 tie in the mean modes.
TEST(DepthSorter, EachModeDrawsInItsOrder) {
  struct Case {
    SortMode mode;
    std::vector<unsigned> order;
  };
  const Case cases[] = {
      {SortMode::FarthestVertex, {2, 1, 0}},  // largest z 5, 8, 9
      {SortMode::NearestVertex, {1, 2, 0}},   // smallest z 5, 2, 3, smallest first
      {SortMode::MeanDepth, {1, 0, 2}},       // means 5, 6, 5: the tie keeps polygon order
      {SortMode::VisibleMean, {1, 0, 2}},
      {static_cast<SortMode>(0), {0, 1, 2}},  // no key: order of submission
      {static_cast<SortMode>(9), {0, 1, 2}},
  };
  // NearestVertex puts the smallest key first and the other three modes the largest. The two
  // values that name no mode give equal keys, which leaves the order of submission.
  for (const Case& c : cases) {
    FrameTestCamera camera;
    ASSERT_TRUE(camera.list.Begin(3, 9, 8, 1));
    camera.Add(Triangle(camera, 5, 5, 5));
    camera.Add(Triangle(camera, 2, 8, 8));
    camera.Add(Triangle(camera, 3, 3, 9));
    camera.RenderPolygons(c.mode);
    EXPECT_EQ(camera.DrawOrder(), c.order) << "mode " << static_cast<int>(c.mode);
    for (const testing::DrawnPolygon& d : camera.drawn)
      EXPECT_TRUE(d.inside);
  }
}

TEST(DepthSorter, VisibleMeanKeys) {
  struct Case {
    std::vector<float> z;
    float key;
  };
  const Case cases[] = {
      {{4, 6, 8}, 6},             // wholly beyond the window plane: the mean
      {{0.5f, 3, 3}, 2},          // (1 + 3 + 3 + 1) / 4: one sample at Near per crossing edge
      {{0.5f, 0.25f, 0.75f}, 0},  // wholly in front of the plane
      {{1, 1, 1}, 1},             // on the plane counts as beyond it
  };
  for (const Case& c : cases) {
    FrameTestCamera camera(1);
    ASSERT_TRUE(camera.list.Begin(1, 3, 8, 1));
    const std::vector<int> t = Triangle(camera, c.z[0], c.z[1], c.z[2]);
    // The third argument of 0 turns culling off. That is what lets the triangle wholly before the
    // plane reach the list, where its key can be checked.
    ASSERT_TRUE(camera.sorter.Begin(1, SortMode::VisibleMean, 0, camera.camera.Near()));
    ASSERT_TRUE(camera.sorter.Add(camera.list, 0, t.data(), 3));
    const std::span<const SortEntry> entries = camera.sorter.Sort();
    ASSERT_EQ(entries.size(), 1u);
    // In the second case the two edges at the 0.5 corner cross the plane and add a sample of 1
    // each, beside the two corners at 3. In the third no corner and no crossing counts, and the
    // key is 0 rather than a division by zero.
    EXPECT_FLOAT_EQ(entries[0].key, c.key);
    EXPECT_FALSE(entries[0].inside) << "without culling nothing is marked inside";
  }
}

TEST(DepthSorter, KeysThirtyAndFifty) {
  // Both modes give the same keys here, 30 and 50, so the two orders differ only in the direction
  // of the sort.
  for (const SortMode mode : {SortMode::VisibleMean, SortMode::NearestVertex}) {
    FrameTestCamera camera;
    ASSERT_TRUE(camera.list.Begin(2, 6, 3, 1));
    camera.Add(Triangle(camera, 30, 30, 30));
    camera.Add(Triangle(camera, 50, 50, 50));
    camera.RenderPolygons(mode);
    EXPECT_EQ(camera.DrawOrder(), (mode == SortMode::NearestVertex ? std::vector<unsigned>{0, 1}
                                                                   : std::vector<unsigned>{1, 0}));
  }
}

TEST(DepthSorter, ShortRowIsATriangleInAWideRow) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(2, 3, 8, 1));
  camera.Add(Triangle(camera, 3, 6, 9));  // the rest of its row of 8 stays 0
  camera.Add({});                         // an empty row is never drawn
  ASSERT_TRUE(camera.sorter.Begin(2, SortMode::MeanDepth, 1, camera.camera.Near()));
  const int row[8] = {1, 2, 3, 0, 0, 0, 0, 0};
  // Passes the full row length of 8; Add must stop at the first 0. Dividing 3 + 6 + 9 by eight
  // would give 2.25.
  ASSERT_TRUE(camera.sorter.Add(camera.list, 0, row, 8));
  const std::span<const SortEntry> entries = camera.sorter.Sort();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_FLOAT_EQ(entries[0].key, 6) << "mean of three corners, not of eight";
  // Polygon 1 has a row of zeros only and must be left out, not drawn with a key of 0.
  camera.RenderPolygons(SortMode::MeanDepth);
  EXPECT_EQ(camera.DrawOrder(), std::vector<unsigned>{0});
}

TEST(DepthSorter, EqualKeysKeepPolygonOrderInEveryMode) {
  for (const SortMode mode : {SortMode::FarthestVertex, SortMode::NearestVertex,
                              SortMode::MeanDepth, SortMode::VisibleMean}) {
    FrameTestCamera camera;
    ASSERT_TRUE(camera.list.Begin(40, 120, 3, 1));
    // Two depths interleaved: within each depth the submission order must survive.
    for (unsigned i = 0; i < 40; ++i) {
      const float z = i % 2 ? 7.f : 4.f;
      camera.Add(Triangle(camera, z, z, z));
    }
    // Even polygons have depth 4 and odd ones 7, so the even group comes first only when the
    // nearest is drawn first.
    const unsigned firstParity = mode == SortMode::NearestVertex ? 0 : 1;
    std::vector<unsigned> expected;
    for (const unsigned parity : {firstParity, 1 - firstParity}) {
      for (unsigned i = 0; i < 40; ++i)
        if (i % 2 == parity) expected.push_back(i);
    }
    camera.RenderPolygons(mode);
    EXPECT_EQ(camera.DrawOrder(), expected) << "mode " << static_cast<int>(mode);
  }
}

TEST(DepthSorter, NaNDepthsGetAFixedKeyAndTheOrderStaysTotal) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(64, 192, 3, 1));
  for (unsigned i = 0; i < 64; ++i) {
    // Each third polygon, starting with 1, gets a NaN corner; the others get depths from 2 to 12
    // with many repeats.
    const float z = i % 3 == 1 ? kNaN : static_cast<float>(2 + (i * 7) % 11);
    // The NaN corner is outside every plane, the others inside: the polygon is kept, partly in.
    camera.Add(Triangle(camera, z, 3, 4));
  }
  ASSERT_TRUE(camera.sorter.Begin(64, SortMode::MeanDepth, 1, camera.camera.Near()));
  for (unsigned i = 0; i < 64; ++i) {
    // Vertices were placed three at a time in polygon order, so polygon i owns indices 3i + 1 to
    // 3i + 3.
    const int first = static_cast<int>(3 * i) + 1;
    const int row[3] = {first, first + 1, first + 2};
    ASSERT_TRUE(camera.sorter.Add(camera.list, static_cast<int>(i), row, 3));
  }
  const std::span<const SortEntry> entries = camera.sorter.Sort();
  ASSERT_EQ(entries.size(), 64u);
  for (unsigned i = 0; i < entries.size(); ++i) {
    EXPECT_FALSE(std::isnan(entries[i].key));
    if (entries[i].polygon % 3 == 1) {
      // The mean of a NaN and two numbers is NaN, and the sorter replaces it by 0. The other means
      // are positive, so these polygons come last.
      EXPECT_EQ(entries[i].key, 0);
      EXPECT_FALSE(entries[i].inside);
    }
    if (i > 0) {
      // Neighbours must be in strict order: larger key first, then lower polygon number. A NaN key
      // would fail both comparisons, and a comparison sort given such keys has no defined result.
      EXPECT_TRUE(
          entries[i - 1].key > entries[i].key ||
          (entries[i - 1].key == entries[i].key && entries[i - 1].polygon < entries[i].polygon));
    }
  }
}

// Short lists and long ones are sorted differently; both must give the order of a stable sort,
// whatever the keys (negative, signed zeros, infinities, NaN).
TEST(DepthSorter, MatchesAStableSortForAnyKeys) {
  const float inf = std::numeric_limits<float>::infinity();
  // Covers sizes on both sides of the switch to the radix sort, including the last length below it
  // and the first at it.
  for (const unsigned n : {10u, kRadixSortFrom - 1, kRadixSortFrom, 300u}) {
    std::vector<float> keys;
    std::uint32_t seed = n;
    for (unsigned i = 0; i < n; ++i) {
      seed = seed * 1664525u + 1013904223u;
      const float special[] = {0.0f, -0.0f, inf, -inf, kNaN, 1e-30f, -1e-30f, 3.0f};
      // About one key in five is a special value; the others are whole numbers from -100 to 99.
      // With 300 entries there are fewer distinct keys than polygons, so ties are certain and
      // stability is tested.
      keys.push_back(seed % 5 == 0 ? special[(seed >> 8) % 8]
                                   : static_cast<float>(static_cast<int>(seed >> 16) % 200) - 100);
    }
    for (const SortMode mode : {SortMode::FarthestVertex, SortMode::NearestVertex}) {
      FrameTestCamera camera;
      ASSERT_TRUE(camera.list.Begin(n, 3 * n, 3, 1));
      // Culling is off, since otherwise the triangles with negative or NaN depths would be dropped
      // before the sort.
      ASSERT_TRUE(camera.sorter.Begin(n, mode, 0, camera.camera.Near()));
      for (unsigned i = 0; i < n; ++i) {
        // With three equal depths, the largest and the smallest vertex depth are both the key
        // itself, without the rounding a mean could add.
        const std::vector<int> t = Triangle(camera, keys[i], keys[i], keys[i]);
        ASSERT_TRUE(camera.sorter.Add(camera.list, static_cast<int>(i), t.data(), 3));
      }
      std::vector<unsigned> expected(n);
      for (unsigned i = 0; i < n; ++i)
        expected[i] = i;
      // Repeats the sorter's rule that NaN becomes 0. It also ties with -0.0, which compares equal
      // to 0.0 here although the bits differ; a radix sort on raw bits would separate them.
      auto key = [&keys](unsigned i) { return std::isnan(keys[i]) ? 0.0f : keys[i]; };
      std::stable_sort(expected.begin(), expected.end(), [&](unsigned a, unsigned b) {
        return mode == SortMode::NearestVertex ? key(a) < key(b) : key(a) > key(b);
      });
      const std::span<const SortEntry> entries = camera.sorter.Sort();
      ASSERT_EQ(entries.size(), n);
      std::vector<unsigned> got;
      for (const SortEntry& entry : entries)
        got.push_back(static_cast<unsigned>(entry.polygon));
      EXPECT_EQ(got, expected) << n << " entries, mode " << static_cast<int>(mode);
    }
  }
}

TEST(DepthSorter, CullsOutsideAndUnknownPolygonsAndMarksInside) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(4, 12, 3, 1));
  camera.Add(Triangle(camera, 4, 4, 4));
  const int right = camera.Place({{10, 0, 5}, {20, 1, 5}, {30, 0, 6}});
  camera.Add({right, right + 1, right + 2});
  const int partly = camera.Place({{0, 0, 5}, {10, 0, 5}, {0, 1, 5}});
  camera.Add({partly, partly + 1, partly + 2});
  // Index 400 is past the nine vertices placed, so the polygon classifies as outside and is culled
  // like the one to the right of the view.
  camera.Add({1, 2, 400});  // names a vertex the frame does not have
  camera.RenderPolygons(SortMode::VisibleMean);
  ASSERT_EQ(camera.drawn.size(), 2u);
  EXPECT_EQ(camera.drawn[0], (testing::DrawnPolygon{2, false, 1}));  // key 5, submitted later
  EXPECT_EQ(camera.drawn[1], (testing::DrawnPolygon{0, true, 1}));
}

TEST(DepthSorter, FullListAndFailedSortDrawNothingMore) {
  FrameTestCamera camera;
  ASSERT_TRUE(camera.list.Begin(3, 9, 3, 1));
  const std::vector<int> t = Triangle(camera, 5, 5, 5);
  camera.Add(t);
  // Room for one entry only, fewer than the list's three polygons, so that the second Add is the
  // one to fail.
  ASSERT_TRUE(camera.sorter.Begin(1, SortMode::VisibleMean, 0, camera.camera.Near()));
  EXPECT_TRUE(camera.sorter.Add(camera.list, 0, t.data(), 3));
  EXPECT_FALSE(camera.sorter.Add(camera.list, 0, t.data(), 3)) << "list full";

  FrameTestCamera starved;
  ASSERT_TRUE(starved.list.Begin(3, 9, 3, 1));
  starved.Add(Triangle(starved, 5, 5, 5));
  {
    // The polygon was added before the scope opened, so the allocation that fails belongs to
    // rendering and not to the list.
    AllocationFaultScope fault(1);
    starved.RenderPolygons(SortMode::VisibleMean);
  }
  EXPECT_TRUE(starved.drawn.empty());
  // After the failure the sorter must not return entries that were never set up.
  EXPECT_TRUE(starved.sorter.Sort().empty());
}

}  // namespace
}  // namespace gyrovue
