// A frame rasterised on several threads. The frame's screen polygons are collected in painter's
// order and then drawn in horizontal bands, one band per thread, every thread drawing every
// polygon that reaches its band over the band's rows only. Each polygon is scan converted whole
// and its edges stepped exactly to the band's first row, so a band's pixels are the ones one
// thread drawing the whole frame gives them, and the frame is the same however many threads draw
// it.
//
// The threads are started once and wait between frames; a frame allocates nothing. The thread
// that asks for the frame draws one band itself.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "display/frame.h"
#include "render/raster_types.h"
#include "render/screen_polygon.h"

namespace gyrovue::render {

// Threads a frame is drawn with unless told otherwise: the machine's cores, at most this many.
inline constexpr int kDefaultMaxDrawThreads = 8;
// No more threads than this are started, whatever is asked.
inline constexpr int kMaxDrawThreads = 64;

int DefaultDrawThreads();

// `polygon` with its rows and width in `frame`.
BandPolygon BandPolygonOf(const ScreenPolygon& polygon, const display::FrameTarget& frame);

class BandWorkers {
 public:
  // Draws with `threads` threads (1 to kMaxDrawThreads; others are brought into that range): the
  // caller's and threads - 1 started here. When one of them cannot be started, none is kept and
  // every frame is drawn on the caller's thread.
  explicit BandWorkers(int threads);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  // The bands a frame is drawn in: 1 when no thread was started.
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Fills every polygon into the frame, in order, band by band; returns once all bands are
  // drawn. The polygons and everything they point to must stay valid and unchanged until then.
  void Draw(const display::FrameTarget& frame, std::span<const BandPolygon> polygons);

  // The bands of the last Draw, top to bottom, for tests.
  std::span<const RowBand> LastBands() const { return bands_; }

 private:
  void Work(int band);
  void DrawBand(int band) const;
  // Cuts the frame's rows into Threads() bands of about the same fill work.
  void CutBands();
  void Stop();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // Guarded by mutex_: the frame being drawn (a new number each Draw), the bands still being
  // drawn, and whether the workers are to end.
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
  // Written by Draw before the workers are woken, read by them until they report back.
  display::FrameTarget frame_;
  std::span<const BandPolygon> polygons_;
  std::vector<RowBand> bands_;
  // Per row, the change in fill work from the row before; kept for the largest frame yet.
  std::vector<std::int64_t> rowWork_;
};

}  // namespace gyrovue::render
