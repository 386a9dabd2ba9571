// How loading grows with what is loaded. Each load is timed with its items (/1) and, at the same
// size, without them (/0): the tables, the store and the file's fixed parts stay, so the
// difference is what the items cost. bench/loads/report divides those differences between sizes.
#include <benchmark/benchmark.h>

#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "app/scene_config.h"
#include "app/settings.h"
#include "foundation/file_source.h"
#include "foundation/path_resolution.h"
#include "geometry/lights3d.h"
#include "imaging/list_memory_manager.h"
#include "models/model_messages.h"
#include "render/camera3d.h"
#include "scene/load_scene_object.h"
#include "scene/scene_manager.h"

namespace gyrovue {
namespace {

class Silence final : public models::ModelMessageSink {
 public:
  void Write(std::string_view, std::uint32_t) override {}
};

class NoSceneMessages final : public app::SceneMessageSink {
 public:
  void Report(std::string_view, std::uint32_t) override {}
};

// Wall k of a row along x: its left edge is wall k - 1's right edge, and every wall faces -y, so
// both corners and normals are shared as a real model shares them.
std::string WallLine(int k) {
  const int x0 = 10 * k, x1 = x0 + 10;
  char line[200];
  std::snprintf(line, sizeof line,
                "floor 1 2 3 4 5 6 %d 0 20 0 -1 0 %d 0 0 0 -1 0 %d 0 0 0 -1 0 %d 0 20 0 -1 0\n", x0,
                x0, x1, x1);
  return line;
}

// The same wall as a textured rectangle, one (u, v) per corner, taking the texture named before it.
std::string TexturedWallLine(int k) {
  const int x0 = 10 * k, x1 = x0 + 10;
  char line[220];
  std::snprintf(
      line, sizeof line,
      "texturerectangle 1 2 3 4 5 6 %d 0 20 0 -1 0 0 0 %d 0 0 0 -1 0 0 9 %d 0 0 0 -1 0 9 9 "
      "%d 0 20 0 -1 0 9 0\n",
      x0, x0, x1, x1);
  return line;
}

struct Loader {
  explicit Loader(FileSource& files, std::string folder) : memory(900), lights(1) {
    context.files = &files;
    context.memoryManager = &memory;
    context.lights = &lights;
    context.modelMessages = &silence;
    context.sceneFolder = std::move(folder);
  }

  void Load(scene::RecordKind kind, const char* name, const models::ModelTableSizes& sizes) {
    scene::SceneRecord record;
    record.kind = kind;
    const std::size_t length = std::string_view(name).size() + 1;
    record.name = std::make_unique<char[]>(length);
    std::copy(name, name + length, record.name.get());
    record.sizes = sizes;
    if (scene::LoadSceneObject(record, context) != scene::LoadResult::kLoaded)
      std::fprintf(stderr, "loads_bench: %s did not load\n", name);
  }

  imaging::ListMemoryManager memory;
  geometry::Lights3D lights;
  Silence silence;
  scene::SceneLoadContext context;
};

bool WithItems(const benchmark::State& state) {
  return state.range(1) != 0;
}

int Items(const benchmark::State& state) {
  return static_cast<int>(state.range(0));
}

void BM_Walls(benchmark::State& state) {
  const int n = Items(state);
  std::string model;
  for (int k = 0; WithItems(state) && k < n; ++k)
    model += WallLine(k);
  MemoryFileSource files;
  files.Add("walls.mdl", model);
  Loader loader(files, "");
  for (auto _ : state)
    loader.Load(scene::RecordKind::kTexturedMesh, "walls.mdl", {4 * n, 4 * n, 4 * n, n});
}

void BM_SceneRecords(benchmark::State& state) {
  const int n = Items(state);
  std::string text = "objectstotal " + std::to_string(n) + "\nobjectvisiblerangeradius 100\n";
  for (int k = 0; WithItems(state) && k < n; ++k)
    text += "object place" + std::to_string(k) + ".mdl " + std::to_string(300 * k) + " 0 0\n";
  NoSceneMessages messages;
  for (auto _ : state) {
    app::Settings settings;
    std::unique_ptr<scene::SceneManager> scene;
    app::ReadSceneConfigText(text, messages, settings, nullptr, scene);
    benchmark::DoNotOptimize(scene.get());
  }
}

// Identical strokes: past the first 254 their end points move on to new shared slots.
void BM_Strokes(benchmark::State& state) {
  const int n = Items(state);
  std::string text;
  for (int k = 0; WithItems(state) && k < n; ++k)
    text += "stroke 0 0 0 1 0 0 0 0 1\n";
  MemoryFileSource files;
  files.Add("same.stk", text);
  Loader loader(files, "");
  for (auto _ : state)
    loader.Load(scene::RecordKind::kStrokes, "same.stk", {2 * n + 2, n + 1, 0, n + 1});
}

// n named strokes, each related by name to the next one; without items, the strokes alone.
void BM_StrokeRelations(benchmark::State& state) {
  const int n = Items(state);
  std::string text;
  for (int k = 0; k < n; ++k) {
    text += "stroke " + std::to_string(k) + " 0 0 " + std::to_string(k) + " 1 0 0 0 1\n";
    text += "name s" + std::to_string(k) + "\n";
  }
  for (int k = 0; WithItems(state) && k < n; ++k)
    text += "relative s" + std::to_string(k) + " s" + std::to_string((k + 1) % n) + "\n";
  MemoryFileSource files;
  files.Add("related.stk", text);
  Loader loader(files, "");
  for (auto _ : state)
    loader.Load(scene::RecordKind::kStrokes, "related.stk", {2 * n + 2, n + 1, 0, n + 1});
}

// A folder of n files on disk, made once per size and removed at exit.
class TextureFolder {
 public:
  explicit TextureFolder(int n) {
    char pattern[] = "/tmp/gyrovue-loads-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) return;
    path_ = pattern;
    for (int k = 0; k < n; ++k)
      std::ofstream(path_ + "/have" + std::to_string(k) + ".pcx");
  }
  ~TextureFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  TextureFolder(const TextureFolder&) = delete;
  TextureFolder& operator=(const TextureFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

std::map<int, std::unique_ptr<TextureFolder>>& Folders() {
  static std::map<int, std::unique_ptr<TextureFolder>> folders;
  return folders;
}

// The same from end to end: n textured walls in a folder of n files, loaded as a scene object;
// with items each wall names a texture the folder lacks, which the store is then asked for.
void BM_MissingTextures(benchmark::State& state) {
  const int n = Items(state);
  std::unique_ptr<TextureFolder>& folder = Folders()[n];
  if (!folder) folder = std::make_unique<TextureFolder>(n);
  std::string model;
  for (int k = 0; k < n; ++k) {
    if (WithItems(state)) model += "texture gone" + std::to_string(k) + ".pcx noobject\n";
    model += TexturedWallLine(k);
  }
  std::ofstream(folder->Path() + "/missing.mdl", std::ios::binary) << model;
  SystemFileSource disk;
  Loader loader(disk, folder->Path());
  for (auto _ : state)
    loader.Load(scene::RecordKind::kTexturedMesh, "missing.mdl", {4 * n, 4 * n, 4 * n, n});
}

// n texture names that match no file, looked up as the textured model reader looks them up
// (the scene's folder, the model's, then as written) in a folder of n files, with the listings
// one load keeps. Without items the listings are made and nothing is looked up.
void BM_MissingTextureLookups(benchmark::State& state) {
  const int n = Items(state);
  std::unique_ptr<TextureFolder>& folder = Folders()[n];
  if (!folder) folder = std::make_unique<TextureFolder>(n);
  const std::string folders[] = {folder->Path(), folder->Path()};
  SystemFileSource disk;
  for (auto _ : state) {
    FolderListings listings(disk);
    for (int k = 0; WithItems(state) && k < n; ++k) {
      const std::string name = "gone" + std::to_string(k) + ".pcx";
      benchmark::DoNotOptimize(ResolveFileName(disk, name, folders, &listings));
    }
  }
}

// A viewer outside every one of a million ranges: what each frame there spends finding that no
// range holds it. With `scanned` the search is given a transform that moves nothing but is not
// the identity, which takes it through every record in turn, as every search once did.
void OutsideEveryRange(benchmark::State& state, bool scanned) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  scene::SceneManager manager(n, nullptr, 1, nullptr);
  const std::uint32_t side = 1000;
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::uint32_t column = k % side, row = k / side;
    const Vertex3D at{300.0f * static_cast<float>(column), 300.0f * static_cast<float>(row), 0};
    manager.RegisterObject("place.mdl", scene::RecordKind::kTexturedMesh, at, 100, {4, 4, 4, 1},
                           nullptr);
  }
  render::Camera3D viewer({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {150, 150, 0}, 10, 1, 1);
  Transform3D transform;
  if (scanned) transform.Translate({0, 0, 0});
  for (auto _ : state)
    benchmark::DoNotOptimize(manager.UpdateCurrent(viewer, transform));
}

void BM_OutsideEveryRange(benchmark::State& state) {
  OutsideEveryRange(state, false);
}

void BM_OutsideEveryRangeScanned(benchmark::State& state) {
  OutsideEveryRange(state, true);
}

void Sizes(benchmark::internal::Benchmark* b) {
  for (int n : {1000, 10000, 100000}) {
    b->Args({n, 0});
    b->Args({n, 1});
  }
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_Walls)->Apply(Sizes);
BENCHMARK(BM_SceneRecords)->Apply(Sizes);
BENCHMARK(BM_Strokes)->Apply(Sizes);
BENCHMARK(BM_StrokeRelations)->Apply(Sizes);
BENCHMARK(BM_MissingTextureLookups)->Apply(Sizes);
BENCHMARK(BM_MissingTextures)->Apply(Sizes);
BENCHMARK(BM_OutsideEveryRange)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OutsideEveryRangeScanned)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gyrovue

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gyrovue::Folders().clear();
  return 0;
}
