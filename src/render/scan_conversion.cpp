#include "render/scan_conversion.h"

#include "render/span_renderers.h"

namespace gyrovue::render {
namespace {

struct TexturedSink {
  const display::FrameTarget& frame;
  const TextureView& texture;
  bool transparent;
  RowBand band;

  // On a moving frame a row through corners gives the texels a run's first row gives (the wrap
  // and direct renderers agree inside a texture); a still frame filters runs but not these rows.
  bool MergesCornerRows() const { return !frame.stillFrame; }

  void VertexRow(int row, TexturedEdge& left, TexturedEdge& right) {
    DrawRowsInBand(band, row, 1, left, right, [&](int first, int rows) {
      WrapTexturedSpans({frame, texture, first, rows, left, right, transparent});
    });
  }

  // The renderer is chosen for the whole run, as its rows in one band could stay inside the
  // texture where the run does not; the rows of an inside run are inside, so the renderers need
  // not check again.
  void Run(int row, int rows, TexturedEdge& left, TexturedEdge& right, bool exchanged) {
    auto renderer = &WrapTexturedSpans;
    if (!exchanged && RunStaysInside(rows, texture, left, right))
      renderer = frame.stillFrame ? &detail::FilteredTexturedSpansInside
                                  : &detail::DirectTexturedSpansInside;
    DrawRowsInBand(band, row, rows, left, right, [&](int first, int count) {
      renderer({frame, texture, first, count, left, right, transparent});
    });
  }
};

}  // namespace

void FillTexturedPolygon(const display::FrameTarget& frame, const ScreenPoint* points, int n,
                         const TextureView& texture, const void* vertexRecords, bool transparent,
                         int recordBytes, const RowBand& band) {
  if (!texture.Usable() || vertexRecords == nullptr || recordBytes < 8) return;
  auto uv = [&](int i) {
    return std::array<std::int32_t, 2>{
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 0)),
        ClampCoordinate(RecordInt(vertexRecords, recordBytes, i, 1))};
  };
  TexturedSink sink{frame, texture, transparent, band};
  ScanConvertPolygon<2>(frame, points, n, uv, sink, band);
}

}  // namespace gyrovue::render
