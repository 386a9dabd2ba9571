// Texture loads through the store against plain loops over the same bytes in the same binary:
// JPEG against libjpeg decoding from memory into RGB rows; PCX and xPC against a loop that
// decodes (or copies) the bytes and converts them to 5-6-5.
//
// Images: bench/data/plasma1024.jpg (ImageMagick `convert -seed 1 -size 1024x1024 plasma:
// -quality 85`) and noisy1024.jpg (the same with `-attenuate 0.5 +noise Gaussian`). The PCX and
// xPC files are made from the plasma image at start-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/support/scratch_folder.h"
#include "image_fixtures.h"
#include "imaging/colour_conversion.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"

namespace gyrovue {
namespace {

using testing::Bytes;

const std::string kData = GYROVUE_BENCH_DATA;

struct Files {
  test_support::ScratchFolder dir{"gyrovue-imaging-bench"};
  Bytes plasmaRgb;
  int width = 0, height = 0;
  std::string pcx, bpc, tpc;
  Bytes pcxBytes, bpcBytes, tpcBytes;
  testing::Palette palette{};
};

// A 256-colour version of the plasma image (3-3-2 bits) as PCX and BPC, and its colours as TPC.
Files& BenchFiles() {
  // Destroyed at exit, which takes the scratch folder away.
  static const std::unique_ptr<Files> files = [] {
    auto f = std::make_unique<Files>();
    int components = 0;
    testing::DecodeJpegPlain(testing::ReadFile(kData + "/plasma1024.jpg"), &f->width, &f->height,
                             &components, &f->plasmaRgb);
    for (int i = 0; i < 256; ++i) {
      f->palette[i] = ColorRGB{static_cast<std::uint8_t>((i >> 5) * 255 / 7),
                               static_cast<std::uint8_t>(((i >> 2) & 7) * 255 / 7),
                               static_cast<std::uint8_t>((i & 3) * 255 / 3)};
    }
    const std::size_t n = static_cast<std::size_t>(f->width) * f->height;
    Bytes indices(n), bgr(n * 3), paletteBytes;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = &f->plasmaRgb[i * 3];
      indices[i] = static_cast<std::uint8_t>((p[0] >> 5) << 5 | (p[1] >> 5) << 2 | (p[2] >> 6));
      bgr[i * 3] = p[2];
      bgr[i * 3 + 1] = p[1];
      bgr[i * 3 + 2] = p[0];
    }
    for (const ColorRGB& c : f->palette)
      paletteBytes.insert(paletteBytes.end(), {c.red, c.green, c.blue});
    f->pcxBytes =
        testing::EncodePcx(testing::PcxSpec{f->width, f->height, 1, 0, indices, true, f->palette});
    f->bpcBytes = testing::EncodeXpc(f->width, f->height, indices, paletteBytes);
    f->tpcBytes = testing::EncodeXpc(f->width, f->height, bgr);
    f->pcx = f->dir.File("plasma.pcx");
    f->bpc = f->dir.File("plasma.bpc");
    f->tpc = f->dir.File("plasma.tpc");
    test_support::WriteBytes(f->pcx, f->pcxBytes.data(), f->pcxBytes.size());
    test_support::WriteBytes(f->bpc, f->bpcBytes.data(), f->bpcBytes.size());
    test_support::WriteBytes(f->tpc, f->tpcBytes.data(), f->tpcBytes.size());
    return f;
  }();
  return *files;
}

// Each iteration releases the image and brings it back, which reads (or decodes) it again.
void StoreLoad(benchmark::State& state, const std::string& path) {
  imaging::FlatMemoryManager memory(900);
  imaging::JpegPixmapStore store(4, memory, nullptr);
  store.SetPixelFormat(imaging::PixelFormat::k565);
  static constexpr ColorRGB kPaletteArea[256] = {};
  store.SetPalette(kPaletteArea, 0, 0);
  const imaging::ImageId id =
      store.LoadFile(path.c_str(), nullptr, nullptr, imaging::ImageKind::kUnknown, false);
  if (id == 0 || store.Width(id) == 0) {
    state.SkipWithError(store.LastMessage());
    return;
  }
  const int pixels = store.Width(id) * store.Height(id);
  for (auto _ : state) {
    store.ReleaseAll();
    int rows = 1;
    const std::uint8_t* p = store.AccessRows(id, &rows, 0, 0, nullptr);
    benchmark::DoNotOptimize(p);
    store.EndAccess();
    if (p == nullptr) state.SkipWithError(store.LastMessage());
  }
  state.SetItemsProcessed(state.iterations() * pixels);
}

// The plain loops work in buffers allocated once, so that they are the cheapest form of the work.
// libjpeg-turbo from memory into a full-size RGB image.
void BM_JpegPlainRgb(benchmark::State& state, const char* name) {
  const Bytes data = testing::ReadFile(kData + "/" + name);
  int w = 0, h = 0, c = 0;
  Bytes probe;
  testing::DecodeJpegPlain(data, &w, &h, &c, &probe);
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 3);
  for (auto _ : state) {
    if (!testing::DecodeJpegRgbInto(data, rgb.data(), rgb.size()))
      state.SkipWithError("decode failed");
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_JpegStore565(benchmark::State& state, const char* name) {
  StoreLoad(state, kData + "/" + name);
}

// The plain PCX loop: run-length decode into an index image, then a table lookup into 5-6-5.
void BM_PcxPlain565(benchmark::State& state) {
  Files& f = BenchFiles();
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  std::uint16_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = imaging::Pack565(f.palette[i].red, f.palette[i].green, f.palette[i].blue);
  const int bpl = (f.width + 1) / 2 * 2;
  std::vector<std::uint8_t> indexBuffer(n);
  std::vector<std::uint16_t> outBuffer(n);
  for (auto _ : state) {
    std::uint8_t* indices = indexBuffer.data();
    std::uint16_t* out = outBuffer.data();
    const std::uint8_t* in = f.pcxBytes.data() + 128;
    for (int y = 0; y < f.height; ++y) {
      std::uint8_t* row = indices + static_cast<std::size_t>(y) * f.width;
      int x = 0;
      while (x < bpl) {
        int count = 1, value = *in++;
        if (value >= 192) {
          count = value & 63;
          value = *in++;
        }
        if (x < f.width) {
          std::memset(row + x, value, static_cast<std::size_t>(std::min(count, f.width - x)));
        }
        x += count;
      }
    }
    for (std::size_t i = 0; i < n; ++i)
      out[i] = table[indices[i]];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_PcxStore565(benchmark::State& state) {
  StoreLoad(state, BenchFiles().pcx);
}

// The plain xPC loops: copy the pixels out of the file's bytes, then convert.
void BM_BpcPlain565(benchmark::State& state) {
  Files& f = BenchFiles();
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  std::uint16_t table[256];
  for (int i = 0; i < 256; ++i)
    table[i] = imaging::Pack565(f.palette[i].red, f.palette[i].green, f.palette[i].blue);
  std::vector<std::uint8_t> indexBuffer(n);
  std::vector<std::uint16_t> outBuffer(n);
  for (auto _ : state) {
    std::uint8_t* indices = indexBuffer.data();
    std::uint16_t* out = outBuffer.data();
    std::memcpy(indices, f.bpcBytes.data() + 4, n);
    for (std::size_t i = 0; i < n; ++i)
      out[i] = table[indices[i]];
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_BpcStore565(benchmark::State& state) {
  StoreLoad(state, BenchFiles().bpc);
}

void BM_TpcPlain565(benchmark::State& state) {
  Files& f = BenchFiles();
  const std::size_t n = static_cast<std::size_t>(f.width) * f.height;
  std::vector<std::uint8_t> bgrBuffer(n * 3);
  std::vector<std::uint16_t> outBuffer(n);
  for (auto _ : state) {
    std::uint8_t* bgr = bgrBuffer.data();
    std::uint16_t* out = outBuffer.data();
    std::memcpy(bgr, f.tpcBytes.data() + 4, n * 3);
    for (std::size_t i = 0; i < n; ++i)
      out[i] = imaging::Pack565(bgr[3 * i + 2], bgr[3 * i + 1], bgr[3 * i]);
    benchmark::DoNotOptimize(out);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(n));
}

void BM_TpcStore565(benchmark::State& state) {
  StoreLoad(state, BenchFiles().tpc);
}

BENCHMARK_CAPTURE(BM_JpegPlainRgb, plasma1024, "plasma1024.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegStore565, plasma1024, "plasma1024.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegPlainRgb, noisy1024, "noisy1024.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_JpegStore565, noisy1024, "noisy1024.jpg")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxPlain565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PcxStore565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BpcPlain565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BpcStore565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TpcPlain565)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TpcStore565)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace gyrovue

BENCHMARK_MAIN();
