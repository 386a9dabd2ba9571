// The room `new-scene` writes: a box with the pictures on its walls, the first one on the far
// wall facing the start, the others in turn on the left and right walls as one walks in. Every
// surface is cut along the same lines as its neighbours, so no corner of one panel lies on the
// edge of another (the rasterizer would leave pixel gaps there), and each picture is a panel of
// its own, so the painter's sort never has to put one polygon in front of another.
#pragma once

#include <string>
#include <vector>

namespace gyrovue::tool {

struct RoomPicture {
  std::string objectName;  // what hovering shows and a double-click passes to the sibling viewer
  std::string file;        // the texture file, as the model names it
  int width = 0;           // texels
  int height = 0;
};

struct RoomText {
  std::string scene;  // the scene file
  std::string model;  // the model file
  int wallsTotal = 0;
  int polygons = 0;
};

// `modelFile` is the model's name as the scene file gives it. `pictures` must not be empty.
RoomText LayOutRoom(const std::vector<RoomPicture>& pictures, const std::string& modelFile);

}  // namespace gyrovue::tool
