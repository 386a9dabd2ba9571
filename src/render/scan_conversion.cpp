#include "render/scan_conversion.h"

#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

struct TexturedSink {
  const display::FrameTarget& frame;
  const TextureView& texture;
  bool transparent;

  void VertexRow(int row, TexturedEdge& left, TexturedEdge& right) {
    WrapTexturedSpans(frame, row, texture, 1, left, right, transparent);
  }

  void Run(int row, int rows, TexturedEdge& left, TexturedEdge& right, bool exchanged) {
    if (exchanged) {
      WrapTexturedSpans(frame, row, texture, rows, left, right, transparent);
    } else if (TextureRunInside(rows, texture.width, texture.height, left.value[0], right.value[0],
                                left.value[1], right.value[1])) {
      if (frame.stillFrame)
        FilteredTexturedSpans(frame, row, texture, rows, left, right, transparent);
      else
        DirectTexturedSpans(frame, row, texture, rows, left, right, transparent);
    } else {
      WrapTexturedSpans(frame, row, texture, rows, left, right, transparent);
    }
  }
};

}  // namespace

void FillTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                         const TextureView& texture, const void* vertexRecords, bool transparent,
                         int recordBytes) {
  if (!texture.Usable() || vertexRecords == nullptr || recordBytes < 8) return;
  auto uv = [&](int i) {
    return std::array<std::int32_t, 2>{
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 0)),
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 1))};
  };
  TexturedSink sink{frame, texture, transparent};
  ScanConvertPolygon<2>(frame, points, n, uv, sink);
}

}  // namespace gyrovue::render
