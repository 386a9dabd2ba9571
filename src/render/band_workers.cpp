#include "render/band_workers.h"

#include <algorithm>
#include <system_error>

#include "platform/pixel_packing.h"
#include "render/rasterizer.h"

namespace gyrovue::render {
namespace {

// What a row of a span costs beyond its pixels (finding its ends, setting up its steppers), in
// pixels: it keeps bands of many narrow spans from being cut as cheap.
constexpr std::int64_t kRowOverheadPixels = 8;
// Polygons are handed to the bands in about this many parts of a frame, and at least so many at
// a time: often enough that the bands draw while the frame is built, seldom enough that waking
// them does not cost more than it brings.
constexpr std::size_t kPublishParts = 8;
constexpr std::size_t kPublishAtLeast = 32;
// In the published count: the frame has all its polygons.
constexpr std::uint32_t kClosed = std::uint32_t{1} << 31;

}  // namespace

int DefaultDrawThreads() {
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores == 0) return 1;
  return static_cast<int>(std::min<unsigned>(cores, kDefaultMaxDrawThreads));
}

namespace {

// BandReachOf into `reach`: a small struct returned is packed on the stack and loaded back whole,
// which stalls once per polygon.
void FindReach(const ScreenPolygon& polygon, const display::FrameTarget& frame, BandReach& reach) {
  reach = BandReach{};
  if (polygon.points == nullptr || polygon.count < 1 || frame.width < 1 || frame.height < 1) return;
  int top = frame.height - 1, bottom = 0, left = frame.width - 1, right = 0;
  for (int i = 0; i < polygon.count; ++i) {
    const int x = std::clamp(polygon.points[i].x, 0, frame.width - 1);
    const int y = std::clamp(polygon.points[i].y, 0, frame.height - 1);
    top = std::min(top, y);
    bottom = std::max(bottom, y);
    left = std::min(left, x);
    right = std::max(right, x);
  }
  reach.top = top;
  reach.bottom = bottom;
  reach.width = right - left + 1;
}

}  // namespace

BandReach BandReachOf(const ScreenPolygon& polygon, const display::FrameTarget& frame) {
  BandReach reach;
  FindReach(polygon, frame, reach);
  return reach;
}

void ClearRows(const display::FrameTarget& frame, const RowBand& rows) {
  if (frame.address == nullptr || frame.width < 1) return;
  const int first = std::max(rows.first, 0);
  const int end = std::min(rows.end, frame.height);
  for (int y = first; y < end; ++y)
    platform::FillPixels(frame.RowAddress(0, y), static_cast<std::size_t>(frame.width), 0);
}

BandWorkers::BandWorkers(int threads) {
  const int wanted = std::clamp(threads, 1, kMaxDrawThreads);
  bands_.assign(static_cast<std::size_t>(wanted), RowBand{});
  if (wanted > 1) {
    try {
      workers_.reserve(static_cast<std::size_t>(wanted - 1));
      for (int band = 1; band < wanted; ++band)
        workers_.emplace_back([this, band] { Work(band); });
    } catch (const std::system_error&) {
      Stop();
    } catch (const std::bad_alloc&) {
      Stop();
    }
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

bool BandWorkers::Begin(const display::FrameTarget& frame, std::size_t maxPolygons, bool clear) {
  if (maxPolygons >= kClosed) return false;
  if (polygons_.size() < maxPolygons || reach_.size() < maxPolygons) {
    try {
      polygons_.resize(maxPolygons);
      reach_.resize(maxPolygons);
    } catch (const std::bad_alloc&) {
      return false;
    }
  }
  added_ = 0;
  maxPolygons_ = maxPolygons;
  publishEvery_ = std::max(kPublishAtLeast, maxPolygons / kPublishParts);
  nextPublish_ = publishEvery_;
  if (workers_.empty()) {
    frame_ = frame;
    clear_ = clear;
    return true;
  }
  if (bandsHeight_ != frame.height) {
    const int count = Threads();
    const int height = std::max(frame.height, 0);
    for (int b = 0; b < count; ++b)
      bands_[static_cast<std::size_t>(b)] = RowBand{height * b / count, height * (b + 1) / count};
    bandsHeight_ = frame.height;
    firstShare_ = 1.0 / count;
  }
  published_.store(0, std::memory_order_relaxed);
  {
    const std::lock_guard lock(mutex_);
    frame_ = frame;
    clear_ = clear;
    pending_ = static_cast<int>(workers_.size());
    ++generation_;
  }
  wake_.notify_all();
  return true;
}

void BandWorkers::Add(const ScreenPolygon& polygon) {
  ScreenPolygon* slot = Next();
  if (slot == nullptr) return;
  *slot = polygon;
  AddNext();
}

ScreenPolygon* BandWorkers::Next() {
  return added_ < maxPolygons_ ? &polygons_[added_] : nullptr;
}

void BandWorkers::AddNext() {
  if (added_ >= maxPolygons_) return;
  FindReach(polygons_[added_], frame_, reach_[added_]);
  HandOver();
}

void BandWorkers::HandOver() {
  ++added_;
  if (added_ != nextPublish_) return;
  nextPublish_ += publishEvery_;
  if (!workers_.empty()) Publish(static_cast<std::uint32_t>(added_));
}

void BandWorkers::Publish(std::uint32_t value) {
  published_.store(value, std::memory_order_release);
  published_.notify_all();
}

void BandWorkers::Finish() {
  if (workers_.empty()) {
    if (clear_) ClearRows(frame_, RowBand{0, frame_.height});
    for (std::size_t i = 0; i < added_; ++i)
      RasterizePolygon(frame_, polygons_[i]);
    bands_[0] = RowBand{0, frame_.height};
    return;
  }
  Publish(static_cast<std::uint32_t>(added_) | kClosed);
  DrawBand(0);
  bool waited = false;
  {
    std::unique_lock lock(mutex_);
    waited = pending_ != 0;
    finished_.wait(lock, [this] { return pending_ == 0; });
  }
  // This thread built the frame before it drew its band: its band is made smaller while the
  // others wait for it, larger while it waits for them.
  const double most = 1.0 / Threads();
  firstShare_ = std::clamp(firstShare_ * (waited ? 1.05 : 0.95), most / 16, most);
  CutBands();
}

void BandWorkers::Draw(const display::FrameTarget& frame, std::span<const ScreenPolygon> polygons) {
  if (!Begin(frame, polygons.size())) return;
  for (const ScreenPolygon& p : polygons)
    Add(p);
  Finish();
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

void BandWorkers::DrawBand(int band) {
  const RowBand rows = bands_[static_cast<std::size_t>(band)];
  const display::FrameTarget frame = frame_;
  if (clear_) ClearRows(frame, rows);
  // Not resized while a frame is drawn.
  const ScreenPolygon* polygons = polygons_.data();
  const BandReach* reach = reach_.data();
  std::size_t done = 0;
  for (;;) {
    const std::uint32_t published = published_.load(std::memory_order_acquire);
    const std::size_t ready = published & ~kClosed;
    for (; done < ready; ++done) {
      const BandReach& p = reach[done];
      if (p.bottom >= rows.first && p.top < rows.end) RasterizePolygon(frame, polygons[done], rows);
    }
    if ((published & kClosed) != 0) return;
    published_.wait(published, std::memory_order_acquire);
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
  bandsHeight_ = frame_.height;
  std::int64_t total = 0;
  if (rowWork_.size() >= rows) {
    std::fill(rowWork_.begin(), rowWork_.begin() + static_cast<std::ptrdiff_t>(rows), 0);
    for (std::size_t i = 0; i < added_; ++i) {
      const BandReach& p = reach_[i];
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
  // Band b ends at the first row where the work done reaches its share and those before it: the
  // first band firstShare_ of the whole, the others the rest in equal parts.
  int band = 0;
  int first = 0;
  std::int64_t perRow = 0, done = 0;
  const auto whole = static_cast<double>(total);
  auto reaches = [&](int b) {
    return static_cast<double>(done) >=
           whole * (firstShare_ + (1.0 - firstShare_) * b / std::max(count - 1, 1));
  };
  for (int row = 0; row < height && band < count - 1; ++row) {
    perRow += rowWork_[static_cast<std::size_t>(row)];
    done += perRow;
    if (reaches(band)) {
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
