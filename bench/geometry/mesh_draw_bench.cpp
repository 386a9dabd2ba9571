// Submission of a mesh of 1,000 textured walls to the frame list: lighting, facing, records and
// index rows, without any raster work.
#include <benchmark/benchmark.h>

#include <cmath>

#include "foundation/transform3d.h"
#include "foundation/vertex_tables.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "render/projector.h"

namespace gyrovue {

using geometry::kSceneShadingDefaults;
using geometry::kShadingFormatRgb;
using geometry::kShadingLit;
using geometry::kShadingNone;
using geometry::Lights3D;
using geometry::TexCoord;
using geometry::TexturePolygons3D;

using render::Projector;

namespace {

constexpr std::uint32_t kWalls = 1000;

// Holds one complete scene, filled once by the constructor so that Frame can repeat on unchanged
// input.
struct WallMesh {
  WallMesh()
      : vertices(std::uint64_t{4} * kWalls),
        normals(kWalls + 1),
        pairs(std::uint64_t{4} * kWalls, vertices, normals),
        lights(1),
        mesh(kWalls, 4, vertices, normals, pairs, lights, nullptr, kShadingFormatRgb),
        projector(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 1.0f,
                  239, 179, 240, 180) {
    lights.AddLight(Vertex3D{10000, -1000, 10000}, ColorRGB{127, 127, 127});
    // Walls on a ring around the viewer, turned every way, so both sides and every facing occur.
    for (std::uint32_t i = 0; i < kWalls; ++i) {
      // The last angle is 999 * 0.0271, about 27.1 radians, so the walls go round the ring some
      // 4.3 times, at radii 20 to 26 and heights 0 to 4.
      const float a = static_cast<float>(i) * 0.0271f;
      const float r = 20.0f + static_cast<float>(i % 7);
      const float x = r * std::cos(a), y = r * std::sin(a), z = static_cast<float>(i % 5);
      const Vector3D along{-std::sin(a), std::cos(a), 0};
      // Odd walls get a normal pointing away from the ring's centre, even walls one pointing
      // towards it, while the corner order below stays the same for both.
      const Vector3D n{std::cos(a) * ((i & 1) ? 1.0f : -1.0f),
                       std::sin(a) * ((i & 1) ? 1.0f : -1.0f), 0};
      // `along` is a unit tangent to the ring, so each wall is a 1 by 1 square.
      const Vertex3D c[4] = {{x, y, z},
                             {x + along.x, y + along.y, z},
                             {x + along.x, y + along.y, z + 1},
                             {x, y, z + 1}};
      const Vector3D ns[4] = {n, n, n, n};
      const std::uint32_t wall =
          mesh.AddPolygonVertices(c, ns, 4, ColorRGB{200, 180, 160}, ColorRGB{90, 80, 70}, 0, 1);
      const TexCoord uv[4] = {{0, 0}, {63, 0}, {63, 63}, {0, 63}};
      // Three walls in four are textured, 750 in all. The two numbers always differ: wall 6 gets 7
      // and 8, wall 8 gets 1 and 2.
      if (i % 4 != 3)
        mesh.SetPolygonTexture(wall, 4, 1 + i % 8, 1 + (i + 1) % 8, uv, uv, {}, std::nullopt);
    }
    mesh.SetShadingParameters(kSceneShadingDefaults);
  }

  // Runs one frame: BeginFrame is given the mesh's totals before Draw submits to it, and the
  // polygon count is read while the frame is still open.
  void Frame(benchmark::State& state) {
    const ItemTotals totals = mesh.GetTotals();
    if (!projector.BeginFrame(totals.items, totals.vertices, totals.verticesPerItem,
                              totals.colorBytesPerItem))
      state.SkipWithError("frame");
    mesh.Draw(projector, placement);
    benchmark::DoNotOptimize(projector.Polygons().PolygonCount());
    projector.EndFrame();
  }

  // Members are constructed in this order, and `pairs`, then `mesh`, are built from the ones above
  // them, so moving a line could pass on an object not yet constructed.
  VertexTable vertices;
  VertexTable normals;
  VertexNormalTable pairs;
  Lights3D lights;
  TexturePolygons3D mesh;
  Projector projector;
  Transform3D placement;
};

// The mesh is built outside the timed loop, and the item count is in walls, so the reported rate
// is walls per second, not frames.
void BM_LitDrawOfThousandWalls(benchmark::State& state) {
  WallMesh m;
  m.mesh.SetShadingMethod(static_cast<int>(state.range(0)));
  for (auto _ : state)
    m.Frame(state);
  state.SetItemsProcessed(state.iterations() * kWalls);
}
BENCHMARK(BM_LitDrawOfThousandWalls)->Arg(kShadingLit)->ArgName("method");

// Same scene and loop as the lit run, so the difference between the two times comes from the
// shading method.
void BM_UnlitDrawOfThousandWalls(benchmark::State& state) {
  WallMesh m;
  m.mesh.SetShadingMethod(kShadingNone);
  for (auto _ : state)
    m.Frame(state);
  state.SetItemsProcessed(state.iterations() * kWalls);
}
BENCHMARK(BM_UnlitDrawOfThousandWalls);

}  // namespace
}  // namespace gyrovue

BENCHMARK_MAIN();
