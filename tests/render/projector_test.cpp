/*
 * GoogleTest cases for how a projector maps, clips, sorts and draws polygons held in its frame
 * storage. A test opens a frame with BeginFrame, places vertices through TestProjector, and then
 * either calls ClipToScreen directly or submits records and lets RenderPolygons paint them into a
 * small in-memory frame. FakeItem stands in for the owner of a texture: it supplies texture
 * coordinates and counts holds and releases, so the drawing tests can check the hold, draw,
 * release, mark order as well as pixels. DrawFixture ties item, frame and projector together.
 * Vertices and records live in storage that BeginFrame sizes, so placing or submitting has to come
 * after it.
 */
#include "render/projector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "display/pixel_format.h"
#include "foundation/allocation.h"
#include "memory_frame.h"
#include "render/band_workers.h"
#include "render/textured_item.h"

namespace gyrovue {

using render::AttributeKind;
using render::HeaderFlag;
using render::HeaderFlags;
using render::HeldTexture;
using render::IntensityShading;
using render::IntensityVertexRecord;
using render::kTexturedItemHeaderBytes;
using render::Projector;
using render::RecordType;
using render::RgbShading;
using render::RgbVertexRecord;
using render::ScreenPolygon;
using render::SortMode;
using render::TexturedAttributeBytes;
using render::TexturedItem;
using render::TexturedItemHeader;
using render::TextureView;
using render::WriteTexturedItemHeader;

namespace {

using render::ScreenPoint;
using render::testing::MemoryFrame;

// Also the "not checked" marker in the expected-colour tables below, so a drawn colour that packs
// to 0 could not be told from an untouched pixel.
constexpr std::uint16_t kBackground = 0;

// A projector whose vertices are placed straight in clip space, as ProjectReserved leaves them.
// It adds only helpers over the public frame interface.
class TestProjector : public Projector {
 public:
  // The view axes are the unit axes, the origin is zero and the near distance is 1, so clip space
  // needs no rotation here and a corner is inside horizontally while |x| <= z: at z = 10, x = 10
  // lands on 240 + 239 = 479.
  TestProjector(int scaleX = 239, int scaleY = 179, int centreX = 240, int centreY = 180)
      : Projector(Vector3D{1, 0, 0}, Vector3D{0, 1, 0}, Vector3D{0, 0, 1}, Vertex3D{0, 0, 0}, 1,
                  scaleX, scaleY, centreX, centreY) {}

  // Returns the index polygon rows use for the first vertex, which is one more than its storage
  // position; 0 therefore remains free to report that no room was left. The vertices are
  // consecutive, so Row(first, n) names them.
  int Place(const std::vector<Vertex3D>& clipSpace) {
    unsigned first = 0;
    Vertex3D* block = Polygons().ReserveVertices(static_cast<unsigned>(clipSpace.size()), first);
    if (block == nullptr) return 0;
    std::uint8_t* codes = Polygons().OutcodesAt(first);
    for (std::size_t i = 0; i < clipSpace.size(); ++i) {
      block[i] = clipSpace[i];
      // A corner with outcode 0 is turned into pixels at once. One with any bit set stays in clip
      // space, because the clipper needs its unprojected coordinates to cut the edges that lead to
      // it.
      if (ComputeOutcode(block[i], codes[i]) == 0) Project(block[i]);
    }
    return static_cast<int>(first) + 1;
  }

  // Vertices already in screen coordinates, marked inside.
  int PlaceScreen(const std::vector<Vertex3D>& screen) {
    // No projection or outcode test happens on this path, so values that projection would not
    // normally give, such as NaN or 3e30, reach ClipToScreen unchanged.
    unsigned first = 0;
    Vertex3D* block = Polygons().ReserveVertices(static_cast<unsigned>(screen.size()), first);
    if (block == nullptr) return 0;
    std::uint8_t* codes = Polygons().OutcodesAt(first);
    for (std::size_t i = 0; i < screen.size(); ++i) {
      block[i] = screen[i];
      codes[i] = 0;
    }
    return static_cast<int>(first) + 1;
  }
};

std::vector<int> Row(int first, int n) {
  std::vector<int> row;
  for (int i = 0; i < n; ++i)
    row.push_back(first + i);
  return row;
}

TEST(Projector, MapsClipSpaceToPixelsAndBack) {
  TestProjector projector;
  struct Case {
    Vertex3D clip;
    float x, y;
  };
  // Screen x is centre + scale * x / z, while y is subtracted because rows grow downwards. For {1,
  // -2, 4} that gives 240 + 59.75 = 299.75 and 180 + 89.5 = 269.5.
  const Case cases[] = {
      {{10, 10, 10}, 479, 1},
      {{-10, -10, 10}, 1, 359},
      {{0, 0, 5}, 240, 180},
      {{1, -2, 4}, 240 + 239 / 4.f, 180 + 2 * 179 / 4.f},
  };
  for (const Case& c : cases) {
    Vertex3D p = c.clip;
    projector.Project(p);
    EXPECT_FLOAT_EQ(p.x, c.x);
    EXPECT_FLOAT_EQ(p.y, c.y);
    // Depth has to survive projection exactly: Unproject multiplies by it again to recover x and
    // y.
    EXPECT_EQ(p.z, c.clip.z);
    projector.Unproject(p);
    EXPECT_NEAR(p.x, c.clip.x, 1e-5);
    EXPECT_NEAR(p.y, c.clip.y, 1e-5);
  }
}

TEST(Projector, ViewWindowAndViewScale) {
  TestProjector projector;
  EXPECT_FLOAT_EQ(projector.HalfWidth(), 239 / 2.5f);
  EXPECT_FLOAT_EQ(projector.HalfHeight(), 179 / 1.8f);

  // Start-up camera, 90 degrees of horizontal view: kx = ScaleX / (tan(45) Near).
  Projector start(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 10,
                  239, 179, 240, 180);
  // tan(45) is 1, so k is about 239 / 10 = 23.9. Multiplied back by the near distance of 10 it
  // gives the 239-pixel focal length that the expectations below rely on.
  const float k = 239.f / (std::tan(45 * 3.1415926f / 180) * 10);
  start.SetViewScale(k, k);
  // View depth d = 20 in front of the eye, 19 to the right: 19/20 of the way to the right edge.
  Vertex3D p{19, 10, 0};
  // Starts with all bits set, so the 0 expected below proves that ProjectPoint wrote the code.
  std::uint8_t code = 0xFF;
  start.ProjectPoint(p, &code);
  EXPECT_EQ(code, 0);
  // The axes make world y the depth direction, and the eye sits the near distance behind the
  // origin: y = 10 gives depth 10 + 10 = 20, and x lands at 240 + 227.05 = 467.05.
  EXPECT_NEAR(p.x, 240 + 239 * 19 / 20.f, 1e-3);
  EXPECT_NEAR(p.y, 180, 1e-3);
  // Square pixels: the same focal length upwards.
  Vertex3D q{0, 10, 5};
  // The outcode pointer is optional. With z = 5 upwards the expected row is 180 - 239 * 5 / 20 =
  // 120.25.
  start.ProjectPoint(q, nullptr);
  EXPECT_NEAR(q.y, 180 - k * 10 * 5 / 20, 1e-3);
}

TEST(ClipToScreen, TruncatesTowardZeroAndClosesThePolygon) {
  TestProjector projector;
  ASSERT_TRUE(projector.BeginFrame(1, 16, 4, 0));
  const int first = projector.PlaceScreen(
      {{100.9f, 10.2f, 5}, {-0.5f, 20.99f, 5}, {3e30f, -3e30f, 5}, {50, 60, 5}});
  const std::vector<int> row = Row(first, 4);
  ScreenPolygon polygon;
  ASSERT_EQ(projector.ClipToScreen(row.data(), 4, true, {}, polygon), 4u);
  const ScreenPoint* p = polygon.points;
  EXPECT_EQ(p[0], (ScreenPoint{100, 10}));
  // -0.5 becomes 0, where rounding down would give -1, and 20.99 becomes 20, where rounding to
  // nearest would give 21.
  EXPECT_EQ(p[1], (ScreenPoint{0, 20}));
  // A plain conversion of 3e30 to int is undefined in C++, so values beyond the int range have to
  // saturate at its limits.
  EXPECT_EQ(p[2], (ScreenPoint{std::numeric_limits<int>::max(), std::numeric_limits<int>::min()}));
  EXPECT_EQ(p[3], (ScreenPoint{50, 60}));
  // The point array holds one entry more than the returned count, a copy of the first point, so an
  // edge walk can read point i + 1 without wrapping.
  EXPECT_EQ(p[4], p[0]);
}

TEST(ClipToScreen, DropsWhatCannotBeDrawn) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  TestProjector projector;
  ASSERT_TRUE(projector.BeginFrame(1, 32, 4, 0));
  const int inside = projector.Place({{0, 0, 5}, {1, 0, 5}, {0, 1, 5}});
  // At depth 5 the right limit is x = 5. The three corners have x of 10, 11 and 10, so they share
  // one outside plane and no edge can enter the view.
  const int outside = projector.Place({{10, 0, 5}, {11, 0, 5}, {10, 1, 5}});
  const int screenNaN = projector.PlaceScreen({{nan, 1, 5}, {2, 2, 5}, {3, 1, 5}});
  struct Case {
    std::vector<int> row;
    bool inside;
  };
  const Case cases[] = {
      {Row(outside, 3), false},           // wholly outside one plane
      {{inside, inside + 1, 40}, false},  // an index past the frame's vertices
      {{inside, inside + 1, 40}, true},   // even when flagged inside
      {{inside, -1, inside + 1}, true},
      {Row(screenNaN, 3), true},  // a non-finite corner
      {{}, true},
  };
  for (const Case& c : cases) {
    // A deliberately non-null marker that is never dereferenced. It shows that a dropped polygon
    // resets the caller's pointer to null instead of leaving the old value there.
    const Vertex3D* clipped = reinterpret_cast<Vertex3D*>(1);
    ScreenPolygon polygon;
    EXPECT_EQ(projector.ClipToScreen(c.row.data(), static_cast<unsigned>(c.row.size()), c.inside,
                                     {}, polygon, &clipped),
              0u);
    EXPECT_EQ(clipped, nullptr);
  }
  // Room for the points comes through the allocation seam.
  const std::vector<int> row = Row(inside, 3);
  ScreenPolygon polygon;
  {
    // The row is drawable, so a result of 0 can come only from the refused allocation. The same
    // call after the scope gives 3, which shows that the failure leaves the projector usable.
    AllocationFaultScope fault(1);
    EXPECT_EQ(projector.ClipToScreen(row.data(), 3, true, {}, polygon), 0u);
  }
  EXPECT_EQ(projector.ClipToScreen(row.data(), 3, true, {}, polygon), 3u);
}

TEST(ClipToScreen, ClipsAPartlyVisiblePolygonAndRedirectsItsAttributes) {
  TestProjector projector;
  ASSERT_TRUE(projector.BeginFrame(1, 8, 3, 0));
  // The third corner has z = 0.5, in front of the near plane at z = 1, so both edges that meet
  // there are cut.
  const int first = projector.Place({{0, 0, 4}, {1, 0, 4}, {0, 0, 0.5f}});
  const std::vector<int> row = Row(first, 3);
  const std::uint8_t colours[9] = {0, 0, 0, 0, 0, 0, 70, 140, 210};
  const Vertex3D* clipped = nullptr;
  ScreenPolygon polygon;
  // The output is the cut on edge 2-0, corner 0, corner 1, then the cut on edge 1-2, hence four
  // points from three. On edge 2-0 the cut lies (1 - 0.5) / (4 - 0.5) = 1/7 of the way from corner
  // 2, leaving 6/7 of its colour.
  ASSERT_EQ(projector.ClipToScreen(row.data(), 3, false, {colours, 3, AttributeKind::Colour},
                                   polygon, &clipped),
            4u);
  ASSERT_NE(clipped, nullptr);
  const std::uint8_t* attributes = polygon.attributes;
  ASSERT_NE(attributes, nullptr);
  // Interpolated colours need storage of their own: the input has three entries, the clipped
  // polygon four, and the caller's array must stay as it was.
  EXPECT_NE(attributes, colours);
  EXPECT_EQ(attributes[0], 60);  // 6/7 of the outside corner's 70
  const ScreenPoint* p = polygon.points;
  // The new corner at z = Near: x = 0, so the view centre.
  EXPECT_EQ(p[0], (ScreenPoint{240, 180}));
  EXPECT_EQ(p[1], (ScreenPoint{240, 180}));
  EXPECT_EQ(p[2], (ScreenPoint{240 + static_cast<int>(239 / 4.f), 180}));
  EXPECT_EQ(p[4], p[0]);
  EXPECT_FLOAT_EQ(clipped[0].z, 1);
}

// --- Drawing records ------------------------------------------------------------------------

constexpr int kTextureSide = 4;

// Answers texture coordinates covering the texture for each corner, and holds a green texture
// (unless told to refuse), counting holds, releases and drawn marks.
class FakeItem : public render::TexturedItem {
 public:
  FakeItem() : texels(std::size_t{kTextureSide} * kTextureSide, display::PackColor(0, 255, 0)) {}

  bool GetTexturedVerticesRGB(int count, const render::TexturedItemHeader& header,
                              const std::uint8_t* perVertex, const std::uint8_t** merged) override {
    ++rgbCalls;
    return Answer(count, header, perVertex, merged, sizeof(RgbVertexRecord));
  }
  bool GetTexturedVerticesIntensity(int count, const render::TexturedItemHeader& header,
                                    const std::uint8_t* perVertex,
                                    const std::uint8_t** merged) override {
    ++intensityCalls;
    return Answer(count, header, perVertex, merged, sizeof(IntensityVertexRecord));
  }
  HeldTexture HoldTexture(const render::TexturedItemHeader& header) override {
    // Counted before a refusal is decided, so a refused request shows up as one hold with no
    // release.
    ++holds;
    EXPECT_EQ(header.texture, 1u);
    // Equal counts on the other item mean that it holds nothing now, which is what drawing on one
    // thread has to guarantee before it asks for a different texture.
    if (other != nullptr && oneAtATime) {
      EXPECT_EQ(other->releases, other->holds) << "two textures held at once";
    }
    if (refuseHold) return {};
    // The token is an arbitrary value that must come back unchanged in MarkTextureDrawn and
    // ReleaseTexture.
    return HeldTexture{TextureView{texels.data(), kTextureSide, kTextureSide}, 77};
  }
  void MarkTextureDrawn(std::uint32_t token) override {
    EXPECT_EQ(token, 77u);
    // Mind what this accepts: at the time of marking, holds is exactly one ahead of releases, so
    // the mark has to arrive before the matching release.
    EXPECT_EQ(releases, holds - 1) << "marked while still held";
    drawn = true;
  }
  void ReleaseTexture(std::uint32_t token) override {
    EXPECT_EQ(token, 77u);
    ++releases;
  }

  // Shared by both record sizes. The arguments are noted before a refusal, so tests can inspect
  // them either way. The answer points into the records member and is valid until the next call
  // refills it.
  bool Answer(int count, const render::TexturedItemHeader& header, const std::uint8_t* perVertex,
              const std::uint8_t** merged, std::size_t recordBytes) {
    lastCount = count;
    lastPolygon = header.polygon;
    lastPerVertex = perVertex;
    if (refuse) return false;
    records.assign(static_cast<std::size_t>(count) * recordBytes, 0);
    for (int i = 0; i < count; ++i) {
      // For four corners this gives (0,0), (3,0), (3,3), (0,3), the corner texels of the 4 x 4
      // texture in order round the square.
      const std::int32_t uv[5] = {(i % 3) ? 3 : 0, i >= 2 ? 3 : 0, 256, 256, 256};
      // A 24-byte record takes u, v and three shading values, 20 bytes; the smaller one takes u, v
      // and one value, 12 bytes. The remaining bytes keep the zeros from assign.
      std::memcpy(&records[i * recordBytes], uv, recordBytes == 24 ? 20 : 12);
    }
    *merged = records.data();
    return true;
  }

  std::vector<std::uint16_t> texels;
  std::vector<std::uint8_t> records;
  int rgbCalls = 0, intensityCalls = 0, lastCount = 0, lastPolygon = 0;
  int holds = 0, releases = 0;
  bool drawn = false;
  const std::uint8_t* lastPerVertex = nullptr;
  bool refuse = false, refuseHold = false;
  // Another item whose texture must not be held while this one's is asked for.
  const FakeItem* other = nullptr;
  bool oneAtATime = false;
};

struct DrawFixture {
  // The projector is given the target of a frame that the fixture owns, and headers carry the
  // address of item, so the fixture must stay in place while it is in use.
  DrawFixture() : frame(32, 24), projector(15, 11, 16, 12) {
    projector.SetFrameTarget(frame.Target());
  }

  // A square of the given half size around the view centre at depth 5, wholly inside.
  std::vector<int> Square(float half = 2.5f, float z = 5) {
    // Half width in pixels is 15 * half / z and half height 11 * half / z. Each call uses four
    // vertices of the frame's allowance, so BeginFrame must reserve enough for every Square a test
    // makes.
    const int first =
        projector.Place({{-half, -half, z}, {half, -half, z}, {half, half, z}, {-half, half, z}});
    return Row(first, 4);
  }

  std::vector<std::uint8_t> Textured(HeaderFlags flags = {}, int polygon = 7) {
    render::TexturedItemHeader header;
    header.object = &item;
    header.polygon = polygon;
    header.texture = 1;
    header.flags = flags;
    // Sized for the header plus shading for four corners. The shading area is left zero, and tests
    // of shaded types fill it in.
    std::vector<std::uint8_t> bytes(TexturedAttributeBytes(true, 4), 0);
    render::WriteTexturedItemHeader(header, bytes.data());
    return bytes;
  }

  bool Submit(RecordType type, const std::vector<std::uint8_t>& attributes,
              const std::vector<int>& row) {
    // Callers pass temporaries, so the attribute bytes may not be needed after this call returns.
    // Null means the record was not accepted, for example because its attributes exceed the size
    // given to BeginFrame.
    int* r = projector.Polygons().AddPolygon(attributes.data(), type,
                                             static_cast<unsigned>(attributes.size()));
    if (r == nullptr) return false;
    // The copy has no length check: a row must not be longer than the corner count given to
    // BeginFrame.
    std::copy(row.begin(), row.end(), r);
    return true;
  }

  FakeItem item;
  MemoryFrame frame;
  TestProjector projector;
};

bool IsTextured(RecordType type) {
  return type == RecordType::IntensityShaded || type == RecordType::RgbShaded ||
         type == RecordType::IntensityUnshaded || type == RecordType::RgbUnshaded;
}

TEST(DrawPolygon, FillsEachRecordType) {
  const std::uint16_t red = display::PackColor(255, 0, 0);
  const std::uint16_t green = display::PackColor(0, 255, 0);
  const std::uint16_t white = display::PackColor(255, 255, 255);
  struct Case {
    RecordType type;
    std::uint16_t centre;  // pixel at the view centre, 0: anything but the background
    std::uint16_t corner;  // pixel on the outline
    int rgbCalls, intensityCalls;
  };
  const Case cases[] = {
      {RecordType::Flat, red, red, 0, 0},
      {RecordType::ColourPerVertex, 0, 0, 0, 0},
      {RecordType::IntensityShaded, green, green, 0, 1},
      {RecordType::RgbShaded, green, green, 1, 0},
      {RecordType::IntensityUnshaded, green, green, 0, 1},
      {RecordType::RgbUnshaded, green, green, 1, 0},
      {RecordType::Outline, kBackground, white, 0, 0},
  };
  for (const Case& c : cases) {
    DrawFixture f;
    // Room for one polygon of four corners, with attributes as long as the largest record tried
    // here; shorter ones fit in the same space.
    ASSERT_TRUE(f.projector.BeginFrame(1, 4, 4, static_cast<int>(TexturedAttributeBytes(true, 4))));
    std::vector<std::uint8_t> attributes;
    if (c.type == RecordType::Flat) attributes = {255, 0, 0};
    if (c.type == RecordType::ColourPerVertex)
      attributes = {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9};
    if (IsTextured(c.type)) {
      attributes = f.Textured();
      // Shading data for the shaded types: unchanged texels.
      for (int i = 0; i < 4; ++i) {
        if (c.type == RecordType::RgbShaded) {
          const RgbShading s;
          std::memcpy(&attributes[kTexturedItemHeaderBytes + 16 * i], &s, sizeof s);
        } else if (c.type == RecordType::IntensityShaded) {
          const IntensityShading s;
          std::memcpy(&attributes[kTexturedItemHeaderBytes + 8 * i], &s, sizeof s);
        }
      }
    }
    ASSERT_TRUE(f.Submit(c.type, attributes, f.Square()));
    f.projector.RenderPolygons(SortMode::VisibleMean);
    SCOPED_TRACE(static_cast<int>(c.type));
    // The square spans 15 * 2.5 / 5 = 7.5 pixels each way from (16, 12).
    if (c.centre != 0 || c.type == RecordType::Outline) {
      EXPECT_EQ(f.frame.At(16, 12), c.centre);
    } else {
      EXPECT_NE(f.frame.At(16, 12), kBackground);
    }
    if (c.corner != 0) {
      // The upper left corner projects to (16 - 7.5, 12 - 5.5) = (8.5, 6.5), which truncates to
      // (8, 6), so this pixel lies on the outline and also belongs to the filled shapes.
      EXPECT_EQ(f.frame.At(8, 6), c.corner);
    }
    EXPECT_EQ(f.frame.At(2, 12), kBackground);
    EXPECT_TRUE(f.frame.GuardIntact());
    EXPECT_EQ(f.item.rgbCalls, c.rgbCalls);
    EXPECT_EQ(f.item.intensityCalls, c.intensityCalls);
    const bool textured = c.rgbCalls + c.intensityCalls > 0;
    EXPECT_EQ(f.item.drawn, textured);
    EXPECT_EQ(f.item.holds, textured ? 1 : 0);
    EXPECT_EQ(f.item.releases, f.item.holds);
    if (textured) {
      EXPECT_EQ(f.item.lastCount, 4);
      EXPECT_EQ(f.item.lastPolygon, 7);
      EXPECT_NE(f.item.lastPerVertex, nullptr);
    }
    f.projector.EndFrame();
  }
}

TEST(DrawPolygon, SkipsTexturedPolygonsThatCannotBeDrawn) {
  enum Fault { kRefused, kNotHeld, kNoObject, kShortRecord, kNoFrame, kWideFrame };
  struct Case {
    Fault fault;
    int holds;  // HoldTexture calls expected; each successful one is released
  };
  // The expected holds fix the order of the steps: a texture is requested only after the frame,
  // the record and the item's vertices have proved usable. Only kNotHeld gets that far, and its
  // empty answer must not be released.
  const Case cases[] = {{kRefused, 0},     {kNotHeld, 1}, {kNoObject, 0},
                        {kShortRecord, 0}, {kNoFrame, 0}, {kWideFrame, 0}};
  for (const Case& c : cases) {
    DrawFixture f;
    SCOPED_TRACE(static_cast<int>(c.fault));
    // A shaded record whose attribute bytes only hold the header lacks its per-vertex data.
    const int attributeBytes = c.fault == kShortRecord
                                   ? static_cast<int>(kTexturedItemHeaderBytes)
                                   : static_cast<int>(TexturedAttributeBytes(true, 4));
    ASSERT_TRUE(f.projector.BeginFrame(1, 4, 4, attributeBytes));
    std::vector<std::uint8_t> attributes = f.Textured();
    attributes.resize(static_cast<std::size_t>(attributeBytes));
    // The object pointer occupies the first bytes of the header, so clearing them yields a record
    // without an item.
    if (c.fault == kNoObject) std::memset(attributes.data(), 0, sizeof(void*));
    f.item.refuse = c.fault == kRefused;
    f.item.refuseHold = c.fault == kNotHeld;
    display::FrameTarget target = f.frame.Target();
    if (c.fault == kNoFrame) target.address = nullptr;
    if (c.fault == kWideFrame) target.bytesPerPixel = 4;
    f.projector.SetFrameTarget(target);
    // The short case needs a shaded type, because an unshaded record with nothing but a header can
    // be drawn, as the next test shows.
    ASSERT_TRUE(f.Submit(c.fault == kShortRecord ? RecordType::RgbShaded : RecordType::RgbUnshaded,
                         attributes, f.Square()));
    f.projector.RenderPolygons(SortMode::VisibleMean);
    EXPECT_EQ(f.frame.CountNot(kBackground), 0);
    EXPECT_FALSE(f.item.drawn);
    EXPECT_EQ(f.item.holds, c.holds);
    EXPECT_EQ(f.item.releases, 0);
  }
}

TEST(DrawPolygon, UnshadedRecordWithoutRoomForShadingGetsNoPerVertexArea) {
  DrawFixture f;
  ASSERT_TRUE(f.projector.BeginFrame(1, 4, 4, static_cast<int>(kTexturedItemHeaderBytes)));
  const std::vector<int> square = f.Square();
  // The frame has room for a single polygon, so the Submit that succeeds below also proves that a
  // refused record does not use up the slot.
  EXPECT_FALSE(f.Submit(RecordType::RgbUnshaded, f.Textured(), square)) << "longer than the record";
  std::vector<std::uint8_t> header = f.Textured();
  header.resize(kTexturedItemHeaderBytes);
  ASSERT_TRUE(f.Submit(RecordType::RgbUnshaded, header, square));
  f.projector.RenderPolygons(SortMode::VisibleMean);
  EXPECT_EQ(f.item.rgbCalls, 1);
  EXPECT_EQ(f.item.lastPerVertex, nullptr);
  EXPECT_TRUE(f.item.drawn);
}

TEST(DrawPolygon, ClipsAPolygonReachingOutOfTheView) {
  DrawFixture f;
  ASSERT_TRUE(f.projector.BeginFrame(2, 8, 4, static_cast<int>(TexturedAttributeBytes(true, 4))));
  // Twice as wide as the view and partly in front of the window plane.
  const int first = f.projector.Place({{-20, -3, 5}, {20, -3, 5}, {20, 3, 0.5f}, {-20, 3, 5}});
  ASSERT_TRUE(
      f.Submit(RecordType::RgbUnshaded, f.Textured(HeaderFlag::Transparent), Row(first, 4)));
  // Shares three vertices with the textured polygon, so clipping one record must leave the stored
  // vertices fit for the other.
  ASSERT_TRUE(f.Submit(RecordType::Flat, {255, 255, 255}, {first, first + 1, first + 2}));
  f.projector.RenderPolygons(SortMode::VisibleMean);
  EXPECT_GT(f.frame.CountNot(kBackground), 0);
  EXPECT_TRUE(f.frame.GuardIntact());
  EXPECT_TRUE(f.item.drawn);
  EXPECT_EQ(f.item.releases, f.item.holds);
}

// A texture serves every polygon of its item and texture id that comes after it: drawn in bands
// it is held once a frame; on one thread it is kept only while the polygons drawn one after another
// use it, never while another texture is asked for. Every hold is released by the frame's end.
TEST(DrawPolygon, ATextureIsHeldOnceForThePolygonsThatShareIt) {
  struct Case {
    int threads;
    int holdsA, holdsB;
  };
  // In paint order A, A, B, A, one thread holds A for the first two, lets it go for B and holds it
  // again for the last: two holds of A and one of B. With three threads each texture is held once.
  const Case cases[] = {{1, 2, 1}, {3, 1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.threads);
    DrawFixture f;
    FakeItem b;
    f.item.other = &b;
    b.other = &f.item;
    f.item.oneAtATime = b.oneAtATime = c.threads == 1;
    render::BandWorkers bands(c.threads);
    ASSERT_TRUE(
        f.projector.BeginFrame(4, 16, 4, static_cast<int>(TexturedAttributeBytes(true, 4))));
    // Built as a record of A and then rewritten with only the object changed. Both keep texture id
    // 1, so textures must be told apart by item as well as by id.
    std::vector<std::uint8_t> ofB = f.Textured();
    render::TexturedItemHeader header = render::ReadTexturedItemHeader(ofB.data());
    header.object = &b;
    render::WriteTexturedItemHeader(header, ofB.data());
    // Painted farthest first: A, A, B, A.
    ASSERT_TRUE(f.Submit(RecordType::RgbUnshaded, f.Textured(), f.Square(1, 6)));
    ASSERT_TRUE(f.Submit(RecordType::RgbUnshaded, ofB, f.Square(1.5f, 7)));
    ASSERT_TRUE(f.Submit(RecordType::RgbUnshaded, f.Textured(), f.Square(2, 8)));
    ASSERT_TRUE(f.Submit(RecordType::RgbUnshaded, f.Textured(), f.Square(2.5f, 9)));
    f.projector.RenderPolygons(SortMode::VisibleMean, &bands);
    EXPECT_EQ(f.projector.LastFrameInBands(), c.threads > 1);
    EXPECT_EQ(f.item.holds, c.holdsA);
    EXPECT_EQ(b.holds, c.holdsB);
    EXPECT_EQ(f.item.releases, f.item.holds);
    EXPECT_EQ(b.releases, b.holds);
    EXPECT_TRUE(f.item.drawn);
    EXPECT_TRUE(b.drawn);
    EXPECT_GT(f.frame.CountNot(kBackground), 0);
    f.projector.EndFrame();
  }
}

TEST(DrawPolygon, NearerPolygonsArePaintedLast) {
  DrawFixture f;
  ASSERT_TRUE(f.projector.BeginFrame(3, 12, 4, 3));
  const std::uint16_t red = display::PackColor(255, 0, 0);
  const std::uint16_t blue = display::PackColor(0, 0, 255);
  // Covers columns 12 to 19 (16 -/+ 3.75). The far square reaches 16 - 5.625 = 10.375, so column
  // 10 shows blue alone while the centre is covered by both and must end up red.
  ASSERT_TRUE(f.Submit(RecordType::Flat, {255, 0, 0}, f.Square(1, 4)));  // near, submitted first
  ASSERT_TRUE(f.Submit(RecordType::Flat, {0, 0, 255}, f.Square(3, 8)));  // far
  // An unknown record type is accepted into the list but paints nothing, and it must not disturb
  // the records after it in paint order.
  ASSERT_TRUE(f.Submit(static_cast<RecordType>(99), {0, 255, 0}, f.Square(4, 9)));  // nothing
  f.projector.RenderPolygons(SortMode::VisibleMean);
  EXPECT_EQ(f.frame.At(16, 12), red);
  EXPECT_EQ(f.frame.At(10, 12), blue);
  EXPECT_EQ(f.frame.At(0, 0), kBackground);
}

// Screen polygons are kept for the whole frame, so that they can be filled after it is built:
// one polygon's points and attributes are never overwritten by the next one's, and the storage
// stays from frame to frame, so a frame like the last one allocates nothing.
TEST(ScreenPolygons, StayValidUntilTheFrameEndsAndReuseTheirStorage) {
  TestProjector projector;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(projector.BeginFrame(1, 400, 4, 0));
    // The second frame runs with every allocation refused.
    std::unique_ptr<AllocationFaultScope> starve;
    // Created after BeginFrame and reset before EndFrame, so the refusals cover just the clipping
    // calls, which have to manage with storage kept from round 0.
    if (round == 1) starve = std::make_unique<AllocationFaultScope>(1, true);
    std::vector<ScreenPolygon> kept;
    std::vector<std::vector<ScreenPoint>> expected;
    for (int i = 0; i < 100; ++i) {
      // x runs from -0.5 to 0.4 in steps of 0.1, so neighbouring polygons get different points and
      // an overwritten one shows up in the comparison.
      const float x = static_cast<float>(i % 10) * 0.1f - 0.5f;
      // Corner 3 lies in front of the window plane: clipped to I(3, 0), 0, 1, 2, I(2, 3).
      const int first = projector.Place({{x, 0, 5}, {x + 1, 0, 5}, {x, 1, 5}, {x, 0, 0.5f}});
      const std::vector<int> row = Row(first, 4);
      const std::uint8_t colours[12] = {
          static_cast<std::uint8_t>(i), 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
      ScreenPolygon polygon;
      ASSERT_EQ(projector.ClipToScreen(row.data(), 4, false, {colours, 3, AttributeKind::Colour},
                                       polygon),
                5u)
          << "polygon " << i;
      kept.push_back(polygon);
      // A copy taken straight away, closing point included, to compare with what the kept pointers
      // show once all 100 polygons have been clipped.
      expected.emplace_back(polygon.points, polygon.points + polygon.count + 1);
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
      EXPECT_EQ(std::vector<ScreenPoint>(kept[i].points, kept[i].points + kept[i].count + 1),
                expected[i]);
      // Entry 0 is the cut corner I(3, 0) with bytes 0 to 2, so byte 3 is the first colour byte of
      // original corner 0, which was set to i.
      EXPECT_EQ(kept[i].attributes[3], static_cast<std::uint8_t>(i)) << i;
    }
    starve.reset();
    projector.EndFrame();
  }
  // Checked after EndFrame: ending a frame invalidates its polygons but keeps the memory reserved
  // for the next one.
  EXPECT_GT(projector.ScreenStorageReserved(), 0u);
}

}  // namespace
}  // namespace gyrovue
