// The reader of textured polygon model files: walls of four corners with a front and a back
// colour, a normal per corner and texture coordinates, the texture files that cover them, and
// optional named rectangles on the walls that the user can point at.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/geometry_values.h"
#include "geometry/texture_polygons3d.h"
#include "models/model_tables.h"
#include "models/read_progress.h"
#include "models/text_tokens.h"

namespace gyrovue {
namespace geometry {
class Lights3D;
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

// What a record's keyword starts: a texture record, the end of the current texture, a change of
// a texture flag of the walls that follow, or a wall (any other word, one without texture).
enum class TexturedRecord { kTexture, kNoTexture, kFlag, kWall };
TexturedRecord TexturedRecordOf(std::string_view keyword);
// The wall a record's keyword starts; kUntextured also for the keywords that start no wall.
WallMode WallModeOf(std::string_view keyword);

// Texture coordinates are texel positions; beyond this no texture is large enough to need them,
// and the rasterizer's steps between two corners could overflow.
inline constexpr int kMaxTexCoord = 1 << 24;
inline constexpr int kWallCorners = 4;

// The values of one wall record, after its keyword.
struct WallValues {
  ColorRGB front, back;
  Vertex3D positions[kWallCorners];
  Vector3D normals[kWallCorners];
  geometry::TexCoord frontCoords[kWallCorners];
  geometry::TexCoord backCoords[kWallCorners];
};

// How far the values of a record were read, for a caller that names the place where a file goes
// wrong rather than reads it.
struct ValueTrace {
  enum class Kind { kWholeNumber, kNumber, kName };
  std::vector<std::uint32_t> lines;  // the line of each value read, in order
  Kind failed = Kind::kNumber;       // what the value that could not be read should have been
  // The last two values read are a texture coordinate that was read but is out of range; the
  // first of them that is.
  bool outOfRange = false;
  int outOfRangeValue = 0;
};

// Reads a wall's values as the reader does; false when one is missing, is no number (that token
// is then read next) or is a texture coordinate out of range.
bool ReadWallValues(TokenReader& tokens, WallMode mode, WallValues& out,
                    ValueTrace* trace = nullptr);

// The values of a texture record, after its keyword: the file name, then "object NAME a b c d"
// or "noobject".
struct TextureValues {
  std::string fileName;
  NameStatus fileStatus = NameStatus::kMissing;
  bool hasObject = false;
  std::string objectName;
  NameStatus objectStatus = NameStatus::kMissing;
  int a = 0, b = 0, c = 0, d = 0;
  std::string unknownPart;  // kUnknownPart: the word where "object" or "noobject" should be
};

// How the reading of a texture record ended. A name that cannot be used is no end: the record
// is read on, and the reader reports the name.
enum class TextureRecordEnd {
  kRead,
  kNoFileName,   // the text ends first
  kNoPart,       // the text ends after the file name
  kBadObject,    // "object" without its name or its four whole numbers
  kUnknownPart,  // neither "object" nor "noobject"
};

TextureRecordEnd ReadTextureValues(TokenReader& tokens, TextureValues& out,
                                   ValueTrace* trace = nullptr);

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
