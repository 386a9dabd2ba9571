/*
 * Fills polygons on a 16-bit frame with a flat colour, interpolated colours or lit texels, and
 * draws their outlines. For the filled forms, a lambda turns corner i into fixed-point values, the
 * scan converter carries these down the left and right edges, and a sink passes each row within
 * the band to a span function that writes its pixels. The two textured forms share one template
 * and differ only in a rule type that loads the lighting values and applies them to a texel.
 * Outlines bypass the scan converter and step along each side directly.
 */
#include "render/fills.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "display/pixel_format.h"
#include "render/scan_conversion.h"
#include "render/span_rows.h"

namespace gyrovue::render {
namespace {

using detail::SpanExtent;

// Rows through corners and runs are filled alike: only the textured renderers tell them apart.
template <int N, class SpanFn>
struct SpanSink {
  const display::FrameTarget& frame;
  SpanFn span;
  RowBand band;

  static bool MergesCornerRows() { return true; }
  // A corner row is handled as a run of one row, so both callbacks share the same band handling.
  void VertexRow(int row, Edge<N>& left, Edge<N>& right) { Run(row, 1, left, right, false); }
  void Run(int row, int rows, Edge<N>& left, Edge<N>& right, bool) {
    DrawRowsInBand(band, row, rows, left, right, [&](int first, int count) {
      detail::ForEachRow(frame, first, count, left, right, span);
    });
  }
};

// `values(i)` must return the N fixed-point values of corner i, in the slot order that `span`
// reads back from the two edges. The span function gets a row pointer that it indexes by column,
// from s.x0 to s.x1 inclusive.
template <int N, class Values, class SpanFn>
void Fill(const display::FrameTarget& frame, const ScreenPoint* points, int n, const Values& values,
          const RowBand& band, SpanFn span) {
  SpanSink<N, SpanFn> sink{frame, span, band};
  ScanConvertPolygon<N>(frame, points, n, values, sink, band);
}

using detail::SpanStep;
using detail::StartSpanStep;

// Only the upper bound is tested, so the sum passed in must not be negative. The Load functions
// keep to this by letting no factor or specular value start below 0.
inline int Saturate255(int v) {
  return v > 255 ? 255 : v;
}

}  // namespace

void FillFlatPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                     ColorRGB colour, const RowBand& band) {
  const std::uint16_t packed = display::PackColor(colour.red, colour.green, colour.blue);
  // The conversion is done once here because the colour is constant, which leaves the span a plain
  // fill.
  const std::uint16_t value =
      display::StoresAs555(frame.layout) ? detail::ToSurface<true>(packed) : packed;
  Fill<0>(
      frame, points, n, [](int) { return std::array<std::int32_t, 0>{}; }, band,
      [value](std::uint16_t* px, const SpanExtent& s, Edge<0>&, Edge<0>&) {
        // s.x1 is itself a covered pixel, hence the + 1: x0 = 3 and x1 = 5 write three pixels.
        std::fill(px + s.x0, px + s.x1 + 1, value);
      });
}

void FillGouraudPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const void* colours, const RowBand& band) {
  if (colours == nullptr) return;
  // Channels travel x 256 so that edges and spans keep a fraction between whole levels.
  auto values = [colours](int i) {
    ColorRGB c;
    // Copied bytewise because the colours may lie at any alignment.
    std::memcpy(&c, static_cast<const std::uint8_t*>(colours) + std::size_t(i) * sizeof c,
                sizeof c);
    return std::array<std::int32_t, 3>{c.red * 256, c.green * 256, c.blue * 256};
  };
  // The surface format becomes a compile-time constant here, so the pixel loop holds no test for
  // it. There are no texels, so transparency is passed as false and its tag ignored.
  detail::DispatchPixelMode(frame, false, [&](auto, auto k5) {
    constexpr bool k555 = decltype(k5)::value;
    Fill<3>(frame, points, n, values, band,
            [](std::uint16_t* px, const SpanExtent& s, Edge<3>& l, Edge<3>& r) {
              SpanStep red = StartSpanStep(l.value[0], r.value[0], s);
              SpanStep green = StartSpanStep(l.value[1], r.value[1], s);
              SpanStep blue = StartSpanStep(l.value[2], r.value[2], s);
              for (int x = s.x0; x <= s.x1; ++x) {
                // The shift drops the fraction: a stepped value of 25728 is level 100.5 and is
                // packed as 100.
                px[x] = detail::ToSurface<k555>(
                    display::PackColor(red.value >> 8, green.value >> 8, blue.value >> 8));
                red.AdvanceBranching();
                green.AdvanceBranching();
                blue.AdvanceBranching();
              }
            });
  });
}

namespace {

// The shading rules of the two shaded record layouts: which per-vertex values follow u and v, and
// how a texel is lit by them along a span. Channels saturate at 255. Shade and Advance run for
// every pixel: they are always inlined, as the compiler would not otherwise do in every
// instantiation of the span loop.
struct RgbShadingRule {
  // Red, green and blue factors x 256, then the specular red, green and blue x 256.
  static constexpr int kValues = 6;
  static constexpr int kRecordBytes = kRgbVertexRecordBytes;

  static void Load(const void* records, int i, std::int32_t* out) {
    for (int c = 0; c < 3; ++c)
      out[c] = std::clamp(RecordInt(records, kRecordBytes, i, 2 + c), 0, kMaxChannelFactor);
    // The five 4-byte integers (u, v and three factors) fill bytes 0 to 19, so the specular bytes
    // start at 20. Scaling by 256 gives them the fraction that Shade shifts out again.
    for (int c = 0; c < 3; ++c)
      out[3 + c] = RecordByte(records, kRecordBytes, i, 20 + c) * 256;
  }

  // The values stepped along one span.
  struct Span {
    std::array<SpanStep, kValues> shade;

    // Edge slots 0 and 1 hold u and v, so the rule's values start at slot 2, in the order Load
    // wrote them.
    Span(const Edge<2 + kValues>& l, const Edge<2 + kValues>& r, const SpanExtent& s) {
      for (int c = 0; c < kValues; ++c)
        shade[c] = StartSpanStep(l.value[2 + c], r.value[2 + c], s);
    }
    [[gnu::always_inline]] std::uint16_t Shade(std::uint16_t t) const {
      // The texel is scaled first and the specular part added afterwards, so highlights show even
      // on dark texels. With a channel of 207, a factor of 128 and a specular value of 5120, this
      // gives 103 + 20 = 123.
      const int red =
          Saturate255(((display::RedOfPixel(t) * shade[0].value) >> 8) + (shade[3].value >> 8));
      const int green =
          Saturate255(((display::GreenOfPixel(t) * shade[1].value) >> 8) + (shade[4].value >> 8));
      const int blue =
          Saturate255(((display::BlueOfPixel(t) * shade[2].value) >> 8) + (shade[5].value >> 8));
      return display::PackColor(red, green, blue);
    }
    [[gnu::always_inline]] void Advance() {
      for (SpanStep& st : shade)
        st.Advance();
    }
  };
};

struct IntensityShadingRule {
  // Intensity 0..1023 (256: unchanged), then the specular term (32 x the mean channel).
  static constexpr int kValues = 2;
  static constexpr int kRecordBytes = kIntensityVertexRecordBytes;

  static void Load(const void* records, int i, std::int32_t* out) {
    out[0] = std::clamp(RecordInt(records, kRecordBytes, i, 2), 0, kMaxIntensity);
    out[1] = std::clamp(RecordInt(records, kRecordBytes, i, 3), 0, kMaxSpecularTerm);
  }

  struct Span {
    SpanStep intensity, specular;

    Span(const Edge<2 + kValues>& l, const Edge<2 + kValues>& r, const SpanExtent& s)
        : intensity(StartSpanStep(l.value[2], r.value[2], s)),
          specular(StartSpanStep(l.value[3], r.value[3], s)) {}
    [[gnu::always_inline]] std::uint16_t Shade(std::uint16_t t) const {
      // The specular term is 32 times a channel level, so the shift by 5 restores the level: 640
      // adds 20 to each channel.
      const int i = intensity.value, add = specular.value >> 5;
      const int red = Saturate255(((display::RedOfPixel(t) * i) >> 8) + add);
      const int green = Saturate255(((display::GreenOfPixel(t) * i) >> 8) + add);
      const int blue = Saturate255(((display::BlueOfPixel(t) * i) >> 8) + add);
      return display::PackColor(red, green, blue);
    }
    [[gnu::always_inline]] void Advance() {
      intensity.Advance();
      specular.Advance();
    }
  };
};

// One shaded span: nearest texels with wrap-around, each lit by the rule's values stepped along
// the span.
template <class Rule, class Walker, bool kTransparent, bool k555, int N>
void ShadedSpan(std::uint16_t* px, const SpanExtent& s, const Edge<N>& l, const Edge<N>& r,
                const TextureView& texture) {
  Walker walk;
  walk.Start(l.value[0].Value, r.value[0].Value, l.value[1].Value, r.value[1].Value, s,
             texture.width, texture.height);
  typename Rule::Span shade(l, r, s);
  const std::uint16_t* texels = texture.texels;
  for (int x = s.x0; x <= s.x1; ++x) {
    const std::uint16_t t = texels[walk.Index()];
    // The raw texel is compared, before lighting, so a lit colour that happens to equal the
    // transparent value is still drawn.
    if (!kTransparent || t != kTransparentTexel) px[x] = detail::ToSurface<k555>(shade.Shade(t));
    // Both steppers move on for skipped pixels too; otherwise texels and lighting would slip out
    // of place after a transparent one.
    walk.Advance();
    shade.Advance();
  }
}

template <class Rule>
void FillShadedTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                               const TextureView& texture, const void* vertexRecords,
                               bool transparent, const RowBand& band) {
  if (!texture.Usable() || vertexRecords == nullptr) return;
  // Two slots for u and v, then the rule's own values. Load must fill all kValues of them, since
  // the array in the lambda below starts uninitialised.
  constexpr int N = 2 + Rule::kValues;
  auto values = [vertexRecords](int i) {
    std::array<std::int32_t, N> v;
    v[0] = ClampCoordinate(RecordInt(vertexRecords, Rule::kRecordBytes, i, 0));
    v[1] = ClampCoordinate(RecordInt(vertexRecords, Rule::kRecordBytes, i, 1));
    Rule::Load(vertexRecords, i, v.data() + 2);
    return v;
  };
  // The two nested dispatches select transparency, surface format and texel walker once per
  // polygon, each combination having its own span loop.
  detail::DispatchPixelMode(frame, transparent, [&](auto kT, auto k5) {
    detail::DispatchWalker(texture.width, texture.height, [&](auto walker) {
      using Walker = decltype(walker);
      Fill<N>(frame, points, n, values, band,
              [&texture](std::uint16_t* px, const SpanExtent& s, Edge<N>& l, Edge<N>& r) {
                ShadedSpan<Rule, Walker, decltype(kT)::value, decltype(k5)::value>(px, s, l, r,
                                                                                   texture);
              });
    });
  });
}

}  // namespace

void FillRgbShadedTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points,
                                  int n, const TextureView& texture, const void* vertexRecords,
                                  bool transparent, const RowBand& band) {
  FillShadedTexturedPolygon<RgbShadingRule>(frame, points, n, texture, vertexRecords, transparent,
                                            band);
}

void FillIntensityShadedTexturedPolygon(const display::FrameTarget& frame,
                                        const ScreenPoint* points, int n,
                                        const TextureView& texture, const void* vertexRecords,
                                        bool transparent, const RowBand& band) {
  FillShadedTexturedPolygon<IntensityShadingRule>(frame, points, n, texture, vertexRecords,
                                                  transparent, band);
}

void DrawPolygonOutline(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                        const RowBand& band) {
  // The frame test has to precede the clamping below, because std::clamp requires width - 1 and
  // height - 1 to be no less than 0.
  if (points == nullptr || n < 1 || !FrameDrawable(frame)) return;
  const std::uint16_t white = display::PackColor(255, 255, 255);
  const std::uint16_t value =
      display::StoresAs555(frame.layout) ? detail::ToSurface<true>(white) : white;
  // Corners are moved to the nearest frame pixel rather than lines being cut at the border, so a
  // side with a corner outside can change direction. In a frame 640 wide, x = 700 becomes 639.
  auto clamped = [&](int i) {
    return ScreenPoint{std::clamp(points[i].x, 0, frame.width - 1),
                       std::clamp(points[i].y, 0, frame.height - 1)};
  };
  for (int i = 0; i < n; ++i) {
    const ScreenPoint a = clamped(i), b = clamped(i + 1 == n ? 0 : i + 1);
    // The longer axis sets the step count, so the line has no gaps: (2, 3) to (10, 6) takes 8
    // steps and writes 9 pixels. A single point gives 0 steps and one pixel.
    const int steps = std::max(std::abs(b.x - a.x), std::abs(b.y - a.y));
    Stepper x, y;
    x.StartStepper(a.x, b.x, steps);
    y.StartStepper(a.y, b.y, steps);
    for (int k = 0; k <= steps; ++k) {
      // Rows outside the band are skipped while the steppers still advance, so the pixels inside
      // it are the same however the frame is split into bands.
      if (band.Contains(y.Value)) *frame.RowAddress(x.Value, y.Value) = value;
      x.Advance();
      y.Advance();
    }
  }
}

}  // namespace gyrovue::render
