// The reader of textured polygon model files: walls of four corners with a front and a back
// colour, a normal per corner and texture coordinates, the texture files that cover them, and
// optional named rectangles on the walls that the user can point at.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "foundation/geometry_values.h"
#include "models/model_tables.h"
#include "models/read_progress.h"

namespace gyrovue {
namespace geometry {
class Lights3D;
class TexturePolygons3D;
}  // namespace geometry
namespace imaging {
class PixmapStore;
}

namespace models {

// The record keywords of a textured model file, lower case, in the order the format lists them.
// Keywords are matched ignoring ASCII case; any other word starts an untextured wall.
std::span<const std::string_view> TexturedModelKeywords();

// Which sides of a wall the current texture covers, and with which coordinates.
enum class WallMode {
  kUntextured,     // started by a word that is no keyword
  kBothSides,      // "texturerectangle": one (u, v) per corner for both sides
  kFrontOnly,      // "singletexturerectangle": one (u, v) per corner
  kBackOnly,       // "singlebacktexturerectangle": one (u, v) per corner
  kSeparateSides,  // "doubletexturerectangle": front (u, v), then back (u, v) per corner
};

// The wall a record's keyword starts; kUntextured also for the keywords that start no wall.
WallMode WallModeOf(std::string_view keyword);
// Whether `keyword` sets or clears a texture flag of the walls that follow.
bool IsTextureFlagKeyword(std::string_view keyword);

// The rectangle a texture's object covers on a wall with corners `wall`: `a` along the wall from
// corner 0 towards corner 2, `b` up or down from corner 0 towards corner 1 (corner 3 when corner 1
// is at corner 0's height), `c` wide and `d` high, in the vertical plane through corners 0 and 2.
// False, leaving `out` alone, for a wall that fixes no such plane or direction (corners 0 and 2
// one above the other, or corners 0, 1 and 3 at one height) and for results that are not finite.
bool ObjectRectangleCorners(const Vertex3D wall[4], int a, int b, int c, int d, Vertex3D out[4]);

// Where texture names are looked up, and where failures are reported.
struct TextureLookup {
  FileSource& files;
  ModelMessageSink& messages;
  std::string_view sceneFolder;        // tried first for a relative name
  std::string_view modelFolder;        // tried next
  FolderListings* listings = nullptr;  // those of the load, when it keeps them
};

// Registers a texture file (with its object name and rectangle, when both are given) with the
// store and answers its id; 0 without a store or when the store refuses, which is reported with
// the file name as written and `line`, the line of the wall that asked. A refusal for want of
// memory sets `error` to kNoMemory.
std::uint32_t TextureFor(const char* fileName, const char* objectName, const Vertex3D* corners,
                         imaging::PixmapStore* store, const TextureLookup& lookup,
                         std::uint32_t line, ModelLoadError& error);

// Reads the records of a model's text into `mesh`, up to the end or to the first record that
// cannot be read or that the mesh cannot hold. `path` only appears in the messages and the
// progress reports; a texture refused for want of memory sets `error` to kNoMemory. False when
// `progress` stopped the reading.
bool ReadTexturedModelText(std::string_view text, geometry::TexturePolygons3D& mesh,
                           imaging::PixmapStore* store, std::string_view path,
                           const TextureLookup& lookup, ModelLoadError& error,
                           const ReadProgress* progress = nullptr);

// Makes the tables and the TexturePolygons3D in `group`, then reads the file. A record that
// cannot be read, or that the tables cannot hold, ends the reading with kRead and the walls
// read before it; only the tables, the object and the reading of the file give kFailed, and the
// options' progress callback kStopped.
ModelLoadResult ReadTexturedModel(const char* path, const ModelTableSizes& sizes,
                                  ModelTables& group, geometry::Lights3D& lights,
                                  imaging::PixmapStore* store, int shadingFormat, bool singleSided,
                                  const ModelReadOptions& options);

}  // namespace models
}  // namespace gyrovue
