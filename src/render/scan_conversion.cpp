/*
 * Draws unshaded textured polygons by giving ScanConvertPolygon a lambda that reads a corner's u
 * and v, and a sink that picks a span renderer for each run.
 */
#include "render/scan_conversion.h"

#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

struct TexturedSink {
  const display::FrameTarget& frame;
  const TextureView& texture;
  bool transparent;

  void VertexRow(int row, TexturedEdge& left, TexturedEdge& right) {
    WrapTexturedSpans({frame, texture, row, 1, left, right, transparent});
  }

  void Run(int row, int rows, TexturedEdge& left, TexturedEdge& right, bool exchanged) {
    const TexturedSpanRun run{frame, texture, row, rows, left, right, transparent};
    // Value 0 is u and value 1 is v: the test takes both u ends, then both v ends.
    if (exchanged || !TextureRunInside(rows, texture.width, texture.height, left.value[0],
                                       right.value[0], left.value[1], right.value[1]))
      WrapTexturedSpans(run);
    else if (frame.stillFrame)
      FilteredTexturedSpans(run);
    else
      DirectTexturedSpans(run);
  }
};

}  // namespace

void FillTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                         const TextureView& texture, const void* vertexRecords, bool transparent,
                         int recordBytes) {
  if (!texture.Usable() || vertexRecords == nullptr || recordBytes < 8) return;
  // The index counts the caller's points even when repeated corners are left out, so it selects
  // the matching record: with 24-byte records, corner 2 has u at byte 48 and v at 52.
  auto uv = [&](int i) {
    return std::array<std::int32_t, 2>{
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 0)),
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 1))};
  };
  TexturedSink sink{frame, texture, transparent};
  ScanConvertPolygon<2>(frame, points, n, uv, sink);
}

}  // namespace gyrovue::render
