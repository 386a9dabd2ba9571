// A camera for the frame list tests: vertices are placed directly in clip space (the camera's own
// Project is the identity), and every polygon that reaches DrawPolygon is recorded.
#pragma once

#include <cstdint>
#include <vector>

#include "render/camera3d.h"

namespace gyrovue::testing {

struct DrawnPolygon {
  unsigned polygon = 0;
  int inside = 0;
  std::uint8_t type = 0;
  friend bool operator==(const DrawnPolygon&, const DrawnPolygon&) = default;
};

class FrameTestCamera : public render::Camera3D {
 public:
  explicit FrameTestCamera(float near = 1)
      : render::Camera3D(Vector3D{1, 0, 0}, Vector3D{0, 1, 0}, Vector3D{0, 0, 1}, Vertex3D{0, 0, 0},
                         near, 1, 1) {}

  // Reserves the vertices and gives them the outcodes ProjectReserved would; answers the index
  // of the first one (0 when the frame is full).
  int Place(const std::vector<Vertex3D>& clipSpace) {
    unsigned first = 0;
    Vertex3D* block = ReserveVertices(static_cast<unsigned>(clipSpace.size()), first);
    if (block == nullptr) return 0;
    for (std::size_t i = 0; i < clipSpace.size(); ++i) {
      block[i] = clipSpace[i];
      ComputeOutcode(block[i], Outcodes[first + i]);
    }
    return static_cast<int>(first) + 1;
  }

  // Adds a polygon of the given vertex indices with a one-byte attribute (its number).
  int* Add(const std::vector<int>& indices, std::uint8_t type = 1) {
    const std::uint8_t tag = static_cast<std::uint8_t>(FramePolygonCount());
    int* row = AddPolygon(&tag, type, 1);
    if (row == nullptr) return nullptr;
    for (std::size_t i = 0; i < indices.size() && i < FrameRowLength(); ++i)
      row[i] = indices[i];
    return row;
  }

  void DrawPolygon(const int* indices, const std::uint8_t* record, int inside) override {
    DrawnPolygon d;
    d.polygon = static_cast<unsigned>((indices - IndexRows.get()) / RowLength);
    d.inside = inside;
    d.type = record[0];
    drawn.push_back(d);
  }

  std::vector<unsigned> DrawOrder() const {
    std::vector<unsigned> order;
    for (const DrawnPolygon& d : drawn)
      order.push_back(d.polygon);
    return order;
  }

  std::uint8_t OutcodeOf(int index) const { return OutcodeStorage[index]; }
  const std::uint8_t* RecordBytes(unsigned polygon) { return RecordOf(polygon); }

  std::vector<DrawnPolygon> drawn;
};

}  // namespace gyrovue::testing
