// Polygon scan conversion: one closed polygon in integer screen points becomes runs of horizontal
// spans, each run handed to a span sink that writes the pixels.
//
// Fill rule: rows from the top corner to the bottom corner inclusive, each span from its left x to
// its right x inclusive, so a polygon covers its boundary pixels on all four sides (no top-left
// rule): the square (10, 10)-(20, 20) fills 11 x 11 pixels. Corners are clamped into the frame
// first, and every span end is an exact interpolation between two clamped corners, so spans stay
// in the frame. The polygon should be monotone in y (one left and one right chain); other input
// still ends and stays in the frame, it may only leave holes.
#pragma once

#include <algorithm>
#include <array>
#include <cassert>
#include <climits>
#include <cstdint>

#include "display/frame.h"
#include "render/raster_types.h"
#include "render/stepper.h"
#include "render/texture_view.h"

namespace gyrovue::render {

// The frame can take spans: locked, 16 bits per pixel, and its rows as wide as it says.
inline bool FrameDrawable(const display::FrameTarget& frame) {
  return frame.address != nullptr && frame.width > 0 && frame.height > 0 &&
         frame.bytesPerPixel == 2 && frame.pitch >= frame.width;
}

namespace detail {

// The polygon as the filler sees it: corners clamped into the frame, and a corner equal to the one
// before it (cyclically) left out, without changing the caller's arrays. When every corner is the
// same, the last one stands for all. A polygon of up to kCachedCorners corners (nearly every one:
// quads, and quads cut by the frame's sides) has its clamped corners and its neighbours worked out
// once; the chain walk asks for them several times per corner. Larger ones are looked at in place.
class PolygonRing {
 public:
  static constexpr int kCachedCorners = 8;

  PolygonRing(const ScreenPoint* points, int n, int maxX, int maxY)
      : points_(points), n_(n), maxX_(maxX), maxY_(maxY), cached_(n <= kCachedCorners) {
    if (cached_) {
      Cache();
      return;
    }
    for (int i = 0; i < n_; ++i)
      count_ += Kept(i) ? 1 : 0;
    if (count_ == 0) {
      count_ = 1;
      single_ = n_ - 1;
    }
  }

  int Count() const { return count_; }

  ScreenPoint At(int i) const { return cached_ ? clamped_[i] : Clamped(i); }

  int First() const {
    return single_ >= 0 ? single_ : (cached_ ? next_[n_ - 1] : NextKept(n_ - 1));
  }
  int Next(int i) const {
    if (single_ >= 0) return single_;
    return cached_ ? next_[i] : NextKept(i);
  }
  int Prev(int i) const {
    if (single_ >= 0) return single_;
    if (cached_) return prev_[i];
    int j = i;
    do
      j = j == 0 ? n_ - 1 : j - 1;
    while (!Kept(j));
    return j;
  }

 private:
  ScreenPoint Clamped(int i) const {
    ScreenPoint p = points_[i];
    p.x = std::clamp(p.x, 0, maxX_);
    p.y = std::clamp(p.y, 0, maxY_);
    return p;
  }
  bool Kept(int i) const { return !(Clamped(i) == Clamped(i == 0 ? n_ - 1 : i - 1)); }
  int NextKept(int i) const {
    int j = i;
    do
      j = j + 1 == n_ ? 0 : j + 1;
    while (!Kept(j));
    return j;
  }

  // The next kept corner after each corner is the lowest kept one above it, or the lowest of all;
  // the one before is the highest below it, or the highest of all.
  void Cache() {
    bool kept[kCachedCorners];
    int lowest = -1, highest = -1;
    for (int i = 0; i < n_; ++i)
      clamped_[i] = Clamped(i);
    for (int i = 0; i < n_; ++i) {
      kept[i] = !(clamped_[i] == clamped_[i == 0 ? n_ - 1 : i - 1]);
      if (!kept[i]) continue;
      ++count_;
      if (lowest < 0) lowest = i;
      highest = i;
    }
    if (count_ == 0) {
      count_ = 1;
      single_ = n_ - 1;
      return;
    }
    for (int i = n_ - 1, after = lowest; i >= 0; --i) {
      next_[i] = after;
      if (kept[i]) after = i;
    }
    for (int i = 0, before = highest; i < n_; ++i) {
      prev_[i] = before;
      if (kept[i]) before = i;
    }
  }

  const ScreenPoint* points_;
  int n_;
  int maxX_, maxY_;
  bool cached_;
  int count_ = 0;
  int single_ = -1;
  std::array<ScreenPoint, kCachedCorners> clamped_;
  std::array<int, kCachedCorners> next_, prev_;
};

template <int N>
struct Chain {
  int current = 0;
  int end = 0;
  bool forward = true;
  bool arrived = false;  // a walk has reached `end`
  int nextRow = 0;
  Edge<N> edge;
};

// The corners where the two chains start (top left and top right, the same corner when the top is
// a point) and end (bottom left and right), and the rows they lie on.
struct Extremes {
  int topLeft = -1, topRight = -1, bottomLeft = -1, bottomRight = -1;
  int topY = 0, bottomY = 0;
};

// One extreme row (the top or the bottom) and its leftmost and rightmost corners. The first corner
// met on it is both until one lies further out; their x are kept beside them rather than looked
// up again.
struct ExtremeRow {
  int y = 0, left = -1, right = -1, leftX = 0, rightX = 0;

  void Start(int i, ScreenPoint p) {
    y = p.y;
    left = right = i;
    leftX = rightX = p.x;
  }

  // Corner i at p: a row further out (`beyond`) starts again there; on this row it may widen it.
  void Meet(int i, ScreenPoint p, bool beyond) {
    if (beyond) {
      Start(i, p);
      return;
    }
    if (p.y != y) return;
    if (p.x < leftX) {
      left = i;
      leftX = p.x;
    }
    if (p.x > rightX) {
      right = i;
      rightX = p.x;
    }
  }
};

inline Extremes FindExtremes(const PolygonRing& ring) {
  int i = ring.First();
  ExtremeRow top, bottom;
  top.Start(i, ring.At(i));
  bottom.Start(i, ring.At(i));
  for (int k = 1; k < ring.Count(); ++k) {
    i = ring.Next(i);
    const ScreenPoint p = ring.At(i);
    top.Meet(i, p, p.y < top.y);
    bottom.Meet(i, p, p.y > bottom.y);
  }
  Extremes e;
  e.topLeft = top.left;
  e.topRight = top.right;
  e.bottomLeft = bottom.left;
  e.bottomRight = bottom.right;
  e.topY = top.y;
  e.bottomY = bottom.y;
  return e;
}

// Whether the left chain walks the ring backwards: at a pointed top, when the corner before it
// lies right of the one after it; at a flat top, when walking forward from the top left corner
// along the top row reaches the top right one.
inline bool LeftChainWalksBackwards(const PolygonRing& ring, const Extremes& e) {
  if (e.topLeft == e.topRight) {
    const ScreenPoint t = ring.At(e.topLeft), p = ring.At(ring.Prev(e.topLeft)),
                      q = ring.At(ring.Next(e.topLeft));
    const std::int64_t cross =
        std::int64_t{p.y - e.topY} * (q.x - t.x) - std::int64_t{p.x - t.x} * (q.y - e.topY);
    return cross >= 0;
  }
  int j = ring.Next(e.topLeft);
  for (int k = 0; k < ring.Count() && ring.At(j).y == e.topY; ++k, j = ring.Next(j)) {
    if (j == e.topRight) return true;
  }
  return false;
}

// Steppers for the edge from corner `from` to corner `to` over `steps` rows.
template <int N, class Values>
void StartEdge(Edge<N>& edge, const PolygonRing& ring, const Values& values, int from, int to,
               int steps) {
  const ScreenPoint a = ring.At(from), b = ring.At(to);
  const std::array<std::int32_t, N> va = values(from), vb = values(to);
  edge.x.StartStepper(a.x, b.x, steps);
  for (int k = 0; k < N; ++k)
    edge.value[k].StartStepper(va[k], vb[k], steps);
}

// An edge that holds corner `at`: no steps.
template <int N, class Values>
void HoldCorner(Edge<N>& edge, const PolygonRing& ring, const Values& values, int at) {
  const ScreenPoint p = ring.At(at);
  const std::array<std::int32_t, N> v = values(at);
  edge.x.StartStepper(p.x, p.x, 0);
  for (int k = 0; k < N; ++k)
    edge.value[k].StartStepper(v[k], v[k], 0);
}

// Walks the chains down the ring row by row and hands their spans to the sink.
template <int N, class Values, class Sink>
class ChainWalk {
 public:
  // Rows from `stopRow` on are not walked: nothing below a band is drawn into it.
  ChainWalk(const PolygonRing& ring, const Values& values, Sink& sink, int stopRow)
      : ring_(ring), values_(values), sink_(sink), stopRow_(stopRow) {}

  // Every corner on one row (a polygon seen edge-on): the chains would each walk the whole ring
  // and meet in the middle, so the row is drawn from its leftmost to its rightmost corner, as the
  // top edge of any other polygon is.
  void DrawFlat(const Extremes& e) {
    Edge<N> a, b;
    HoldCorner(a, ring_, values_, e.topLeft);
    HoldCorner(b, ring_, values_, e.topRight);
    sink_.VertexRow(e.topY, a, b);
  }

  void Draw(const Extremes& e, bool backwards) {
    Start(left_, e.topLeft, e.bottomLeft, !backwards, e.topY);
    Start(right_, e.topRight, e.bottomRight, backwards, e.topY);
    int row = e.topY;
    for (;;) {
      const int rowAtStart = row;
      const CornerRow corner = WalkCorners(row);
      const bool last = left_.current == left_.end && right_.current == right_.end;
      const int until = std::min(left_.nextRow, right_.nextRow);
      if (corner.drawn) {
        const int count = until - (row + 1) + (last ? 1 : 0);
        // A row through corners is the first row of the run below it when both take the chains
        // in the same order and the sink draws them alike: one call instead of two.
        if (count > 0 && MergesCornerRows() && corner.swapped == SwappedAfterOneRow()) {
          RunFrom(row, count + 1, corner.swapped);
        } else {
          DrawVertexRow(row, corner.swapped);
          DrawRun(row + 1, count);
        }
      } else {
        DrawRun(row, until - row + (last ? 1 : 0));
      }
      row = until;
      if (last || row >= stopRow_) break;
      // Rows always advance (each chain stops below the current row or at its end); this only
      // keeps a broken invariant from becoming a hang.
      assert(until > rowAtStart);
      if (until <= rowAtStart) break;
    }
  }

 private:
  void Start(Chain<N>& c, int top, int bottom, bool forward, int topY) {
    c.current = top;
    c.end = bottom;
    c.forward = forward;
    HoldCorner(c.edge, ring_, values_, top);
    c.nextRow = topY;
  }

  struct CornerRow {
    bool drawn = false;    // a chain met a corner on the row, which is drawn on its own
    bool swapped = false;  // drawn from the right chain to the left one
  };

  // The chains that have reached `row` walk on; when either met a corner on it, the row is to be
  // drawn on its own, in the order of the outermost corners met.
  CornerRow WalkCorners(int row) {
    CornerRow corner;
    int lmin = left_.edge.x.Value;
    int rmax = right_.edge.x.Value;
    if (left_.nextRow <= row) WalkToRowBelow(left_, row, true, lmin, corner.drawn);
    if (right_.nextRow <= row) WalkToRowBelow(right_, row, false, rmax, corner.drawn);
    corner.swapped = rmax < lmin;
    return corner;
  }

  void DrawVertexRow(int row, bool swapped) {
    if (swapped)
      sink_.VertexRow(row, right_.edge, left_.edge);
    else
      sink_.VertexRow(row, left_.edge, right_.edge);
  }

  bool MergesCornerRows() const {
    if constexpr (requires { sink_.MergesCornerRows(); })
      return sink_.MergesCornerRows();
    else
      return false;
  }

  // Whether DrawRun would swap the chains one row down: their x after one Advance, exactly.
  bool SwappedAfterOneRow() const {
    return right_.edge.x.ValueAfterAdvance() < left_.edge.x.ValueAfterAdvance();
  }

  void RunFrom(int row, int count, bool swapped) {
    if (swapped)
      sink_.Run(row, count, right_.edge, left_.edge, true);
    else
      sink_.Run(row, count, left_.edge, right_.edge, false);
  }

  void DrawRun(int row, int count) {
    if (count <= 0) return;
    RunFrom(row, count, right_.edge.x.Value < left_.edge.x.Value);
  }

  // Moves a chain on to the first corner below `row` (or to its end) and starts its steppers on
  // the edge that leads there: the edge the chain follows on the rows below; `extreme` collects
  // the x of corners met on this row.
  void WalkToRowBelow(Chain<N>& c, int row, bool isLeft, int& extreme, bool& vertexRow) {
    auto widen = [isLeft, &extreme](int x) {
      extreme = isLeft ? std::min(extreme, x) : std::max(extreme, x);
    };
    if (c.arrived) {
      // On input that is not monotone in y the other chain can still have rows to go; walking on
      // would take this chain round the far side, so it holds its end corner instead.
      HoldCorner(c.edge, ring_, values_, c.end);
      widen(ring_.At(c.end).x);
      return;
    }
    int from = c.current;
    ScreenPoint p;
    int moves = 0;
    do {
      from = c.current;
      c.current = c.forward ? ring_.Next(c.current) : ring_.Prev(c.current);
      p = ring_.At(c.current);
      if (p.y == row) {
        widen(p.x);
        vertexRow = true;
      }
      ++moves;
      assert(moves <= ring_.Count());
    } while (c.current != c.end && p.y <= row);
    if (c.current == c.end) c.arrived = true;
    c.nextRow = p.y;
    StartEdge(c.edge, ring_, values_, from, c.current, p.y - ring_.At(from).y);
  }

  const PolygonRing& ring_;
  const Values& values_;
  Sink& sink_;
  int stopRow_;
  Chain<N> left_, right_;
};

}  // namespace detail

// What `k` calls of Advance do, at once. A stepper over no steps moves by its whole delta on each
// Advance, which SkipSteps leaves out.
inline void SkipAdvances(Stepper& s, std::int32_t k) {
  if (s.Divisor > 0) {
    s.SkipSteps(k);
    return;
  }
  const std::int64_t v = std::int64_t{s.Value} + std::int64_t{s.Step} * k;
  s.Value = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, INT32_MIN, INT32_MAX));
}

template <int N>
void SkipRows(Edge<N>& edge, int rows) {
  if (rows <= 0) return;
  SkipAdvances(edge.x, rows);
  for (Stepper& s : edge.value)
    SkipAdvances(s, rows);
}

// The rows of a run that lie in `band`: the edges are stepped exactly over the rows above it,
// draw(first row, rows) fills the rows inside (advancing the edges once per row, as a whole run
// would), and the edges are stepped over the rows below. A run wholly in the band is drawn as it
// is, so a band is never a reason for the edges to take another path.
template <int N, class Draw>
void DrawRowsInBand(const RowBand& band, int row, int rows, Edge<N>& left, Edge<N>& right,
                    Draw&& draw) {
  const int end = row + rows;
  const int first = std::max(row, band.first);
  const int stop = std::min(end, band.end);
  if (first >= stop) {
    SkipRows(left, rows);
    SkipRows(right, rows);
    return;
  }
  SkipRows(left, first - row);
  SkipRows(right, first - row);
  draw(first, stop - first);
  SkipRows(left, end - stop);
  SkipRows(right, end - stop);
}

// Walks the polygon and calls, for each stretch of rows:
//   sink.VertexRow(row, left, right)        one row through corners, drawn on its own;
//   sink.Run(row, rows, left, right, exchanged)  `rows` rows from `row` on.
// Both draw from left.x to right.x on every row and Advance both edges once after each row.
// `exchanged` says the chains were swapped because the right one lay left of the left one.
// values(i) gives the N per-vertex values of corner i as std::array<std::int32_t, N>.
// With a band, a polygon that misses it is not walked, and the walk ends below it; the sink is
// still handed the whole of each run it reaches, and leaves out the rows beyond the band itself
// (DrawRowsInBand), so that what it decides per run is what it decides without a band.
template <int N, class Values, class Sink>
void ScanConvertPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const Values& values, Sink& sink, const RowBand& band = {}) {
  if (points == nullptr || n < 1 || !FrameDrawable(frame)) return;
  const detail::PolygonRing ring(points, n, frame.width - 1, frame.height - 1);
  const detail::Extremes extremes = detail::FindExtremes(ring);
  if (extremes.bottomY < band.first || extremes.topY >= band.end) return;
  detail::ChainWalk<N, Values, Sink> walk(ring, values, sink, band.end);
  if (extremes.topY == extremes.bottomY && ring.Count() > 1)
    walk.DrawFlat(extremes);
  else
    walk.Draw(extremes, detail::LeftChainWalksBackwards(ring, extremes));
}

// Textured polygon, unshaded texels: the records' first two int32 are u and v in texels
// (24-byte records for type 7, 16-byte ones for type 6). Runs that stay inside the texture are
// drawn with DirectTexturedSpans, or FilteredTexturedSpans on a still frame; rows through corners,
// runs with exchanged chains and runs that may leave the texture with WrapTexturedSpans.
// Draws nothing when the frame is not drawable or the texture is empty; only the rows of `band`.
void FillTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                         const TextureView& texture, const void* vertexRecords, bool transparent,
                         int recordBytes = kRgbVertexRecordBytes, const RowBand& band = {});

}  // namespace gyrovue::render
