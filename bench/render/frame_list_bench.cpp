// The frame polygon list without pixels: classify, key, sort, and clip every polygon that needs it,
// for a scene of quads spread through and around the view (the counters say how many are drawn
// and how many vertices the clipper produced). Drawing is replaced by the clip the projector would
// do.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "render/camera3d.h"
#include "render/depth_sorter.h"
#include "render/frame_polygon_list.h"
#include "render/polygon_clipper.h"

namespace gyrovue {

using render::AttributeKind;
using render::Camera3D;
using render::kOutAll;
using render::RecordType;
using render::SortMode;

namespace {

constexpr unsigned kCorners = 4;
constexpr int kRecordBytes = 24;  // per-vertex texture records, as the unshaded textured type

// Maps clip space to a 480 x 360 screen like the projector, so the clipper's un-project and
// re-project cost what they cost in a frame.
class BenchCamera : public Camera3D {
 public:
  BenchCamera()
      : Camera3D(Vector3D{1, 0, 0}, Vector3D{0, 0, 1}, Vector3D{0, 1, 0}, Vertex3D{0, 0, 0}, 10,
                 239 / 2.5f, 179 / 1.8f) {
    // 60 degrees across, square pixels, as start-up sets it.
    SetViewWindow(10, 239 / 41.4f, 179 / 41.4f);
  }
  void Project(Vertex3D& p) const override {
    p.x = 239.f * p.x / p.z + 240.f;
    p.y = 180.f - 179.f * p.y / p.z;
  }
  void Unproject(Vertex3D& p) const override {
    p.x = (p.x - 240.f) * p.z / 239.f;
    p.y = p.z * (180.f - p.y) / 179.f;
  }
};

// The frame list, sort and clipper as the projector drives them; drawing is replaced by the clip
// the projector would do, counted.
struct BenchFrame {
  void RenderPolygons(SortMode mode) {
    for (const render::SortEntry& entry : sorter.SortFrame(list, mode, camera.Near())) {
      ++drawn;
      if (entry.inside) continue;
      const int* indices = list.RowOf(static_cast<unsigned>(entry.polygon));
      const unsigned n = list.RowVertexCount(indices);
      render::ClippedPolygon out;
      if (clipper.Clip(list, camera, indices, n,
                       {attributes.data(), kRecordBytes, AttributeKind::Texture24}, kOutAll, out))
        clippedVertices += out.count;
    }
  }
  void EndFrame() {
    list.End();
    sorter.Release();
  }

  BenchCamera camera;
  render::FramePolygonList list;
  render::DepthSorter sorter;
  render::PolygonClipper clipper;
  std::vector<std::uint8_t> attributes =
      std::vector<std::uint8_t>(std::size_t{kCorners} * kRecordBytes, 0);
  std::uint64_t drawn = 0, clippedVertices = 0;
};

// World-space quads facing the viewer, spread over a region a little wider than the view.
std::vector<Vertex3D> MakeScene(unsigned polygons) {
  std::vector<Vertex3D> v;
  std::uint32_t seed = 2026;
  auto next = [&seed]() {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / static_cast<float>(1u << 24);
  };
  for (unsigned i = 0; i < polygons; ++i) {
    const float depth = 200 * next();
    const float x = (next() * 2.2f - 1.1f) * 0.577f * (depth + 10);
    const float z = (next() * 2.2f - 1.1f) * 0.433f * (depth + 10);
    const float size = 0.02f * depth + 2;
    v.push_back({x - size, depth, z - size});
    v.push_back({x + size, depth, z - size});
    v.push_back({x + size, depth + size, z + size});
    v.push_back({x - size, depth + size, z + size});
  }
  return v;
}

void Submit(BenchFrame& frame, const std::vector<Vertex3D>& scene, unsigned polygons) {
  frame.list.Begin(polygons, polygons * kCorners, kCorners, 1);
  unsigned first = 0;
  Vertex3D* block = frame.list.ReserveVertices(polygons * kCorners, first);
  std::copy(scene.begin(), scene.end(), block);
  frame.list.ProjectReserved(frame.camera, first, nullptr, nullptr);
  const std::uint8_t colour = 1;
  for (unsigned i = 0; i < polygons; ++i) {
    int* row = frame.list.AddPolygon(&colour, RecordType::RgbUnshaded, 1);
    for (unsigned k = 0; k < kCorners; ++k)
      row[k] = static_cast<int>(first + i * kCorners + k + 1);
  }
}

// RenderPolygons alone on a submitted frame (it may run again: it only re-sorts).
void BM_RenderPolygons(benchmark::State& state) {
  const unsigned polygons = static_cast<unsigned>(state.range(0));
  const std::vector<Vertex3D> scene = MakeScene(polygons);
  BenchFrame camera;
  Submit(camera, scene, polygons);
  for (auto _ : state) {
    camera.RenderPolygons(SortMode::VisibleMean);
    benchmark::DoNotOptimize(camera.clippedVertices);
  }
  state.counters["drawn/frame"] = benchmark::Counter(static_cast<double>(camera.drawn) /
                                                     static_cast<double>(state.iterations()));
  state.counters["clipped vertices/frame"] = benchmark::Counter(
      static_cast<double>(camera.clippedVertices) / static_cast<double>(state.iterations()));
  state.SetItemsProcessed(state.iterations() * polygons);
}
BENCHMARK(BM_RenderPolygons)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// The whole per-frame cycle: buffers, reserve, transform and project, add, render, free.
void BM_FrameCycle(benchmark::State& state) {
  const unsigned polygons = static_cast<unsigned>(state.range(0));
  const std::vector<Vertex3D> scene = MakeScene(polygons);
  BenchFrame camera;
  for (auto _ : state) {
    Submit(camera, scene, polygons);
    camera.RenderPolygons(SortMode::VisibleMean);
    camera.EndFrame();
    benchmark::DoNotOptimize(camera.clippedVertices);
  }
  state.SetItemsProcessed(state.iterations() * polygons);
}
BENCHMARK(BM_FrameCycle)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gyrovue

BENCHMARK_MAIN();
