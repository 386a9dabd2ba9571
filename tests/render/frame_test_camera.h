// A frame for the polygon list, sort and clip tests: vertices are placed directly in clip space
// (the plain camera's Project is the identity), and the polygons that come out of the depth sort
// are recorded in drawing order.
#pragma once

#include <cstdint>
#include <vector>

#include "render/camera3d.h"
#include "render/depth_sorter.h"
#include "render/frame_polygon_list.h"
#include "render/polygon_clipper.h"

namespace gyrovue::testing {

struct DrawnPolygon {
  unsigned polygon = 0;
  bool inside = false;
  std::uint8_t type = 0;
  friend bool operator==(const DrawnPolygon&, const DrawnPolygon&) = default;
};

struct FrameTestCamera {
  explicit FrameTestCamera(float near = 1)
      : camera(Vector3D{1, 0, 0}, Vector3D{0, 1, 0}, Vector3D{0, 0, 1}, Vertex3D{0, 0, 0}, near, 1,
               1) {}

  // Reserves the vertices and gives them the outcodes ProjectReserved would; answers the index
  // of the first one (0 when the frame is full).
  int Place(const std::vector<Vertex3D>& clipSpace) {
    unsigned first = 0;
    Vertex3D* block = list.ReserveVertices(static_cast<unsigned>(clipSpace.size()), first);
    if (block == nullptr) return 0;
    std::uint8_t* codes = list.OutcodesAt(first);
    for (std::size_t i = 0; i < clipSpace.size(); ++i) {
      block[i] = clipSpace[i];
      camera.ComputeOutcode(block[i], codes[i]);
    }
    return static_cast<int>(first) + 1;
  }

  // Adds a polygon of the given vertex indices with a one-byte attribute (its number).
  int* Add(const std::vector<int>& indices, render::RecordType type = render::RecordType::Flat) {
    const std::uint8_t tag = static_cast<std::uint8_t>(list.PolygonCount());
    int* row = list.AddPolygon(&tag, type, 1);
    if (row == nullptr) return nullptr;
    for (std::size_t i = 0; i < indices.size() && i < list.RowLength(); ++i)
      row[i] = indices[i];
    return row;
  }

  // Sorts the frame as the projector does and records what it would draw, in order.
  void RenderPolygons(render::SortMode mode) {
    for (const render::SortEntry& entry : sorter.SortFrame(list, mode, camera.Near())) {
      const auto polygon = static_cast<unsigned>(entry.polygon);
      drawn.push_back(DrawnPolygon{polygon, entry.inside, list.RecordOf(polygon)[0]});
    }
  }

  std::vector<unsigned> DrawOrder() const {
    std::vector<unsigned> order;
    for (const DrawnPolygon& d : drawn)
      order.push_back(d.polygon);
    return order;
  }

  // Clips with every plane the polygon crosses.
  bool Clip(const int* indices, unsigned count, const render::VertexAttributes& attributes,
            std::uint8_t planes, render::ClippedPolygon& out) {
    return clipper.Clip(list, camera, indices, count, attributes, planes, out);
  }

  render::Camera3D camera;
  render::FramePolygonList list;
  render::DepthSorter sorter;
  render::PolygonClipper clipper;
  std::vector<DrawnPolygon> drawn;
};

}  // namespace gyrovue::testing
