// The records of a textured model file as its reader takes them, for the scene checker: which
// texture each wall gets, where the walls and their corners are, and where and why the reading
// ends early. The reader itself drops a record it cannot read without a word, and with it the
// rest of the file; this outline reads the records with the reader's own functions, and keeps
// the lines of the values they take, to say where that happens.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geometry_values.h"
#include "models/textured_model_reader.h"

namespace gyrovue::app {

using WallKind = models::WallMode;

struct OutlineTexture {
  std::uint32_t line = 0;
  std::string name;  // as written
  bool hasObject = false;
  std::string objectName;
  int a = 0, b = 0, c = 0, d = 0;
};

struct OutlineWall {
  std::uint32_t line = 0;  // of the word that starts it
  std::string keyword;     // as written
  WallKind kind = WallKind::kUntextured;
  Vertex3D corners[4];
  // The texture in force for it (an index into the outline's textures), or -1 for none.
  int texture = -1;
};

// Why the reading of the file ends before its end, on the line to mend.
struct OutlineStop {
  std::uint32_t line = 0;
  std::string message;
};

struct ModelOutline {
  std::vector<OutlineTexture> textures;
  // The walls read whole, in file order.
  std::vector<OutlineWall> walls;
  // Words that started an untextured wall, whether or not it could be read, with their lines.
  std::vector<std::pair<std::uint32_t, std::string>> untexturedWords;
  std::optional<OutlineStop> stop;
};

ModelOutline OutlineTexturedModel(std::string_view text);

}  // namespace gyrovue::app
