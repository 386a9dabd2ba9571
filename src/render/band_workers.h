// A frame rasterised on several threads. The frame's screen polygons are handed over one by one
// in painter's order as the frame cycle builds them, and drawn in horizontal bands, one band per
// thread, every thread drawing every polygon that reaches its band over the band's rows only,
// as soon as it has been handed over. Each polygon is scan converted whole and its edges stepped
// exactly to the band's first row, so a band's pixels are the ones one thread drawing the whole
// frame gives them, and the frame is the same however many threads draw it and wherever the
// bands are cut.
//
// The threads are started once and wait between frames; a frame allocates nothing unless it has
// more polygons than any before it. The bands of a frame are cut by the fill work of the frame
// before, which is known before the first polygon is handed over.

#pragma once

#include <atomic>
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

// The rows of `frame` a polygon reaches, its corners clamped into the frame as the scan
// conversion clamps them, and how wide it is there, which the bands are cut by.
struct BandReach {
  int top = 0;
  int bottom = -1;
  int width = 0;
};
BandReach BandReachOf(const ScreenPolygon& polygon, const display::FrameTarget& frame);

// Sets the frame's pixels in `rows` (within the frame) to 0, as the back surface is cleared.
void ClearRows(const display::FrameTarget& frame, const RowBand& rows);

class BandWorkers {
  static constexpr std::size_t kCacheLineBytes = 64;

 public:
  // Draws with `threads` threads (1 to kMaxDrawThreads; others are brought into that range): the
  // caller's, which draws the first band once it has handed every polygon over, and threads - 1
  // started here. When one of them cannot be started, none is kept and every frame is drawn on
  // the caller's thread as it finishes.
  explicit BandWorkers(int threads);
  ~BandWorkers();
  BandWorkers(const BandWorkers&) = delete;
  BandWorkers& operator=(const BandWorkers&) = delete;

  // The bands a frame is drawn in: 1 when no thread was started.
  int Threads() const { return static_cast<int>(workers_.size()) + 1; }

  // Starts a frame of at most `maxPolygons` polygons; false (nothing started, nothing cleared)
  // when there is no room for that many. With `clear`, each band clears its rows before it draws
  // its first polygon, so that the frame's clear is shared out like its fills.
  bool Begin(const display::FrameTarget& frame, std::size_t maxPolygons, bool clear = false);
  // Hands the next polygon over; it and everything it points to must stay valid and unchanged
  // until Finish returns. Ignored past maxPolygons.
  void Add(const ScreenPolygon& polygon);
  // Where the next polygon may be built in place, so that it is not copied: the polygon in it is
  // handed over by AddNext, which finds its rows; until then the bands do not read it, and
  // building another one there instead is fine. Null past maxPolygons.
  ScreenPolygon* Next();
  void AddNext();
  // Returns once every polygon handed over is drawn in every band.
  void Finish();

  // Begin, Add each polygon, Finish.
  void Draw(const display::FrameTarget& frame, std::span<const ScreenPolygon> polygons);

  // The bands, top to bottom, that the next frame is drawn in when it is as high as the last
  // one: cut by the last frame's fill work. For tests.
  std::span<const RowBand> NextBands() const { return bands_; }

 private:
  void Work(int band);
  void DrawBand(int band);
  // Cuts the frame's rows into Threads() bands of about the same fill work of the frame just
  // drawn, for the next frame of the same height.
  void CutBands();
  // Counts polygon added_ in, publishing the polygons so far when a part is complete.
  void HandOver();
  void Publish(std::uint32_t value);
  void Stop();

  std::vector<std::thread> workers_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable finished_;
  // Guarded by mutex_: the frame being drawn (a new number each Begin), the bands still being
  // drawn, and whether the workers are to end.
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  bool stopping_ = false;
  // Written by Begin before the workers are woken, read by them until they report back.
  display::FrameTarget frame_;
  bool clear_ = false;
  std::vector<RowBand> bands_;
  int bandsHeight_ = -1;  // the frame height the bands were cut for
  // The first band's part of the fill work: the caller's thread draws it after building the frame.
  double firstShare_ = 1.0;
  // The frame's polygons and their reach: the first `published_` of them may be drawn; kClosed
  // in it says no more will come. Only the frame cycle's thread writes any of them. Every band
  // reads every reach, only the bands a polygon reaches read the polygon: kept apart, the
  // polygons' cache lines are not shared by every thread, which would make writing them next
  // frame slow.
  std::vector<ScreenPolygon> polygons_;
  std::vector<BandReach> reach_;
  std::size_t maxPolygons_ = 0;  // as Begin was told
  // What the frame cycle's thread writes for every polygon, and what it publishes them by, each
  // on a cache line of its own: on the lines the bands read while they draw, every write would
  // take the line from all of them.
  alignas(kCacheLineBytes) std::size_t added_ = 0;
  std::size_t publishEvery_ = 1;
  std::size_t nextPublish_ = 1;  // added_ at which the next part is published
  alignas(kCacheLineBytes) std::atomic<std::uint32_t> published_{0};
  // Per row, the change in fill work from the row before; kept for the largest frame yet.
  alignas(kCacheLineBytes) std::vector<std::int64_t> rowWork_;
};

}  // namespace gyrovue::render
