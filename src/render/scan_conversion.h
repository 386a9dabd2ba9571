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
// before it (cyclically) left out, without copying or changing the caller's arrays. When every
// corner is the same, the last one stands for all.
class PolygonRing {
 public:
  PolygonRing(const ScreenPoint* points, int n, int maxX, int maxY)
      : points_(points), n_(n), maxX_(maxX), maxY_(maxY) {
    for (int i = 0; i < n_; ++i)
      count_ += Kept(i) ? 1 : 0;
    if (count_ == 0) {
      count_ = 1;
      single_ = n_ - 1;
    }
  }

  int Count() const { return count_; }

  ScreenPoint At(int i) const {
    ScreenPoint p = points_[i];
    p.x = std::clamp(p.x, 0, maxX_);
    p.y = std::clamp(p.y, 0, maxY_);
    return p;
  }

  int First() const { return single_ >= 0 ? single_ : NextKept(n_ - 1); }
  int Next(int i) const { return single_ >= 0 ? single_ : NextKept(i); }
  int Prev(int i) const {
    if (single_ >= 0) return single_;
    int j = i;
    do
      j = j == 0 ? n_ - 1 : j - 1;
    while (!Kept(j));
    return j;
  }

 private:
  bool Kept(int i) const { return !(At(i) == At(i == 0 ? n_ - 1 : i - 1)); }
  int NextKept(int i) const {
    int j = i;
    do
      j = j + 1 == n_ ? 0 : j + 1;
    while (!Kept(j));
    return j;
  }

  const ScreenPoint* points_;
  int n_;
  int maxX_, maxY_;
  int count_ = 0;
  int single_ = -1;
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

}  // namespace detail

// Walks the polygon and calls, for each stretch of rows:
//   sink.VertexRow(row, left, right)        one row through corners, drawn on its own;
//   sink.Run(row, rows, left, right, exchanged)  `rows` rows from `row` on.
// Both draw from left.x to right.x on every row and Advance both edges once after each row.
// `exchanged` says the chains were swapped because the right one lay left of the left one.
// values(i) gives the N per-vertex values of corner i as std::array<std::int32_t, N>.
template <int N, class Values, class Sink>
void ScanConvertPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const Values& values, Sink& sink) {
  if (points == nullptr || n < 1 || !FrameDrawable(frame)) return;
  const detail::PolygonRing ring(points, n, frame.width - 1, frame.height - 1);
  const int m = ring.Count();

  int tl = -1, tr = -1, bl = -1, br = -1;
  int topY = 0, botY = 0;
  {
    int i = ring.First();
    for (int k = 0; k < m; ++k, i = ring.Next(i)) {
      const ScreenPoint p = ring.At(i);
      if (tl < 0 || p.y < topY) {
        topY = p.y;
        tl = tr = i;
      } else if (p.y == topY) {
        if (p.x < ring.At(tl).x) tl = i;
        if (p.x > ring.At(tr).x) tr = i;
      }
      if (bl < 0 || p.y > botY) {
        botY = p.y;
        bl = br = i;
      } else if (p.y == botY) {
        if (p.x < ring.At(bl).x) bl = i;
        if (p.x > ring.At(br).x) br = i;
      }
    }
  }

  bool reverse = false;
  if (tl == tr) {
    const ScreenPoint t = ring.At(tl), p = ring.At(ring.Prev(tl)), q = ring.At(ring.Next(tl));
    const std::int64_t cross =
        std::int64_t{p.y - topY} * (q.x - t.x) - std::int64_t{p.x - t.x} * (q.y - topY);
    reverse = cross >= 0;
  } else {
    int j = ring.Next(tl);
    for (int k = 0; k < m && ring.At(j).y == topY; ++k, j = ring.Next(j)) {
      if (j == tr) {
        reverse = true;
        break;
      }
    }
  }

  detail::Chain<N> left, right;
  if (topY == botY && m > 1) {
    // All corners on one row (a polygon seen edge-on): the chains would each walk the whole ring
    // and meet in the middle, so the row is drawn from its leftmost to its rightmost corner, as
    // the top edge of any other polygon is.
    Edge<N> a, b;
    const ScreenPoint pl = ring.At(tl), pr = ring.At(tr);
    const std::array<std::int32_t, N> vl = values(tl), vr = values(tr);
    a.x.StartStepper(pl.x, pl.x, 0);
    b.x.StartStepper(pr.x, pr.x, 0);
    for (int k = 0; k < N; ++k) {
      a.value[k].StartStepper(vl[k], vl[k], 0);
      b.value[k].StartStepper(vr[k], vr[k], 0);
    }
    sink.VertexRow(topY, a, b);
    return;
  }

  left.current = tl;
  left.end = bl;
  left.forward = !reverse;
  right.current = tr;
  right.end = br;
  right.forward = reverse;
  auto start = [&](detail::Chain<N>& c) {
    const ScreenPoint p = ring.At(c.current);
    const std::array<std::int32_t, N> v = values(c.current);
    c.edge.x.StartStepper(p.x, p.x, 0);
    for (int k = 0; k < N; ++k)
      c.edge.value[k].StartStepper(v[k], v[k], 0);
    c.nextRow = topY;
  };
  start(left);
  start(right);

  int row = topY;
  // Moves a chain on to the first corner below `row` (or to its end) and starts its steppers on
  // the edge that leads there; `extreme` collects the x of corners met on this row.
  auto walk = [&](detail::Chain<N>& c, bool isLeft, int& extreme, bool& vertexRow) {
    if (c.arrived) {
      // On input that is not monotone in y the other chain can still have rows to go; walking on
      // would take this chain round the far side, so it holds its end corner instead.
      const ScreenPoint e = ring.At(c.end);
      const std::array<std::int32_t, N> v = values(c.end);
      c.edge.x.StartStepper(e.x, e.x, 0);
      for (int k = 0; k < N; ++k)
        c.edge.value[k].StartStepper(v[k], v[k], 0);
      extreme = isLeft ? std::min(extreme, e.x) : std::max(extreme, e.x);
      return;
    }
    int from = c.current;
    ScreenPoint p;
    int moves = 0;
    do {
      from = c.current;
      c.current = c.forward ? ring.Next(c.current) : ring.Prev(c.current);
      p = ring.At(c.current);
      if (p.y == row) {
        extreme = isLeft ? std::min(extreme, p.x) : std::max(extreme, p.x);
        vertexRow = true;
      }
      ++moves;
      assert(moves <= m);
    } while (c.current != c.end && p.y <= row);
    if (c.current == c.end) c.arrived = true;
    const ScreenPoint f = ring.At(from);
    const int dy = p.y - f.y;
    c.nextRow = p.y;
    c.edge.x.StartStepper(f.x, p.x, dy);
    const std::array<std::int32_t, N> a = values(from), b = values(c.current);
    for (int k = 0; k < N; ++k)
      c.edge.value[k].StartStepper(a[k], b[k], dy);
  };

  for (;;) {
    const int rowAtStart = row;
    bool vertexRow = false;
    int lmin = left.edge.x.Value;
    int rmax = right.edge.x.Value;
    if (left.nextRow <= row) walk(left, true, lmin, vertexRow);
    if (right.nextRow <= row) walk(right, false, rmax, vertexRow);
    if (vertexRow) {
      if (rmax < lmin)
        sink.VertexRow(row, right.edge, left.edge);
      else
        sink.VertexRow(row, left.edge, right.edge);
      ++row;
    }
    const bool last = left.current == left.end && right.current == right.end;
    const int until = std::min(left.nextRow, right.nextRow);
    const int count = until - row + (last ? 1 : 0);
    if (count > 0) {
      if (right.edge.x.Value < left.edge.x.Value)
        sink.Run(row, count, right.edge, left.edge, true);
      else
        sink.Run(row, count, left.edge, right.edge, false);
    }
    row = until;
    if (last) break;
    // Rows always advance (each chain stops below the current row or at its end); this only
    // keeps a broken invariant from becoming a hang.
    assert(until > rowAtStart);
    if (until <= rowAtStart) break;
  }
}

// Textured polygon, unshaded texels: the records' first two int32 are u and v in texels
// (24-byte records for type 7, 16-byte ones for type 6). Runs that stay inside the texture are
// drawn with DirectTexturedSpans, or FilteredTexturedSpans on a still frame; rows through corners,
// runs with exchanged chains and runs that may leave the texture with WrapTexturedSpans.
// Draws nothing when the frame is not drawable or the texture is empty.
void FillTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                         const TextureView& texture, const void* vertexRecords, bool transparent,
                         int recordBytes = kRgbVertexRecordBytes);

}  // namespace gyrovue::render
