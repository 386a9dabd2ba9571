// The texture store as a tiled scene uses it: one file registered on thousands of walls, many
// distinct files, and frames that hold every wall's texture in turn under the viewer's budget.
// Files are served from memory; the counters are per iteration: "reads" files read, "decodes"
// JPEG decodes, "missing" walls drawn without their texture.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/file_source.h"
#include "image_fixtures.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue {
namespace {

using testing::Bytes;

// The viewer's start-up values: 900 handles to begin with and 256 MiB of texture memory.
constexpr std::uint32_t kHandles = 900;
constexpr std::uint64_t kBudget = std::uint64_t{256} << 20;
constexpr ColorRGB kPaletteArea[256] = {};

std::string NameOf(const char* stem, int i, const char* extension) {
  return std::string(stem) + std::to_string(i) + extension;
}

Bytes Pcx(int side, int seed) {
  return testing::EncodePcx(testing::PcxSpec{side, side, 1, 0,
                                             testing::PatternIndices(side, side, seed), true,
                                             testing::PatternPalette()});
}

Bytes Jpeg(int side, int seed) {
  return testing::EncodeJpeg(
      testing::JpegSpec{side, side, 3, testing::PatternRgb(side, side, seed), 85, false, 0});
}

void Prepare(imaging::JpegPixmapStore& store) {
  store.SetPixelFormat(imaging::PixelFormat::k565);
  store.SetPalette(kPaletteArea, 0, 0);
}

int TotalReads(const MemoryFileSource& files, const std::vector<std::string>& names) {
  int reads = 0;
  for (const std::string& name : names)
    reads += files.Reads(name);
  return reads;
}

// A wall's object rectangle; its corners do not matter to the store.
const Vertex3D kCorners[4] = {{0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}};

imaging::ImageId Register(imaging::JpegPixmapStore& store, const std::string& name,
                          bool withRectangle) {
  return store.LoadFile(name.c_str(), withRectangle ? "door" : nullptr,
                        withRectangle ? kCorners : nullptr, imaging::ImageKind::kUnknown, false);
}

// Arguments: walls, and 1 when every wall has an object rectangle.
void BM_OneFileOnManyWalls(benchmark::State& state) {
  const int walls = static_cast<int>(state.range(0));
  const bool rectangles = state.range(1) != 0;
  MemoryFileSource files;
  const std::vector<std::string> names = {"wall.pcx"};
  files.Add(names[0], Pcx(128, 1));
  const int readsBefore = TotalReads(files, names);
  for (auto _ : state) {
    imaging::FlatMemoryManager memory(kHandles, kBudget);
    imaging::JpegPixmapStore store(static_cast<std::uint32_t>(2 * walls), memory, files, nullptr);
    Prepare(store);
    for (int i = 0; i < walls; ++i) {
      if (Register(store, names[0], rectangles) == 0) state.SkipWithError(store.LastMessage());
    }
    benchmark::DoNotOptimize(memory.BytesInUse());
  }
  state.counters["reads"] = benchmark::Counter(TotalReads(files, names) - readsBefore,
                                               benchmark::Counter::kAvgIterations);
}

// Argument: the number of distinct files, one wall each.
void BM_DistinctFiles(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  MemoryFileSource files;
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(NameOf("t", i, ".pcx"));
    files.Add(names.back(), Pcx(64, i));
  }
  for (auto _ : state) {
    imaging::FlatMemoryManager memory(kHandles, kBudget);
    imaging::JpegPixmapStore store(static_cast<std::uint32_t>(2 * count), memory, files, nullptr);
    Prepare(store);
    for (const std::string& name : names) {
      if (Register(store, name, false) == 0) state.SkipWithError(store.LastMessage());
    }
    benchmark::DoNotOptimize(memory.BytesInUse());
  }
}

// A loaded place: `walls` walls around the viewer, wall i showing file i % names.size().
struct Place {
  MemoryFileSource files;
  std::vector<std::string> names;
  imaging::FlatMemoryManager memory{kHandles, kBudget};
  std::unique_ptr<imaging::JpegPixmapStore> store;
  std::vector<imaging::ImageId> ids;
  int decodes = 0;

  void Load(int walls) {
    store = std::make_unique<imaging::JpegPixmapStore>(
        static_cast<std::uint32_t>(2 * walls), memory, files,
        [this](imaging::JpegStatus status, const char*) {
          if (status == imaging::JpegStatus::kDecodeStarts) ++decodes;
        });
    Prepare(*store);
    for (int i = 0; i < walls; ++i) {
      const imaging::ImageId id =
          Register(*store, names[static_cast<std::size_t>(i) % names.size()], false);
      const float angle = 6.2831853f * static_cast<float>(i) / static_cast<float>(walls);
      store->SetDirection(id, Vector3D{std::cos(angle), std::sin(angle), 0}, false);
      ids.push_back(id);
    }
  }
};

// One frame as the projector draws it today: each wall's texture held and let go in turn.
// Returns the walls drawn without their texture.
int DrawFrame(imaging::JpegPixmapStore& store, const std::vector<imaging::ImageId>& ids) {
  store.NextFrame();
  store.SetViewDirection(Vector3D{0, 1, 0});
  int missing = 0;
  for (const imaging::ImageId id : ids) {
    const imaging::PixelHold hold = store.HoldPixels(id);
    if (!hold.Held()) {
      ++missing;
      continue;
    }
    benchmark::DoNotOptimize(hold.pixels[0]);
    store.ReleaseHold(id);
  }
  return missing;
}

void RunFrames(benchmark::State& state, Place& place) {
  DrawFrame(*place.store, place.ids);  // the first frame decodes what it needs
  const int readsBefore = TotalReads(place.files, place.names);
  const int decodesBefore = place.decodes;
  int missing = 0;
  for (auto _ : state)
    missing += DrawFrame(*place.store, place.ids);
  state.counters["reads"] = benchmark::Counter(TotalReads(place.files, place.names) - readsBefore,
                                               benchmark::Counter::kAvgIterations);
  state.counters["decodes"] =
      benchmark::Counter(place.decodes - decodesBefore, benchmark::Counter::kAvgIterations);
  state.counters["missing"] = benchmark::Counter(missing, benchmark::Counter::kAvgIterations);
}

// Argument: walls, over 8 PCX files of 256 x 256 (128 KiB each in the frame's format).
void BM_FrameOfTiledWalls(benchmark::State& state) {
  Place place;
  for (int i = 0; i < 8; ++i) {
    place.names.push_back(NameOf("tile", i, ".pcx"));
    place.files.Add(place.names.back(), Pcx(256, i));
  }
  place.Load(static_cast<int>(state.range(0)));
  RunFrames(state, place);
}

// Argument: distinct JPEG files of 256 x 256, one wall each.
void BM_FrameOfDistinctJpegs(benchmark::State& state) {
  Place place;
  for (int i = 0; i < state.range(0); ++i) {
    place.names.push_back(NameOf("photo", i, ".jpg"));
    place.files.Add(place.names.back(), Jpeg(256, i));
  }
  place.Load(static_cast<int>(state.range(0)));
  RunFrames(state, place);
}

BENCHMARK(BM_OneFileOnManyWalls)
    ->Args({3000, 0})
    ->Args({3000, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DistinctFiles)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FrameOfTiledWalls)->Arg(301)->Arg(3000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameOfDistinctJpegs)->Arg(576)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gyrovue
