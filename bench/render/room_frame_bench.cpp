// A full 480 x 360 frame of a room seen from inside (256 x 256 textures, overdraw about 2.5),
// drawn through the fills, against plain scalar loops that apply the same per-pixel rule to the
// same spans. The spans for the reference loops are recorded from the same scan conversion, so
// the difference between a fill and its reference is the cost of scan conversion, renderer choice
// and the renderers' own form.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "display/frame.h"
#include "display/pixel_format.h"
#include "render/fills.h"
#include "render/scan_conversion.h"
#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

using display::BlueOfPixel;
using display::GreenOfPixel;
using display::PackColor;
using display::RedOfPixel;

// The side must stay a power of two, because the reference loops wrap with `& (kTexSize - 1)`.
// Room names textures 0 to 7, so kTextures cannot drop below 8 without changing it.
constexpr int kWidth = 480, kHeight = 360, kTexSize = 256, kTextures = 8;

// Clip-space-free corner: screen position and every attribute as floats until truncation.
struct Corner {
  // u and v are in texels. TileCorners yields a shade from 0.35 to 1 and a highlight from 0 to
  // 120, and clipping only interpolates between such values.
  float x, y, u, v, shade, highlight;
};

// One convex, clipped piece of a surface. `points` repeats its first entry at the end and so is
// one longer than the record vectors, which is why callers pass points.size() - 1 as the corner
// count.
struct Polygon {
  std::vector<ScreenPoint> points;  // closed
  std::vector<RgbVertexRecord> rgb;
  std::vector<IntensityVertexRecord> intensity;
  std::vector<ColorRGB> colours;
  int texture = 0;
  // Mean view z of the unclipped tile: negative, and lower the farther away it is.
  float depth = 0;
};

// The result depends on the seed alone, so runs draw identical pictures.
std::vector<std::uint16_t> MakeTexture(int seed) {
  std::vector<std::uint16_t> t(std::size_t{kTexSize} * kTexSize);
  std::uint32_t state = 12345u + 977u * seed;
  for (int y = 0; y < kTexSize; ++y)
    for (int x = 0; x < kTexSize; ++x) {
      state = state * 1664525u + 1013904223u;
      // The top five bits of the generator give a noise of 0 to 31.
      const int noise = static_cast<int>(state >> 27);
      // Courses are 32 texels high with 3 of mortar, and upright joints come every 64 texels,
      // shifted by 32 in odd courses. In row 40 the joint lies at x = 32 to 34.
      const bool mortar = y % 32 < 3 || (x + (y / 32 % 2) * 32) % 64 < 3;
      const int r = mortar ? 170 : 120 + 15 * seed % 100 + noise;
      const int g = mortar ? 165 : 50 + 7 * seed + noise;
      const int b = mortar ? 150 : 40 + noise;
      std::uint16_t p = PackColor(std::min(r, 255), std::min(g, 255), std::min(b, 255));
      // The textured reference loops treat 0 as transparent, so a texel that packs to 0 becomes 1
      // and the walls have no holes.
      t[y * kTexSize + x] = p == 0 ? 1 : p;
    }
  return t;
}

// Sutherland-Hodgman against one screen edge, interpolating every attribute.
template <class Inside, class Cut>
std::vector<Corner> ClipAgainst(const std::vector<Corner>& in, Inside inside, Cut cut) {
  std::vector<Corner> out;
  // Walks the edges including the one from the last corner back to the first. Inside corners are
  // kept and a crossing edge adds its cut point. An empty input skips the loop, so the modulo is
  // not reached with size 0.
  for (std::size_t i = 0; i < in.size(); ++i) {
    const Corner& a = in[i];
    const Corner& b = in[(i + 1) % in.size()];
    const bool ina = inside(a), inb = inside(b);
    if (ina) out.push_back(a);
    if (ina != inb) {
      // `cut` runs only for ends on different sides, so its divisor is not zero: x from -10 to 30
      // against 0 gives t = 10 / 40 = 0.25. Corners are already projected, so attributes run
      // linearly across the screen without perspective correction.
      const float t = cut(a, b);
      out.push_back(Corner{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.u + t * (b.u - a.u),
                           a.v + t * (b.v - a.v), a.shade + t * (b.shade - a.shade),
                           a.highlight + t * (b.highlight - a.highlight)});
    }
  }
  return out;
}

// Clips against left, right, top and bottom in turn, so a tile's four corners can become up to
// eight. The limits are 479 and 359 because span ends are inclusive pixel positions.
std::vector<Corner> ClipToFrame(std::vector<Corner> c) {
  const float maxX = kWidth - 1, maxY = kHeight - 1;
  c = ClipAgainst(
      c, [](const Corner& p) { return p.x >= 0; },
      [](const Corner& a, const Corner& b) { return (0 - a.x) / (b.x - a.x); });
  c = ClipAgainst(
      c, [=](const Corner& p) { return p.x <= maxX; },
      [=](const Corner& a, const Corner& b) { return (maxX - a.x) / (b.x - a.x); });
  c = ClipAgainst(
      c, [](const Corner& p) { return p.y >= 0; },
      [](const Corner& a, const Corner& b) { return (0 - a.y) / (b.y - a.y); });
  c = ClipAgainst(
      c, [=](const Corner& p) { return p.y <= maxY; },
      [=](const Corner& a, const Corner& b) { return (maxY - a.y) / (b.y - a.y); });
  return c;
}

// View space: the eye is at the origin, looks along -z and has +y up.
struct Vec3 {
  float x, y, z;
};

// The polygon of one tile's clipped corners, with each corner's records for every fill.
Polygon TilePolygon(const std::vector<Corner>& corners, int texture, float depth) {
  Polygon poly;
  poly.texture = texture;
  poly.depth = depth;
  for (const Corner& c : corners) {
    // Truncation to whole pixels comes after clipping, so the points stay on the frame.
    poly.points.push_back(ScreenPoint{static_cast<int>(c.x), static_cast<int>(c.y)});
    // Shade with 8 fraction bits: 1.0 becomes 256, which leaves a texel unchanged. Green and blue
    // get nine and eight tenths of it, so the three channels step differently.
    const int factor = static_cast<int>(c.shade * 256);
    const auto hl = static_cast<std::uint8_t>(c.highlight);
    poly.rgb.push_back(RgbVertexRecord{static_cast<int>(c.u),
                                       static_cast<int>(c.v),
                                       factor,
                                       factor * 9 / 10,
                                       factor * 8 / 10,
                                       {hl, hl, hl},
                                       0});
    // The highlight is scaled by 32 here, giving it 5 fraction bits; the intensity reference loop
    // shifts them away again.
    poly.intensity.push_back(
        IntensityVertexRecord{static_cast<int>(c.u), static_cast<int>(c.v), factor, hl * 32});
    // A factor of 256 would wrap to 0 in a byte, hence the cap at 255. The doubled highlight is at
    // most 240 and fits.
    poly.colours.push_back(ColorRGB{static_cast<std::uint8_t>(std::min(255, factor)),
                                    static_cast<std::uint8_t>(hl * 2),
                                    static_cast<std::uint8_t>(255 - std::min(255, factor))});
  }
  // Needs at least one corner; AddSurface passes three or more.
  poly.points.push_back(poly.points.front());
  return poly;
}

// The shape of one surface: its corner, sides and their lengths, and how its coordinates run.
struct Surface {
  // `o` is a corner and `a` and `b` are whole side vectors, so a point is o + s * a + t * b with s
  // and t from 0 to 1. `la` and `lb` are the side lengths.
  Vec3 o, a, b;
  float la, lb;
  bool perTileCoordinates;
};

// The four corners of the tile [s0, s1] x [t0, t1] of a surface on the screen; `depth` receives
// the sum of their view depths.
std::vector<Corner> TileCorners(const Surface& q, float s0, float s1, float t0, float t1,
                                float& depth) {
  constexpr float kHalfWidth = kWidth / 2.0f, kHalfHeight = kHeight / 2.0f;
  // Focal length in pixels for 60 degrees from top to bottom: 180 / tan(30 degrees) is about 312.
  const float f = kHalfHeight / std::tan(30.0f * 3.1415926f / 180.0f);
  std::vector<Corner> corners;
  depth = 0;
  // The corners go around the tile; another order would make the outline cross itself.
  for (auto [s, t] : {std::pair{s0, t0}, {s1, t0}, {s1, t1}, {s0, t1}}) {
    const Vec3& o = q.o;
    const Vec3& a = q.a;
    const Vec3& b = q.b;
    const Vec3 p{o.x + s * a.x + t * b.x, o.y + s * a.y + t * b.y, o.z + s * a.z + t * b.z};
    // Comparing floats exactly works because s is a copy of s0 or s1. Per-tile coordinates stay in
    // 0 to 255. Continuous ones run from -8 to 504 on an 8-unit wall, so they wrap below 0 as well
    // as above 255.
    const float u = q.perTileCoordinates ? (s == s0 ? 0.0f : 255.0f) : s * q.la * 64 - 8;
    const float v = q.perTileCoordinates ? (t == t0 ? 0.0f : 255.0f) : t * q.lb * 64 - 8;
    // Shade and highlight depend on the position in the room, so tiles that share a corner agree
    // there.
    const float shade = 0.35f + 0.65f * (0.5f + 0.5f * std::sin(p.x * 0.7f + p.z * 0.3f));
    const float highlight = std::max(0.0f, std::cos(p.x * 0.5f - p.y)) * 120.0f;
    // Divides by -z without a near clip, which holds because the surfaces in Room stay at z = -0.5
    // or farther. A surface reaching z = 0 would need one.
    corners.push_back(
        Corner{kHalfWidth + f * p.x / -p.z, kHalfHeight - f * p.y / -p.z, u, v, shade, highlight});
    depth += p.z;
  }
  return corners;
}

// A rectangle in the room: origin, two sides, texture; split into tiles of at most `tile` world
// units. With perTileCoordinates each tile maps into one texture (runs stay inside); otherwise
// coordinates continue across the surface at 64 texels per unit and wrap.
void AddSurface(std::vector<Polygon>& scene, Vec3 o, Vec3 a, Vec3 b, int texture,
                bool perTileCoordinates) {
  const float la = std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z);
  const float lb = std::sqrt(b.x * b.x + b.y * b.y + b.z * b.z);
  const Surface surface{o, a, b, la, lb, perTileCoordinates};
  const float tile = 3.0f;
  // Rounds up so that tiles do not exceed the limit: a side of 8 gives 3 tiles of about 2.67. A
  // side of no length still gives one.
  const int na = std::max(1, static_cast<int>(std::ceil(la / tile)));
  const int nb = std::max(1, static_cast<int>(std::ceil(lb / tile)));
  const auto fa = static_cast<float>(na), fb = static_cast<float>(nb);
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j) {
      float depth = 0;
      // `depth` is filled from the four corners before clipping, so the sort key does not depend
      // on how much of the tile is visible.
      const std::vector<Corner> corners = ClipToFrame(TileCorners(
          surface, float(i) / fa, float(i + 1) / fa, float(j) / fb, float(j + 1) / fb, depth));
      // Fewer than three corners means the tile is off the frame.
      if (corners.size() >= 3) scene.push_back(TilePolygon(corners, texture, depth / 4));
    }
}

std::vector<Polygon> Room(bool perTileCoordinates) {
  std::vector<Polygon> s;
  const bool t = perTileCoordinates;
  // The surfaces overlap on purpose: the hidden parts of the far ones are drawn too, and that
  // makes the overdraw.
  AddSurface(s, {-4, 2.5f, -12}, {8, 0, 0}, {0, -4, 0}, 0, t);         // back wall
  AddSurface(s, {-4, 2.5f, -0.5f}, {0, 0, -11.5f}, {0, -4, 0}, 1, t);  // left wall
  AddSurface(s, {4, 2.5f, -12}, {0, 0, 11.5f}, {0, -4, 0}, 2, t);      // right wall
  AddSurface(s, {-4, -1.5f, -12}, {8, 0, 0}, {0, 0, 11.5f}, 3, t);     // floor
  AddSurface(s, {-4, 2.5f, -0.5f}, {8, 0, 0}, {0, 0, -11.5f}, 4, t);   // ceiling
  AddSurface(s, {-2, -0.5f, -3}, {4, 0, 0}, {0, -1, 0}, 5, t);         // counter
  AddSurface(s, {-4, 1.5f, -6}, {3, 0, 0}, {0, -3, 0}, 6, t);          // partitions
  AddSurface(s, {1.5f, 1.5f, -6}, {2.5f, 0, 0}, {0, -3, 0}, 6, t);
  AddSurface(s, {-4, 2.3f, -4}, {8, 0, 0}, {0, -0.5f, 0}, 7, t);     // beam
  AddSurface(s, {-3, 2.5f, -2.5f}, {0.5f, 0, 0}, {0, -4, 0}, 5, t);  // pillars
  AddSurface(s, {2.5f, 2.5f, -2.5f}, {0.5f, 0, 0}, {0, -4, 0}, 5, t);
  AddSurface(s, {-3, -0.3f, -8}, {6, 0, 0}, {0, -1.2f, 0}, 6, t);    // far counter
  AddSurface(s, {-0.5f, 2.5f, -5}, {1, 0, 0}, {0, -4, 0}, 4, t);     // middle pillar
  AddSurface(s, {-4, 2.5f, -1.5f}, {4.5f, 0, 0}, {0, -4, 0}, 7, t);  // near wall
  // View z is negative, so ascending order puts the farthest first, -12 before -0.5, and nearer
  // tiles paint over it. Equal depths keep the order of the calls above.
  std::stable_sort(s.begin(), s.end(),
                   [](const Polygon& a, const Polygon& b) { return a.depth < b.depth; });
  return s;
}

// Scene data and the one frame buffer that the benchmarks share. The buffer is not cleared between
// frames.
struct World {
  std::vector<std::vector<std::uint16_t>> textures;
  std::vector<Polygon> tiled, wrapping;
  std::vector<std::uint16_t> frame = std::vector<std::uint16_t>(std::size_t{kWidth} * kHeight);

  World() : tiled(Room(true)), wrapping(Room(false)) {
    for (int i = 0; i < kTextures; ++i)
      textures.push_back(MakeTexture(i));
  }

  // Describes `frame` without owning it. Rows have no padding, so the pitch equals the width, and
  // the reference loops index rows the same way.
  display::FrameTarget Target(bool still) {
    display::FrameTarget f;
    f.address = frame.data();
    f.pitch = kWidth;
    f.width = kWidth;
    f.height = kHeight;
    f.layout = display::SurfaceLayout::Rgb565;
    f.stillFrame = still;
    return f;
  }
  TextureView Texture(int i) const { return TextureView{textures[i].data(), kTexSize, kTexSize}; }
};

World& TheWorld() {
  // Built on first use. The benchmarks call this before their timed loop, so making the scenes and
  // textures is not measured.
  static World world;
  return world;
}

// ---- Spans recorded from the scan conversion, for the reference loops ----

template <int N>
struct RecordedSpan {
  // Both ends are inclusive, so left == right is one pixel.
  int row, left, right, texture;
  std::array<std::int32_t, N> a, b;  // values at the left and right end
};

// Takes the place of a drawing sink in ScanConvertPolygon: it stores the rows it is given as spans
// instead of filling them.
template <int N>
struct RecordingSink {
  std::vector<RecordedSpan<N>>* spans;
  int texture;
  void Rows(int row, int rows, Edge<N>& l, Edge<N>& r) {
    for (int i = 0; i < rows; ++i) {
      // A row whose right edge lies left of its left edge covers no pixel and is left out.
      if (r.x.Value >= l.x.Value) {
        RecordedSpan<N> s{row + i, l.x.Value, r.x.Value, texture, {}, {}};
        for (int k = 0; k < N; ++k) {
          s.a[k] = l.value[k].Value;
          s.b[k] = r.value[k].Value;
        }
        spans->push_back(s);
      }
      // The edges move on after skipped rows too; otherwise the rows below would get stale
      // positions and values.
      l.Advance();
      r.Advance();
    }
  }
  void VertexRow(int row, Edge<N>& l, Edge<N>& r) { Rows(row, 1, l, r); }
  // The flag is ignored, since single rows and runs are recorded alike.
  void Run(int row, int rows, Edge<N>& l, Edge<N>& r, bool) { Rows(row, rows, l, r); }
};

// Scan-converts the polygons in scene order, so replaying the spans paints over in the same order
// as the fills. `values` gives the N attributes of corner i.
template <int N, class Values>
std::vector<RecordedSpan<N>> Record(const std::vector<Polygon>& scene, Values values) {
  std::vector<RecordedSpan<N>> spans;
  World& w = TheWorld();
  for (const Polygon& p : scene) {
    RecordingSink<N> sink{&spans, p.texture};
    ScanConvertPolygon<N>(
        w.Target(false), p.points.data(), static_cast<int>(p.points.size()) - 1,
        [&](int i) { return values(p, i); }, sink);
  }
  return spans;
}

std::array<std::int32_t, 2> Uv(const Polygon& p, int i) {
  return {p.rgb[i].u, p.rgb[i].v};
}
// Eight fraction bits let a small colour difference spread over a long span; ReferenceGouraud
// shifts them off.
std::array<std::int32_t, 3> Colour(const Polygon& p, int i) {
  return {p.colours[i].red * 256, p.colours[i].green * 256, p.colours[i].blue * 256};
}
// ReferenceRgbShaded depends on this order: 0 and 1 are coordinates, 2 to 4 the factors, 5 to 7
// the highlights. The factors already have 8 fraction bits and the highlights gain theirs here.
std::array<std::int32_t, 8> RgbShade(const Polygon& p, int i) {
  const RgbVertexRecord& r = p.rgb[i];
  return {r.u,
          r.v,
          r.red,
          r.green,
          r.blue,
          r.specular.red * 256,
          r.specular.green * 256,
          r.specular.blue * 256};
}
// Both lighting values were scaled in TilePolygon and pass through unchanged.
std::array<std::int32_t, 4> IntensityShade(const Polygon& p, int i) {
  const IntensityVertexRecord& r = p.intensity[i];
  return {r.u, r.v, r.intensity, r.specular};
}

// Both ends count, so a span from 10 to 10 adds one. Pixels are counted whether or not a loop then
// writes them. Other span widths do not fit the parameter, so the shaded benchmarks record Uv
// spans just for this count.
std::int64_t Fragments(const std::vector<RecordedSpan<2>>& spans) {
  std::int64_t n = 0;
  for (const auto& s : spans)
    n += s.right - s.left + 1;
  return n;
}

void Report(benchmark::State& state, std::int64_t fragments) {
  state.counters["fragments"] = static_cast<double>(fragments);
  state.counters["overdraw"] = static_cast<double>(fragments) / (kWidth * kHeight);
  // The rate multiplies by the iterations and divides by the time, and the inversion turns that
  // into time per fragment: 432000 fragments in a 1 ms frame come to about 2.3 ns.
  state.counters["ns_per_fragment"] = benchmark::Counter(
      static_cast<double>(fragments),
      benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// ---- Plain reference loops: the per-pixel rule and nothing else ----

void ReferenceNearest(const std::vector<RecordedSpan<2>>& spans, bool wrap) {
  World& w = TheWorld();
  for (const auto& s : spans) {
    const std::uint16_t* tex = w.textures[s.texture].data();
    std::uint16_t* row = w.frame.data() + static_cast<std::ptrdiff_t>(s.row) * kWidth;
    Stepper u, v;
    // The step count is one less than the number of pixels; a one-pixel span passes 0.
    u.StartStepper(s.a[0], s.b[0], s.right - s.left);
    v.StartStepper(s.a[1], s.b[1], s.right - s.left);
    for (int x = s.left; x <= s.right; ++x) {
      // The mask wraps in both directions: 300 becomes 44 and -8 becomes 248. Without wrapping the
      // coordinates must already lie in 0 to 255, as those of the tiled scene do.
      const int tu = wrap ? u.Value & (kTexSize - 1) : u.Value;
      const int tv = wrap ? v.Value & (kTexSize - 1) : v.Value;
      const std::uint16_t t = tex[tv * kTexSize + tu];
      if (t != 0) row[x] = t;
      u.Advance();
      v.Advance();
    }
  }
}

// `f` runs from 0 to 255, so b is not quite reached: 0 to 255 at f = 255 gives 254. The shift
// rounds down, so 10 to 9 gives 9 already at f = 1.
inline int Lerp(int a, int b, int f) {
  return a + (((b - a) * f) >> 8);
}

void ReferenceBilinear(const std::vector<RecordedSpan<2>>& spans) {
  World& w = TheWorld();
  for (const auto& s : spans) {
    const std::uint16_t* tex = w.textures[s.texture].data();
    std::uint16_t* row = w.frame.data() + static_cast<std::ptrdiff_t>(s.row) * kWidth;
    const int len = s.right - s.left;
    // Step in 1/256 texel, with a guard against dividing by zero on one-pixel spans. Division
    // drops the remainder: 0 to 255 over 100 steps moves 652 at a time and ends at 65200, which is
    // texel 254 and 176/256.
    const int dU = len < 1 ? 0 : ((s.b[0] - s.a[0]) * 256) / len;
    const int dV = len < 1 ? 0 : ((s.b[1] - s.a[1]) * 256) / len;
    int U = s.a[0] * 256, V = s.a[1] * 256;
    for (int x = s.left; x <= s.right; ++x) {
      std::uint16_t c;
      // The first pixel takes its texel unblended; U and V still step on afterwards.
      if (x == s.left) {
        c = tex[s.a[1] * kTexSize + s.a[0]];
      } else {
        const int ua = std::clamp(U >> 8, 0, kTexSize - 1),
                  va = std::clamp(V >> 8, 0, kTexSize - 1);
        // On the last column or row the neighbour is the texel itself, which keeps the index
        // inside the texture.
        const int ub = std::min(ua + 1, kTexSize - 1), vb = std::min(va + 1, kTexSize - 1);
        const int fu = U & 255, fv = V & 255;
        const std::uint16_t t00 = tex[va * kTexSize + ua], t10 = tex[va * kTexSize + ub],
                            t01 = tex[vb * kTexSize + ua], t11 = tex[vb * kTexSize + ub];
        // Blends across in the upper and lower texel row first, then down between the two results.
        const int r = Lerp(Lerp(RedOfPixel(t00), RedOfPixel(t10), fu),
                           Lerp(RedOfPixel(t01), RedOfPixel(t11), fu), fv);
        const int g = Lerp(Lerp(GreenOfPixel(t00), GreenOfPixel(t10), fu),
                           Lerp(GreenOfPixel(t01), GreenOfPixel(t11), fu), fv);
        const int b = Lerp(Lerp(BlueOfPixel(t00), BlueOfPixel(t10), fu),
                           Lerp(BlueOfPixel(t01), BlueOfPixel(t11), fu), fv);
        c = PackColor(r, g, b);
      }
      // The test is on the blended colour, so a blend that packs to 0 leaves the old pixel.
      if (c != 0) row[x] = c;
      U += dU;
      V += dV;
    }
  }
}

void ReferenceGouraud(const std::vector<RecordedSpan<3>>& spans) {
  World& w = TheWorld();
  for (const auto& s : spans) {
    std::uint16_t* row = w.frame.data() + static_cast<std::ptrdiff_t>(s.row) * kWidth;
    Stepper r, g, b;
    r.StartStepper(s.a[0], s.b[0], s.right - s.left);
    g.StartStepper(s.a[1], s.b[1], s.right - s.left);
    b.StartStepper(s.a[2], s.b[2], s.right - s.left);
    for (int x = s.left; x <= s.right; ++x) {
      // There is no texture and so no transparent value: the whole span is written.
      row[x] = PackColor(r.Value >> 8, g.Value >> 8, b.Value >> 8);
      r.Advance();
      g.Advance();
      b.Advance();
    }
  }
}

void ReferenceRgbShaded(const std::vector<RecordedSpan<8>>& spans) {
  World& w = TheWorld();
  for (const auto& s : spans) {
    const std::uint16_t* tex = w.textures[s.texture].data();
    std::uint16_t* row = w.frame.data() + static_cast<std::ptrdiff_t>(s.row) * kWidth;
    std::array<Stepper, 8> st;
    for (int k = 0; k < 8; ++k)
      st[k].StartStepper(s.a[k], s.b[k], s.right - s.left);
    for (int x = s.left; x <= s.right; ++x) {
      const std::uint16_t t =
          tex[(st[1].Value & (kTexSize - 1)) * kTexSize + (st[0].Value & (kTexSize - 1))];
      if (t != 0) {
        // Texel times factor, then the highlight on top: 200 at factor 128 with highlight 60 gives
        // 100 + 60 = 160. The cap is needed because a bright texel plus highlight can pass 255.
        const int r = std::min(255, ((RedOfPixel(t) * st[2].Value) >> 8) + (st[5].Value >> 8));
        const int g = std::min(255, ((GreenOfPixel(t) * st[3].Value) >> 8) + (st[6].Value >> 8));
        const int b = std::min(255, ((BlueOfPixel(t) * st[4].Value) >> 8) + (st[7].Value >> 8));
        row[x] = PackColor(r, g, b);
      }
      // Outside the transparency test, so that the attributes keep pace with x over skipped
      // pixels.
      for (Stepper& one : st)
        one.Advance();
    }
  }
}

void ReferenceIntensityShaded(const std::vector<RecordedSpan<4>>& spans) {
  World& w = TheWorld();
  for (const auto& s : spans) {
    const std::uint16_t* tex = w.textures[s.texture].data();
    std::uint16_t* row = w.frame.data() + static_cast<std::ptrdiff_t>(s.row) * kWidth;
    std::array<Stepper, 4> st;
    for (int k = 0; k < 4; ++k)
      st[k].StartStepper(s.a[k], s.b[k], s.right - s.left);
    for (int x = s.left; x <= s.right; ++x) {
      const std::uint16_t t =
          tex[(st[1].Value & (kTexSize - 1)) * kTexSize + (st[0].Value & (kTexSize - 1))];
      if (t != 0) {
        // One intensity and one highlight serve the three channels, so four steppers do instead of
        // eight. The shift undoes the scaling by 32: 3840 >> 5 = 120.
        const int i = st[2].Value, add = st[3].Value >> 5;
        row[x] = PackColor(std::min(255, ((RedOfPixel(t) * i) >> 8) + add),
                           std::min(255, ((GreenOfPixel(t) * i) >> 8) + add),
                           std::min(255, ((BlueOfPixel(t) * i) >> 8) + add));
      }
      for (Stepper& one : st)
        one.Advance();
    }
  }
}

// ---- The benchmarks: each iteration is one whole frame ----

void TexturedFrame(benchmark::State& state, const std::vector<Polygon>& scene, bool still) {
  World& w = TheWorld();
  const display::FrameTarget target = w.Target(still);
  for (auto _ : state) {
    for (const Polygon& p : scene)
      FillTexturedPolygon(target, p.points.data(), static_cast<int>(p.points.size()) - 1,
                          w.Texture(p.texture), p.rgb.data(), false);
    // Makes the compiler treat the frame as read, so the pixel writes cannot be optimised away.
    benchmark::ClobberMemory();
  }
  // The spans are recorded only for the count, after the timed loop.
  Report(state, Fragments(Record<2>(scene, Uv)));
}

void BM_MovingFrame(benchmark::State& state) {
  TexturedFrame(state, TheWorld().tiled, false);
}
void BM_MovingFrameReference(benchmark::State& state) {
  // Recorded before the timed loop, so the replay leaves out the cost of scan conversion.
  const auto spans = Record<2>(TheWorld().tiled, Uv);
  for (auto _ : state) {
    ReferenceNearest(spans, false);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(spans));
}

void BM_StillFrame(benchmark::State& state) {
  TexturedFrame(state, TheWorld().tiled, true);
}
void BM_StillFrameReference(benchmark::State& state) {
  const auto spans = Record<2>(TheWorld().tiled, Uv);
  for (auto _ : state) {
    // This loop clamps instead of wrapping, so it has to use the tiled scene.
    ReferenceBilinear(spans);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(spans));
}

void BM_WrapFrame(benchmark::State& state) {
  TexturedFrame(state, TheWorld().wrapping, false);
}
void BM_WrapFrameReference(benchmark::State& state) {
  const auto spans = Record<2>(TheWorld().wrapping, Uv);
  for (auto _ : state) {
    // The continuous coordinates leave 0 to 255, so wrapping must be on here.
    ReferenceNearest(spans, true);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(spans));
}

void BM_GouraudFrame(benchmark::State& state) {
  World& w = TheWorld();
  const display::FrameTarget target = w.Target(false);
  for (auto _ : state) {
    // Uses no texture, but draws the same scene as the shaded benchmarks, so their fragment counts
    // can be compared.
    for (const Polygon& p : w.wrapping)
      FillGouraudPolygon(target, p.points.data(), static_cast<int>(p.points.size()) - 1,
                         p.colours.data());
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(w.wrapping, Uv)));
}
void BM_GouraudFrameReference(benchmark::State& state) {
  const auto spans = Record<3>(TheWorld().wrapping, Colour);
  for (auto _ : state) {
    ReferenceGouraud(spans);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(TheWorld().wrapping, Uv)));
}

void BM_RgbShadedFrame(benchmark::State& state) {
  World& w = TheWorld();
  const display::FrameTarget target = w.Target(false);
  for (auto _ : state) {
    for (const Polygon& p : w.wrapping)
      FillRgbShadedTexturedPolygon(target, p.points.data(), static_cast<int>(p.points.size()) - 1,
                                   w.Texture(p.texture), p.rgb.data(), true);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(w.wrapping, Uv)));
}
void BM_RgbShadedFrameReference(benchmark::State& state) {
  // Eight values per edge end are recorded here; the two-value spans in the report serve only for
  // the count.
  const auto spans = Record<8>(TheWorld().wrapping, RgbShade);
  for (auto _ : state) {
    ReferenceRgbShaded(spans);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(TheWorld().wrapping, Uv)));
}

void BM_IntensityShadedFrame(benchmark::State& state) {
  World& w = TheWorld();
  const display::FrameTarget target = w.Target(false);
  for (auto _ : state) {
    for (const Polygon& p : w.wrapping)
      FillIntensityShadedTexturedPolygon(target, p.points.data(),
                                         static_cast<int>(p.points.size()) - 1,
                                         w.Texture(p.texture), p.intensity.data(), true);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(w.wrapping, Uv)));
}
void BM_IntensityShadedFrameReference(benchmark::State& state) {
  // Replays the wrapping scene with four values, in the order IntensityShade lists them.
  const auto spans = Record<4>(TheWorld().wrapping, IntensityShade);
  for (auto _ : state) {
    ReferenceIntensityShaded(spans);
    benchmark::ClobberMemory();
  }
  Report(state, Fragments(Record<2>(TheWorld().wrapping, Uv)));
}

// Each fill is registered just before its reference, so the pair stands together in the results.
BENCHMARK(BM_MovingFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MovingFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StillFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WrapFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GouraudFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbShadedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RgbShadedFrameReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntensityShadedFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IntensityShadedFrameReference)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace gyrovue::render

BENCHMARK_MAIN();
