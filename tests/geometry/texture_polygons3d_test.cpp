/*
 * Exercises the coloured and textured polygon meshes, from adding polygons to the records they
 * submit to a projector. MeshScene keeps tables, light, image store, mesh and projector together;
 * its Frame asks the mesh for totals, opens a frame of that size and draws, then leaves it open so
 * that record types, headers and index rows can be read. RecordingStore logs the texture requests
 * made on the way. Other tests take the projector's part and hand a header back to the mesh, to
 * get merged vertex records or to hold and release a texture. Polygon numbers run from 1.
 */
#include "geometry/texture_polygons3d.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "../support/geometry_shorthands.h"
#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "foundation/vertex_tables.h"
#include "geometry/debug_out.h"
#include "imaging/list_memory_manager.h"
#include "imaging/pixmap/pixmap_store.h"
#include "render/projector.h"

namespace gyrovue {

using geometry::ColorPolygons3D;
using geometry::DebugOutSink;
using geometry::kShadingFormatIntensity;
using geometry::kShadingFormatRgb;
using geometry::kTextureFlash;
using geometry::kTextureZeroTransparent;
using geometry::Lights3D;
using geometry::TexCoord;
using geometry::TextureFlags;
using geometry::TexturePolygons3D;

using render::HeaderFlag;
using render::HeaderFlags;
using render::HeldTexture;
using render::IntensityShading;
using render::IntensityVertexRecord;
using render::Projector;
using render::ReadTexturedItemHeader;
using render::RecordType;
using render::RgbShading;
using render::RgbVertexRecord;
using render::TexturedItem;
using render::TexturedItemHeader;

namespace {

using test_support::P;
using test_support::V;

// Front and back differ in every channel, so a record with the wrong side's colour or with swapped
// channels cannot compare equal.
const ColorRGB kFront{10, 20, 30};
const ColorRGB kBack{40, 50, 60};
const ColorRGB kWhite{255, 255, 255};

// The start-up projector (at the origin, z up, looking along +y), with readers of the records
// of its frame list.
class RecordingProjector : public Projector {
 public:
  RecordingProjector()
      : Projector(V(1, 0, 0), V(0, 0, 1), V(0, 1, 0), P(0, 0, 0), 1.0f, 239, 179, 240, 180) {}
  // A record is one type byte followed by its attributes, which is why Attributes starts one byte
  // further on.
  RecordType Type(unsigned polygon) const {
    return static_cast<RecordType>(Polygons().RecordOf(polygon)[0]);
  }
  const std::uint8_t* Attributes(unsigned polygon) const {
    return Polygons().RecordOf(polygon) + 1;
  }
  // Meaningful only for the types IsTextured accepts; in other records the attribute bytes are not
  // a header.
  TexturedItemHeader Header(unsigned polygon) const {
    return ReadTexturedItemHeader(Attributes(polygon));
  }
  // Copies the whole row, including the zeros that fill it when a polygon has fewer corners than
  // the row has entries.
  std::vector<int> RowEntries(unsigned polygon) const {
    const int* row = Polygons().RowOf(polygon);
    return std::vector<int>(row, row + Polygons().RowLength());
  }
};

bool IsTextured(RecordType type) {
  return type == RecordType::IntensityShaded || type == RecordType::RgbShaded ||
         type == RecordType::IntensityUnshaded || type == RecordType::RgbUnshaded;
}

// Counts the texture requests the mesh makes while drawing; images can be put in it directly.
class RecordingStore : public imaging::PixmapStore {
 public:
  explicit RecordingStore(imaging::ListMemoryManager& manager) : PixmapStore(8, manager) {}
  // Puts a w x h image, its rows `rowBytes` apart, in record `id`, its block in memory.
  void Put(imaging::ImageId id, int w, int h, int bytesPerPixel, int rowBytes) {
    // A failed ASSERT leaves only this function; the calling test goes on, with the failure
    // recorded.
    ASSERT_TRUE(id >= 1 && id <= Capacity());
    imaging::ImageRecord& r = RecordOf(id);
    r.width = w;
    r.height = h;
    r.flags = imaging::ImageFlag::kUnshared;
    r.bytesPerPixel = bytesPerPixel;
    r.rowBytes = rowBytes;
    // Both factors are widened before the multiplication, so the byte count cannot overflow an
    // int.
    const std::uint64_t bytes = std::uint64_t(rowBytes) * std::uint64_t(h);
    r.handle = AllocatePixels(bytes, bytes);
    ASSERT_NE(r.handle, 0u);
  }
  // Logs the request and answers null, so no pixels are delivered. The mesh must still close the
  // access, and `open` returns to 0 only if each AccessRows is paired with an EndAccess.
  std::uint8_t* AccessRows(imaging::ImageId id, int* rows, int x, int y, int*) override {
    requests.push_back(id);
    requestedRows.push_back(*rows);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    ++open;
    return nullptr;
  }
  void EndAccess() override {
    --open;
    ++ended;
  }
  std::vector<imaging::ImageId> requests;
  std::vector<int> requestedRows;
  int open = 0;
  int ended = 0;
};

// A mesh of quads, each in a plane y = const, seen by the projector at the origin.
struct MeshScene {
  // The members are initialised in the order they are declared further down, whatever the order
  // written here: pairs needs both tables, store needs manager, and mesh needs the tables, pairs,
  // lights and store.
  explicit MeshScene(int format = kShadingFormatRgb, std::uint32_t capacity = 8)
      : vertices(64),
        normals(64),
        pairs(64, vertices, normals),
        lights(1),
        manager(16),
        store(manager),
        mesh(capacity, 4, vertices, normals, pairs, lights, &store, format) {
    // The light lies at negative y, on the camera's side of the walls, so walls that face the
    // camera also face the light.
    lights.AddLight(P(10000, -1000, 10000), ColorRGB{127, 127, 127});
  }

  // A unit square at depth y; it faces the camera unless `away`.
  std::uint32_t AddWall(float x, float y, bool away, std::uint32_t corners = 4) {
    const Vertex3D c[4] = {P(x, y, 0), P(x + 1, y, 0), P(x + 1, y, 1), P(x, y, 1)};
    const Vector3D n = away ? V(0, 1, 0) : V(0, -1, 0);
    const Vector3D ns[4] = {n, n, n, n};
    return mesh.AddPolygonVertices(c, ns, corners, kFront, kBack, 0, 1);
  }
  void Texture(std::uint32_t wall, std::uint32_t front, std::uint32_t back,
               TextureFlags flags = {}) {
    // The two sides get different coordinates, so a test can tell from u and v which side was
    // read: corner 3 is (0, 63) in front and (4, 4) behind.
    const TexCoord f[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    const TexCoord b[4] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}};
    ASSERT_EQ(mesh.SetPolygonTexture(wall, 4, front, back, f, b, flags, std::nullopt), 1);
  }

  // One frame's submission: totals, BeginFrame, Draw. The frame stays open for reading.
  unsigned Frame() {
    // Closes the frame left open by the previous call, so Frame can be called again and again; the
    // first call finds none open.
    projector.EndFrame();
    const ItemTotals totals = mesh.GetTotals();
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(projector.BeginFrame(
        static_cast<unsigned>(totals.items), static_cast<unsigned>(totals.vertices),
        static_cast<unsigned>(totals.verticesPerItem), totals.colorBytesPerItem));
    Transform3D identity;
    mesh.Draw(projector, identity);
    return projector.Polygons().PolygonCount();
  }

  // The mesh works with the tables, lights and store declared above it, so it must be destroyed
  // before them; keep this order.
  VertexTable vertices;
  VertexTable normals;
  VertexNormalTable pairs;
  Lights3D lights;
  imaging::ListMemoryManager manager;
  RecordingStore store;
  TexturePolygons3D mesh;
  RecordingProjector projector;
};

TEST(ColorPolygons3D, AddingPolygons) {
  VertexTable vertices(16), normals(16);
  VertexNormalTable pairs(16, vertices, normals);
  Lights3D lights(1);
  ColorPolygons3D mesh(2, 4, vertices, normals, pairs, lights);
  ASSERT_EQ(mesh.IsValid(), 1);
  // Qualified with the base class to ask for the slot table's own state, apart from the mesh's
  // answer above.
  EXPECT_EQ(mesh.SlotTable::IsValid(), 1);
  const Vertex3D c[5] = {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(9, 9, 9)};
  const Vector3D n[5] = {V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1)};

  // A triangle is three pair indices and a 0; twice, shared pairs and polygons of their own.
  const std::uint32_t a = mesh.AddPolygonVertices(c, n, 3, kFront, kBack, 0, 1);
  const std::uint32_t b = mesh.AddPolygonVertices(c, n, 3, kBack, kFront, 0, 1);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  const auto* lists = static_cast<const std::uint32_t*>(mesh.Elements());
  // Elements is one flat array with 4 entries for each polygon here, so polygon a begins at (a -
  // 1) * 4. Its fourth entry is the 0 that ends a triangle.
  EXPECT_EQ(lists[(a - 1) * 4 + 3], 0u);
  // Both polygons have the same corners and normals, so the first pair is in use twice. Pair
  // numbers start at 1 and the use map at 0.
  EXPECT_EQ(pairs.UseMap()[lists[std::size_t{a - 1} * 4] - 1], 2);
  EXPECT_EQ(mesh.BackColour(b).red, kFront.red);

  // The table is full: the pairs of the failed call are released again.
  const std::uint32_t pairCount = pairs.Count();
  // Starting at the second corner, the call brings two known pairs and two new ones. The mesh is
  // full, so the new pairs and their points must go again, which leaves 3 vertices.
  EXPECT_EQ(mesh.AddPolygonVertices(c + 1, n, 4, kFront, kBack, 0, 1), 0u);
  EXPECT_EQ(pairs.Count(), pairCount);
  EXPECT_EQ(vertices.Count(), 3u);
  EXPECT_EQ(mesh.AddPolygonVertices(c, n, 0, kFront, kBack, 0, 1), 0u);

  EXPECT_EQ(mesh.IsA("ColorPolygons3D"), 1);
  EXPECT_EQ(mesh.IsA("Object3D"), 1);
  EXPECT_EQ(mesh.IsA("TexturePolygons3D"), 0);
  EXPECT_STREQ(mesh.ClassName(), "ColorPolygons3D");

  // Invalid for empty pair lists.
  EXPECT_EQ(ColorPolygons3D(2, 0, vertices, normals, pairs, lights).IsValid(), 0);
}

TEST(ColorPolygons3D, CentreOfAPolygon) {
  VertexTable vertices(16), normals(16);
  VertexNormalTable pairs(16, vertices, normals);
  Lights3D lights(1);
  ColorPolygons3D mesh(4, 5, vertices, normals, pairs, lights);
  const Vertex3D other[3] = {P(7, 7, 7), P(8, 8, 8), P(9, 9, 9)};
  const Vertex3D square[5] = {P(0, 0, 0), P(2, 0, 0), P(2, 2, 0), P(0, 2, 0), P(5, 5, 5)};
  const Vector3D n[5] = {V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1), V(0, 0, 1)};
  // Fills the first polygon slot with unrelated corners, so the square is not at the start of the
  // tables and a wrong offset into the lists would show in its centre.
  ASSERT_NE(mesh.AddPolygonVertices(other, n, 3, kFront, kBack, 0, 1), 0u);
  // More corners than the list holds are cut to its length.
  const std::uint32_t s = mesh.AddPolygonVertices(square, n, 4, kFront, kBack, 0, 1);
  Vertex3D centre;
  ASSERT_EQ(mesh.GetPolygonCentre(s, centre), 1);
  // The mean of the four corners: (0 + 2 + 2 + 0) / 4 = 1 in x, and the same in y. The list has
  // room for a fifth entry, which must not count; the unused point (5, 5, 5) would have made x 9 /
  // 5.
  EXPECT_EQ(centre.x, 1);
  EXPECT_EQ(centre.y, 1);
  EXPECT_EQ(centre.z, 0);
  // 0 is no polygon, 3 is a free slot within the capacity of 4, and 5 and 99 lie beyond it.
  for (std::uint32_t bad : {0u, 3u, 5u, 99u})
    EXPECT_EQ(mesh.GetPolygonCentre(bad, centre), 0);
}

TEST(ColorPolygons3D, EveryFailedAllocationLeavesAnInvalidMesh) {
  VertexTable vertices(16), normals(16);
  VertexNormalTable pairs(16, vertices, normals);
  Lights3D lights(1);
  for (int format : {kShadingFormatIntensity, kShadingFormatRgb}) {
    int failAt = 1;
    // Fails the first allocation of the constructor, then the second, and so on, until the number
    // is higher than the count of allocations it makes and the mesh comes out valid.
    for (;; ++failAt) {
      AllocationFaultScope faults(failAt);
      TexturePolygons3D mesh(8, 4, vertices, normals, pairs, lights, nullptr, format);
      if (mesh.IsValid()) break;
      const Vertex3D c[1] = {P(0, 0, 0)};
      const Vector3D n[1] = {V(0, 0, 1)};
      EXPECT_EQ(mesh.AddPolygonVertices(c, n, 1, kFront, kBack, 0, 1), 0u);
    }
    // At least ten failing constructions must have been tried, so the loop cannot pass by leaving
    // at once.
    EXPECT_GT(failAt, 10);
  }
  // The format must be one of the two shading formats; 3 is neither, so the mesh is invalid though
  // no allocation fails.
  EXPECT_EQ(TexturePolygons3D(8, 4, vertices, normals, pairs, lights, nullptr, 3).IsValid(), 0);
}

TEST(TexturePolygons3D, TotalsAreWideEnoughForEveryRecord) {
  VertexTable vertices(16), normals(16);
  VertexNormalTable pairs(16, vertices, normals);
  Lights3D lights(1);
  ColorPolygons3D plain(4, 4, vertices, normals, pairs, lights);
  TexturePolygons3D intensity(4, 4, vertices, normals, pairs, lights, nullptr,
                              kShadingFormatIntensity);
  TexturePolygons3D rgb(4, 4, vertices, normals, pairs, lights, nullptr, kShadingFormatRgb);
  // A textured mesh needs a 24-byte header and shading for 4 corners: 24 + 4 x 8 = 56 bytes for
  // intensity, 24 + 4 x 16 = 88 for RGB. The RGB size is the same for methods 0 and 2, while the
  // plain mesh's size depends on the method.
  struct Case {
    ColorPolygons3D* mesh;
    int method;
    int bytes;
  } cases[] = {
      {&plain, 4, 0},
      {&plain, 2, 12},
      {&plain, 0, 3},
      {&plain, 1, 3},
      {&intensity, 4, 24 + 4 * 8},
      {&rgb, 0, 24 + 4 * 16},
      {&rgb, 2, 24 + 4 * 16},
  };
  for (const Case& c : cases) {
    c.mesh->SetShadingMethod(c.method);
    const ItemTotals totals = c.mesh->GetTotals();
    EXPECT_EQ(totals.items, 0);
    // The vertex total is the number of slots in the tables, so it is 16 although the meshes have
    // no polygon yet.
    EXPECT_EQ(totals.vertices, 16);
    EXPECT_EQ(totals.verticesPerItem, 4);
    EXPECT_EQ(totals.colorBytesPerItem, c.bytes) << c.mesh->ClassName() << " method " << c.method;
  }
  EXPECT_EQ(rgb.IsA("TexturePolygons3D"), 1);
  EXPECT_EQ(rgb.IsA("ColorPolygons3D"), 1);
  EXPECT_EQ(rgb.IsA("Object3D"), 1);
  EXPECT_EQ(rgb.IsA("Strokes3D"), 0);
}

TEST(TexturePolygons3D, SettingAndReadingTextures) {
  MeshScene s;
  const std::uint32_t wall = s.AddWall(0, 10, false, 3);
  const TexCoord f[5] = {{1, 2}, {3, 4}, {5, 6}, {7, 8}, {9, 9}};
  const TexCoord b[5] = {{-1, -2}, {-3, -4}, {-5, -6}, {-7, -8}, {-9, -9}};
  ASSERT_EQ(s.mesh.SetPolygonTexture(wall, 3, 5, 6, f, b, kTextureZeroTransparent, std::nullopt),
            1);
  std::uint32_t front = 0, back = 0;
  TextureFlags frontFlags, backFlags;
  ASSERT_EQ(s.mesh.GetPolygonTexture(wall, front, back, &frontFlags, &backFlags), 1);
  EXPECT_EQ(front, 5u);
  EXPECT_EQ(back, 6u);
  EXPECT_EQ(backFlags, kTextureZeroTransparent);
  EXPECT_EQ(s.mesh.TexCoords(wall, true)[2].u, -5);
  // Only three coordinates were given, so the fourth entry reads 0 and not the 7 that follows in
  // the array.
  EXPECT_EQ(s.mesh.TexCoords(wall, false)[3].u, 0);

  // A count above the list length would write into the next polygon's group: refused.
  EXPECT_EQ(s.mesh.SetPolygonTexture(wall, 5, 7, 8, f, b, {}, geometry::kTextureUnshaded), 0);
  // The refused call must not have changed anything: the front texture is still 5, not 7.
  ASSERT_EQ(s.mesh.GetPolygonTexture(wall, front, back, nullptr, nullptr), 1);
  EXPECT_EQ(front, 5u);
  // No polygon 0, a free slot and a number beyond the capacity of 8.
  for (std::uint32_t bad : {0u, 2u, 9u})
    EXPECT_EQ(s.mesh.SetPolygonTexture(bad, 4, 7, 8, f, b, {}, geometry::kTextureUnshaded), 0)
        << bad;
  EXPECT_EQ(s.mesh.GetPolygonTexture(2, front, back, nullptr, nullptr), 0);
}

// What one wall submits in a frame: nothing, or its record type, header texture and side.
struct Submission {
  bool drawn;
  RecordType type;
  std::uint32_t texture;
  HeaderFlags headerFlags;
};

// Builds a new scene for each call, so no case can be affected by the settings or the frame of
// another. Texture number 0 stands for no texture on that side.
Submission DrawOneWall(int method, int twoSided, bool away, std::uint32_t front,
                       std::uint32_t back) {
  MeshScene s;
  const std::uint32_t wall = s.AddWall(0, 10, away);
  if (front != 0 || back != 0) s.Texture(wall, front, back);
  s.mesh.SetShadingMethod(method);
  s.mesh.SetTwoSided(twoSided);
  if (s.Frame() == 0) return Submission{false, RecordType{}, 0, {}};
  const RecordType type = s.projector.Type(0);
  if (!IsTextured(type)) return {true, type, 0, {}};
  const TexturedItemHeader h = s.projector.Header(0);
  // The header names the mesh and the polygon number, counted from 1, so that the projector can
  // later ask that mesh for the vertices or the texture.
  EXPECT_EQ(h.object, static_cast<TexturedItem*>(&s.mesh));
  EXPECT_EQ(h.polygon, static_cast<std::int32_t>(wall));
  return {true, type, h.texture, h.flags};
}

TEST(TexturePolygons3D, CullingOfLitAndUnlitDrawing) {
  const HeaderFlags kBackSide = HeaderFlag::BackSide;
  const HeaderFlags kUnshaded = HeaderFlag::Unshaded;
  const HeaderFlags kUnshadedBack = kUnshaded | HeaderFlag::BackSide;
  const Submission kNone{false, RecordType{}, 0, {}};
  // Each row gives the shading method, the two-sided switch, whether the wall faces away, its two
  // textures and the expected record. For example {1, 0, true, 3, 4} is lit and single-sided but
  // still drawn, with back texture 4 and the BackSide flag, while {0, 0, true, 3, 4} is unlit and
  // gives nothing.
  struct Case {
    int method, twoSided;
    bool away;
    std::uint32_t front, back;
    Submission expected;
  } cases[] = {
      // Lit, single-sided: untextured walls turned away are culled, textured ones show their back.
      {1, 0, false, 0, 0, {true, RecordType::ColourPerVertex, 0, {}}},
      {1, 0, true, 0, 0, kNone},
      {1, 0, false, 3, 4, {true, RecordType::RgbShaded, 3, {}}},
      {1, 0, true, 3, 4, {true, RecordType::RgbShaded, 4, kBackSide}},
      {2, 0, true, 3, 4, {true, RecordType::RgbShaded, 4, kBackSide}},
      // No back texture: treated as untextured, so culled.
      {1, 0, true, 3, 0, kNone},
      {1, 1, true, 3, 0, {true, RecordType::ColourPerVertex, 0, {}}},
      // Unlit, single-sided: everything turned away is culled.
      {0, 0, false, 0, 0, {true, RecordType::Flat, 0, {}}},
      {0, 0, true, 0, 0, kNone},
      {0, 0, false, 3, 4, {true, RecordType::RgbUnshaded, 3, kUnshaded}},
      {0, 0, true, 3, 4, kNone},
      {0, 1, true, 3, 4, {true, RecordType::RgbUnshaded, 4, kUnshadedBack}},
      {0, 1, true, 0, 0, {true, RecordType::Flat, 0, {}}},
      {4, 0, false, 3, 4, {true, RecordType::Outline, 0, {}}},
      {4, 0, true, 3, 4, kNone},
      // Methods without a drawing submit nothing.
      {3, 1, false, 3, 4, kNone},
      {7, 1, false, 0, 0, kNone},
      {-1, 1, false, 0, 0, kNone},
  };
  for (const Case& c : cases) {
    const Submission got = DrawOneWall(c.method, c.twoSided, c.away, c.front, c.back);
    SCOPED_TRACE(testing::Message() << "method " << c.method << " twoSided " << c.twoSided
                                    << " away " << c.away << " tex " << c.front << "/" << c.back);
    EXPECT_EQ(got.drawn, c.expected.drawn);
    EXPECT_EQ(got.type, c.expected.type);
    EXPECT_EQ(got.texture, c.expected.texture);
    EXPECT_EQ(got.headerFlags.ToBits(), c.expected.headerFlags.ToBits());
  }
}

TEST(TexturePolygons3D, UnlitColourRecordsCarryTheSeenSidesColour) {
  MeshScene s;
  s.AddWall(0, 10, false);
  s.AddWall(2, 10, true);
  s.mesh.SetShadingMethod(0);
  // The two-sided switch is left as the mesh starts, and the wall turned away is drawn as well:
  // two records.
  ASSERT_EQ(s.Frame(), 2u);
  // A flat record holds its colour directly after the type byte, so three raw bytes are compared
  // with the start of the ColorRGB.
  EXPECT_EQ(std::memcmp(s.projector.Attributes(0), &kFront, 3), 0);
  EXPECT_EQ(std::memcmp(s.projector.Attributes(1), &kBack, 3), 0);
  // Nothing reserved is left unprojected: every vertex slot of the mesh has room.
  EXPECT_EQ(s.projector.Polygons().VerticesUsed(), 64u);
}

TEST(TexturePolygons3D, FlashPolygonsAlternateTheirTexturesFrameByFrame) {
  for (int method : {0, 1}) {
    MeshScene s;
    const std::uint32_t wall = s.AddWall(0, 10, false);
    const std::uint32_t single = s.AddWall(2, 10, false);
    s.Texture(wall, 3, 4, kTextureFlash);
    s.Texture(single, 5, 0, kTextureFlash);
    s.mesh.SetShadingMethod(method);
    // 4 texels of 2 bytes make 8 bytes a row with no padding, a layout that HoldTexture accepts.
    s.store.Put(3, 4, 4, 2, 8);
    s.store.Put(4, 4, 4, 2, 8);
    const std::uint32_t expected[3] = {3, 4, 3};
    for (int frame = 0; frame < 3; ++frame) {
      SCOPED_TRACE(testing::Message() << "method " << method << " frame " << frame);
      ASSERT_EQ(s.Frame(), 2u);
      const TexturedItemHeader h = s.projector.Header(0);
      EXPECT_EQ(h.texture, expected[frame]);
      // The call-backs answer the texture the record was submitted with, from the mesh's store.
      const std::uint8_t* merged = nullptr;
      // The per-vertex shading follows the header in the record, so the pointer handed over skips
      // sizeof h bytes.
      ASSERT_TRUE(
          s.mesh.GetTexturedVerticesRGB(4, h, s.projector.Attributes(0) + sizeof h, &merged));
      const HeldTexture held = s.mesh.HoldTexture(h);
      ASSERT_TRUE(held.Held());
      EXPECT_EQ(held.token, expected[frame]);
      EXPECT_TRUE(s.store.Held(expected[frame]));
      // Ends the hold within the same frame, so the check in the next frame starts from a texture
      // that nobody holds.
      s.mesh.ReleaseTexture(held.token);
      // A flash polygon with one texture alternates between that texture and its colour.
      const bool textured = frame != 1;
      const RecordType type = s.projector.Type(1);
      if (textured) {
        EXPECT_EQ(s.projector.Header(1).texture, 5u);
      } else {
        EXPECT_EQ(type, method == 0 ? RecordType::Flat : RecordType::ColourPerVertex);
      }
    }
  }
}

TEST(TexturePolygons3D, LitRecordsOfBothShadingFormats) {
  // Ambient 0.2 plus diffuse 1.3 with the light straight on gives 1.5, and 1.5 x 256 = 384. With
  // diffuse 10 the sum would be 2611, so the intensity stops at 1023. The specular term stops at
  // 8160 for intensity and at 255 for RGB. With ambient -5 the sum is -3.7 and is raised to 0.
  struct Case {
    int format;
    float ambient, diffuse, specular;
    std::int32_t value;  // intensity, or red x 256
    std::int32_t specularTerm;
  } cases[] = {
      {kShadingFormatIntensity, 0.2f, 1.3f, 0.0f, 384, 0},
      {kShadingFormatIntensity, 0.2f, 10.0f, 0.0f, 1023, 0},
      {kShadingFormatIntensity, 0.2f, 1.3f, 100.0f, 384, 8160},
      {kShadingFormatRgb, 0.2f, 1.3f, 0.0f, 384, 0},
      {kShadingFormatRgb, 0.2f, 1.3f, 100.0f, 384, 255},
      // Negative parameters darken to black, never below.
      {kShadingFormatIntensity, -5.0f, 1.3f, 0.0f, 0, 0},
      {kShadingFormatRgb, -5.0f, 1.3f, 0.0f, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << " ambient " << c.ambient
                                    << " diffuse " << c.diffuse << " specular " << c.specular);
    VertexTable vertices(8), normals(8);
    VertexNormalTable pairs(8, vertices, normals);
    // Far along the walls' normal; corner 0 sees it exactly along its unit normal.
    Lights3D lights(1);
    lights.AddLight(P(0, -1e6f, 0), kWhite);
    imaging::ListMemoryManager manager(4);
    RecordingStore store(manager);
    TexturePolygons3D mesh(2, 4, vertices, normals, pairs, lights, &store, c.format);
    const Vertex3D corners[4] = {P(0, 10, 0), P(1, 10, 0), P(1, 10, 1), P(0, 10, 1)};
    const Vector3D n[4] = {V(0, -1, 0), V(0, -1, 0), V(0, -1, 0), V(0, -1, 0)};
    const std::uint32_t wall = mesh.AddPolygonVertices(corners, n, 4, kFront, kBack, 0, 1);
    const TexCoord uv[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
    ASSERT_EQ(mesh.SetPolygonTexture(wall, 4, 9, 9, uv, uv, {}, std::nullopt), 1);
    // Exponent 0: the full light colour times the specular coefficient wherever m >= 0.
    mesh.SetShadingParameters({c.ambient, c.diffuse, c.specular, 1.0f, 0.0f});
    mesh.SetShadingMethod(1);

    RecordingProjector projector;
    const ItemTotals totals = mesh.GetTotals();
    ASSERT_TRUE(projector.BeginFrame(totals.items, totals.vertices, totals.verticesPerItem,
                                     totals.colorBytesPerItem));
    Transform3D identity;
    mesh.Draw(projector, identity);
    ASSERT_EQ(projector.Polygons().PolygonCount(), 1u);
    const TexturedItemHeader h = projector.Header(0);
    // The shading of the first corner starts right after the header.
    const std::uint8_t* perVertex = projector.Attributes(0) + sizeof h;
    const std::uint8_t* merged = nullptr;
    if (c.format == kShadingFormatIntensity) {
      EXPECT_EQ(projector.Type(0), RecordType::IntensityShaded);
      IntensityShading s;
      // The record is a run of bytes with no promise of alignment, so the fields are copied out
      // instead of being read through a cast pointer.
      std::memcpy(&s, perVertex, sizeof s);
      // Only corner 0 is checked for shading, because the light lies exactly along its normal; the
      // other corners see it slightly from the side.
      EXPECT_EQ(s.intensity, c.value);
      EXPECT_EQ(s.specular, c.specularTerm);
      // The mesh combines its own texture coordinates with the shading from the record, so each
      // merged entry has both: u and v of corner 2 are the 63 and 63 set above.
      ASSERT_TRUE(mesh.GetTexturedVerticesIntensity(4, h, perVertex, &merged));
      IntensityVertexRecord r[4];
      std::memcpy(r, merged, sizeof r);
      EXPECT_EQ(r[2].u, 63);
      EXPECT_EQ(r[2].v, 63);
      EXPECT_EQ(r[0].intensity, c.value);
      EXPECT_EQ(r[0].specular, c.specularTerm);
    } else {
      EXPECT_EQ(projector.Type(0), RecordType::RgbShaded);
      RgbShading s;
      std::memcpy(&s, perVertex, sizeof s);
      EXPECT_EQ(s.red, c.value);
      EXPECT_EQ(s.blue, c.value);
      // The specular part is kept as a colour of its own beside the main one, so a highlight can
      // reach full strength while red, green and blue stay at 384.
      EXPECT_EQ(s.specular.green, c.specularTerm);
      ASSERT_TRUE(mesh.GetTexturedVerticesRGB(4, h, perVertex, &merged));
      RgbVertexRecord r[4];
      std::memcpy(r, merged, sizeof r);
      EXPECT_EQ(r[1].u, 63);
      EXPECT_EQ(r[1].v, 0);
      EXPECT_EQ(r[0].green, c.value);
      EXPECT_EQ(r[0].specular.red, c.specularTerm);
    }
    EXPECT_EQ(h.texture, 9u);
  }
}

TEST(TexturePolygons3D, CallBacksRefuseWhatTheyCannotAnswer) {
  MeshScene s;
  const std::uint32_t wall = s.AddWall(0, 10, false);
  s.Texture(wall, 3, 4);
  // The header is filled in by hand and no frame is drawn: these calls work from the header and
  // the mesh's stored polygons alone.
  TexturedItemHeader h;
  h.object = &s.mesh;
  h.texture = 3;
  h.flags = HeaderFlags{HeaderFlag::Unshaded} | HeaderFlag::BackSide;
  const std::uint8_t* merged = nullptr;
  // Zero, a negative number, a free slot and a number past the capacity. The header's polygon is
  // signed, so values below 1 have to be refused as well.
  for (std::int32_t bad : {0, -1, 2, 9}) {
    h.polygon = bad;
    EXPECT_FALSE(s.mesh.GetTexturedVerticesRGB(4, h, nullptr, &merged)) << bad;
    EXPECT_FALSE(s.mesh.GetTexturedVerticesIntensity(4, h, nullptr, &merged)) << bad;
  }
  h.polygon = static_cast<std::int32_t>(wall);
  // The polygon exists, but its list has 4 entries, so a request for 5 vertices is refused.
  EXPECT_FALSE(s.mesh.GetTexturedVerticesRGB(5, h, nullptr, &merged));
  // Unshaded: only the coordinates, here of the back side.
  ASSERT_TRUE(s.mesh.GetTexturedVerticesRGB(4, h, nullptr, &merged));
  RgbVertexRecord r;
  // Reads the fourth record. The BackSide flag selects the back coordinates, so it is (4, 4) where
  // the front would give (0, 63).
  std::memcpy(&r, merged + 3 * sizeof r, sizeof r);
  EXPECT_EQ(r.u, 4);
  EXPECT_EQ(r.v, 4);
}

// The projector draws a texture only as rows of 5-6-5 texels, held in place until it is done.
TEST(TexturePolygons3D, HoldsOnlyTexturesTheFillsCanRead) {
  struct Case {
    const char* what;
    int width, height, bytesPerPixel, rowBytes;
    bool held;
  };
  // 4 texels of 2 bytes fill 8 bytes, so the first layout is accepted and the row length of 10 is
  // refused. The other two rows break the texel size and the width.
  const Case cases[] = {
      {"5-6-5 rows", 4, 3, 2, 8, true},
      {"three bytes per pixel", 4, 3, 3, 12, false},
      {"padded rows", 4, 3, 2, 10, false},
      {"no width", 0, 3, 2, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MeshScene s;
    const std::uint32_t wall = s.AddWall(0, 10, false);
    s.Texture(wall, 3, 3);
    s.store.Put(3, c.width, c.height, c.bytesPerPixel, c.rowBytes);
    TexturedItemHeader h;
    h.object = &s.mesh;
    h.polygon = static_cast<std::int32_t>(wall);
    h.texture = 3;
    const HeldTexture held = s.mesh.HoldTexture(h);
    EXPECT_EQ(held.Held(), c.held);
    EXPECT_EQ(s.store.Held(3), c.held) << "a refused layout is not left held";
    // Holding a texture does not mark it as drawn; the mark appears only after MarkTextureDrawn
    // below.
    EXPECT_FALSE(s.store.Record(3)->drawn);
    if (!c.held) continue;
    EXPECT_EQ(held.view.width, c.width);
    EXPECT_EQ(held.view.height, c.height);
    EXPECT_TRUE(held.view.Usable());
    // Several holds at once, each ended by its own release.
    const HeldTexture again = s.mesh.HoldTexture(h);
    ASSERT_TRUE(again.Held());
    // The block stays where it is while held, so a second hold sees the same texels.
    EXPECT_EQ(again.view.texels, held.view.texels);
    s.mesh.MarkTextureDrawn(held.token);
    EXPECT_TRUE(s.store.Record(3)->drawn);
    s.mesh.ReleaseTexture(held.token);
    // Holds are counted: the first release leaves the texture held for the second holder, and only
    // the last one lets it go.
    EXPECT_TRUE(s.store.Held(3));
    s.mesh.ReleaseTexture(again.token);
    EXPECT_FALSE(s.store.Held(3));
  }
  // No image under the id, or no store at all: nothing to hold.
  MeshScene s;
  // Only the texture number is set, for an id that no image was put under.
  TexturedItemHeader h;
  h.texture = 5;
  EXPECT_FALSE(s.mesh.HoldTexture(h).Held());
  VertexTable v(4), n(4);
  VertexNormalTable pairs(4, v, n);
  // A mesh may be built without a store; it then has nothing to hold, whatever number the header
  // names.
  TexturePolygons3D storeless(1, 4, v, n, pairs, s.lights, nullptr, kShadingFormatRgb);
  EXPECT_FALSE(storeless.HoldTexture(h).Held());
}

TEST(TexturePolygons3D, IndexRowsEndRightAfterTheConvertedCorners) {
  MeshScene s;
  s.mesh.SetShadingMethod(0);
  const std::uint32_t triangle = s.AddWall(0, 10, false, 3);
  const std::uint32_t quad = s.AddWall(2, 10, false);
  ASSERT_EQ(s.Frame(), 2u);
  const unsigned first = 0;  // the only item of the frame
  const std::vector<int> row = s.projector.RowEntries(0);
  ASSERT_EQ(row.size(), 4u);
  // The triangle's three entries are vertex numbers from 1 to 64, the size of the table, because 0
  // is kept to end a row. The fourth entry is that 0.
  for (int j = 0; j < 3; ++j) {
    EXPECT_GT(row[j], static_cast<int>(first));
    EXPECT_LE(row[j], 64);
  }
  EXPECT_EQ(row[3], 0);
  // The quad's vertices are the four after the triangle's (none shared).
  EXPECT_EQ(s.projector.RowEntries(1), (std::vector<int>{4, 5, 6, 7}));

  // A damaged list naming a free pair slot: the row ends before it.
  const auto* lists = static_cast<const std::uint32_t*>(s.mesh.Elements());
  // The third corner of the quad: with quad = 2 this is entry (2 - 1) * 4 + 2 = 6 of the flat
  // array.
  const std::uint32_t third = lists[(quad - 1) * 4 + 2];
  // Releases the pair until its last reference is gone. The polygon's list still names it, which
  // gives the damaged state the next frame has to cope with.
  while (s.pairs.Release(third) == SlotRelease::kStillReferenced) {
  }
  ASSERT_EQ(s.Frame(), 2u);
  // The fourth corner is still good, but it is not moved up: the row stops at the first pair that
  // cannot be converted, so 6 and 7 both become 0.
  EXPECT_EQ(s.projector.RowEntries(1), (std::vector<int>{4, 5, 0, 0}));
  (void)triangle;
}

TEST(TexturePolygons3D, TexturesOfVisiblePolygonsAreRequested) {
  MeshScene s;
  const std::uint32_t seen = s.AddWall(0, 10, false);
  // At y = -10 the normal (0, 1, 0) points towards the camera, so this wall is not turned away.
  // Only its place behind the camera keeps its texture from being requested.
  const std::uint32_t behind = s.AddWall(0, -10, true);
  const std::uint32_t plain = s.AddWall(2, 10, false);
  s.Texture(seen, 5, 6);
  s.Texture(behind, 7, 8);
  (void)plain;
  s.mesh.SetTwoSided(1);
  for (int method : {0, 1}) {
    s.mesh.SetShadingMethod(method);
    s.store.requests.clear();
    s.mesh.SetRequestTextures(0);
    ASSERT_EQ(s.Frame(), 3u);
    EXPECT_TRUE(s.store.requests.empty());
    s.mesh.SetRequestTextures(1);
    // All three walls are submitted, including the one behind the camera; being out of view stops
    // only the request.
    ASSERT_EQ(s.Frame(), 3u);
    // The wall behind the camera is outside the view: no request for it.
    EXPECT_EQ(s.store.requests, (std::vector<imaging::ImageId>{5})) << "method " << method;
    // Each request asks for a single row. The expected vector takes the length of the real one, so
    // this line checks the values and leaves the number of requests to the check above.
    EXPECT_EQ(s.store.requestedRows, std::vector<int>(s.store.requestedRows.size(), 1));
    EXPECT_EQ(s.store.open, 0);
    s.store.requestedRows.clear();
  }
}

TEST(TexturePolygons3D, AFullFrameDropsTheRestAndAnEmptyMeshSubmitsNothing) {
  MeshScene s;
  for (int i = 0; i < 3; ++i)
    s.AddWall(static_cast<float>(2 * i), 10, false);
  s.mesh.SetShadingMethod(1);
  s.projector.EndFrame();
  // Room for one item but for all 64 vertices: the first wall is submitted and the other two are
  // left out.
  ASSERT_TRUE(s.projector.BeginFrame(1, 64, 4, s.mesh.ItemDataSize()));
  Transform3D identity;
  s.mesh.Draw(s.projector, identity);
  EXPECT_EQ(s.projector.Polygons().PolygonCount(), 1u);

  // A vertex table of capacity 0 reserves nothing and submits nothing.
  VertexTable none(0), noNormals(0);
  VertexNormalTable noPairs(0, none, noNormals);
  TexturePolygons3D empty(2, 4, none, noNormals, noPairs, s.lights, &s.store, kShadingFormatRgb);
  // Tables without slots do not make the mesh invalid; it is usable and has nothing to draw.
  ASSERT_EQ(empty.IsValid(), 1);
  s.projector.EndFrame();
  ASSERT_TRUE(s.projector.BeginFrame(2, 0, 4, empty.ItemDataSize()));
  empty.Draw(s.projector, identity);
  EXPECT_EQ(s.projector.Polygons().PolygonCount(), 0u);
  EXPECT_EQ(s.projector.Polygons().VerticesUsed(), 0u);

  // No room for the vertices: nothing is submitted, and the transformed copies are gone.
  s.projector.EndFrame();
  // The draw reserves all 64 vertex slots of the table, so 10 is too few even though the three
  // walls use only 12 corners.
  ASSERT_TRUE(s.projector.BeginFrame(3, 10, 4, s.mesh.ItemDataSize()));
  s.mesh.Draw(s.projector, identity);
  EXPECT_EQ(s.projector.Polygons().PolygonCount(), 0u);
}

TEST(TexturePolygons3D, MovingTheMeshMovesItsPairs) {
  MeshScene s;
  s.AddWall(0, 10, false);
  Transform3D move;
  move.Translate(V(0, 5, 0));
  s.mesh.ApplyTransform(move);
  Vertex3D centre;
  ASSERT_EQ(s.mesh.GetPolygonCentre(1, centre), 1);
  // The wall was placed at y = 10 and the move adds 5. The centre is computed from the stored
  // points, so it shows that they were moved.
  EXPECT_EQ(centre.y, 15);
  s.mesh.ResetPlacement();
}

TEST(TexturePolygons3D, DiagnosticLinesPerFrame) {
  test_support::TempDir dir("gyrovue-mesh-debug");
  ASSERT_FALSE(dir.Path().empty());
  const std::string path = dir.File("debug.out");
  {
    // The sink is declared before the scene, so it outlives the mesh that writes to it. The block
    // ends before the file is read, so the sink is destroyed by then.
    DebugOutSink sink;
    sink.SwitchOn(path.c_str());
    MeshScene s;
    s.mesh.SetDebugOut(&sink);
    s.AddWall(0, 10, false);
    s.AddWall(2, 10, true);  // culled
    s.AddWall(4, 10, false);
    s.mesh.SetTwoSided(0);
    s.mesh.SetShadingMethod(0);
    for (int frame = 0; frame < 2; ++frame) {
      // Two of the three walls are drawn, since the one turned away is culled. That gives the two
      // NoShading lines expected for each frame.
      ASSERT_EQ(s.Frame(), 2u);
      sink.EndFrame();
    }
    // Lit drawing writes only the totals.
    s.mesh.SetShadingMethod(1);
    s.Frame();
    sink.EndFrame();
  }
  // The items total counts the culled wall too, and the vertices total is the table's 64 slots.
  // The lines bear the name ColorPolygons3D although the mesh is a TexturePolygons3D.
  const std::string frame =
      "In ColorPolygons3D AItemsTotal = 3\n"
      "In ColorPolygons3D AVerticesTotal = 64\n"
      "In ColorPolygons3D_NoShading\n"
      "In ColorPolygons3D_NoShading\n";
  const std::string lit =
      "In ColorPolygons3D AItemsTotal = 3\n"
      "In ColorPolygons3D AVerticesTotal = 64\n";
  // Two unlit frames and then the lit one. Comparing the whole text also checks the order of the
  // lines and that nothing else was written.
  EXPECT_EQ(test_support::ReadText(path), frame + frame + lit);
}

}  // namespace
}  // namespace gyrovue
