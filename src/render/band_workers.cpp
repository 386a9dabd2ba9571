#include "render/band_workers.h"

#include <algorithm>
#include <system_error>

#include "render/rasterizer.h"

namespace gyrovue::render {
namespace {

// What a row of a span costs beyond its pixels (finding its ends, setting up its steppers), in
// pixels: it keeps bands of many narrow spans from being cut as cheap.
constexpr std::int64_t kRowOverheadPixels = 8;

}  // namespace

int DefaultDrawThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return static_cast<int>(std::min<unsigned>(cores, kDefaultMaxDrawThreads));
}

BandPolygon BandPolygonOf(const ScreenPolygon& polygon, const display::FrameTarget& frame) {
  BandPolygon banded{polygon};
  if (polygon.points == nullptr || polygon.count < 1 || frame.width < 1 || frame.height < 1)
    return banded;
  int top = frame.height - 1, bottom = 0, left = frame.width - 1, right = 0;
  for (int i = 0; i < polygon.count; ++i) {
    const int x = std::clamp(polygon.points[i].x, 0, frame.width - 1);
    const int y = std::clamp(polygon.points[i].y, 0, frame.height - 1);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, x);
    right = std::max(right, x);
  }
  banded.top = top;
  banded.bottom = bottom;
  banded.width = right - left + 1;
  return banded;
}

BandWorkers::BandWorkers(int threads) {
  const int wanted = std::clamp(threads, 1, kMaxDrawThreads);
  bands_.assign(static_cast<std::size_t>(wanted), RowBand{});
  try {
    workers_.reserve(static_cast<std::size_t>(wanted - 1));
    for (int band = 1; band < wanted; ++band)
      workers_.emplace_back([this, band] { Work(band); });
  } catch (const std::system_error&) {
    Stop();
  } catch (const std::bad_alloc&) {
    Stop();
  }
  bands_.resize(workers_.size() + 1);
}

BandWorkers::~BandWorkers() {
  Stop();
}

void BandWorkers::Stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& worker : workers_)
    worker.join();
  workers_.clear();
}

void BandWorkers::Draw(const display::FrameTarget& frame, std::span<const BandPolygon> polygons) {
  if (workers_.empty()) {
    for (const BandPolygon& p : polygons)
      RasterizePolygon(frame, p.polygon);
    bands_[0] = RowBand{0, frame.height};
    return;
  }
  {
    const std::lock_guard lock(mutex_);
    frame_ = frame;
    polygons_ = polygons;
    CutBands();
    pending_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  DrawBand(0);
  std::unique_lock lock(mutex_);
  finished_.wait(lock, [this] { return pending_ == 0; });
  polygons_ = {};
}

void BandWorkers::Work(int band) {
  std::uint64_t seen = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    lock.unlock();
    DrawBand(band);
    lock.lock();
    if (--pending_ == 0) finished_.notify_one();
  }
}

void BandWorkers::DrawBand(int band) const {
  const RowBand rows = bands_[static_cast<std::size_t>(band)];
  if (rows.first >= rows.end) return;
  for (const BandPolygon& p : polygons_) {
    if (p.bottom < rows.first || p.top >= rows.end) continue;
    RasterizePolygon(frame_, p.polygon, rows);
  }
}

void BandWorkers::CutBands() {
  const int height = std::max(frame_.height, 0);
  const auto rows = static_cast<std::size_t>(height) + 1;
  // Grown only for a taller frame than any before; a failed growth leaves the bands even.
  if (rowWork_.size() < rows) {
    try {
      rowWork_.resize(rows);
    } catch (const std::bad_alloc&) {
      rowWork_.clear();
    }
  }
  const int count = static_cast<int>(bands_.size());
  std::int64_t total = 0;
  if (rowWork_.size() >= rows) {
    std::fill(rowWork_.begin(), rowWork_.begin() + static_cast<std::ptrdiff_t>(rows), 0);
    for (const BandPolygon& p : polygons_) {
      if (p.top > p.bottom) continue;
      const std::int64_t work = p.width + kRowOverheadPixels;
      rowWork_[static_cast<std::size_t>(p.top)] += work;
      rowWork_[static_cast<std::size_t>(p.bottom) + 1] -= work;
      total += work * (p.bottom - p.top + 1);
    }
  }
  if (total <= 0) {
    for (int b = 0; b < count; ++b)
      bands_[static_cast<std::size_t>(b)] = RowBand{height * b / count, height * (b + 1) / count};
    return;
  }
  // Band b ends at the first row where the work done reaches b + 1 shares of the whole.
  int band = 0;
  int first = 0;
  std::int64_t perRow = 0, done = 0;
  for (int row = 0; row < height && band < count - 1; ++row) {
    perRow += rowWork_[static_cast<std::size_t>(row)];
    done += perRow;
    if (done * count >= total * (band + 1)) {
      bands_[static_cast<std::size_t>(band)] = RowBand{first, row + 1};
      first = row + 1;
      ++band;
    }
  }
  for (; band < count; ++band) {
    bands_[static_cast<std::size_t>(band)] = RowBand{first, band == count - 1 ? height : first};
  }
}

}  // namespace gyrovue::render
