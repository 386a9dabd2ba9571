#include "models/textured_model_reader.h"

#include <cmath>
#include <string>

#include "foundation/allocation.h"
#include "foundation/path_resolution.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "imaging/pixmap/pixmap_store.h"
#include "models/model_text.h"

namespace gyrovue::models {

namespace {

constexpr int kCorners = 4;

// Texture coordinates are texel positions; beyond this no texture is large enough to need them,
// and the rasterizer's steps between two corners could overflow.
constexpr int kMaxTexCoord = 1 << 24;

constexpr std::string_view kNoMemoryText = "No available memory from memory manager";

enum Mode { kUntextured = 0, kBothSides = 1, kFrontOnly = 2, kBackOnly = 3, kSeparateSides = 4 };

ModelMessageSink& SinkFor(const TextureLookup& lookup) {
  return lookup.messages != nullptr ? *lookup.messages : StandardOutput();
}

struct Wall {
  ColorRGB front, back;
  Vertex3D positions[kCorners];
  Vector3D normals[kCorners];
  geometry::TexCoord frontCoords[kCorners];
  geometry::TexCoord backCoords[kCorners];
};

bool ReadColour(ModelText& text, ColorRGB& out) {
  int channels[3];
  for (int& channel : channels) {
    if (!ReadInt(text, channel)) return false;
    // 256 must stay bright rather than wrap to black.
    channel = channel < 0 ? 0 : (channel > 255 ? 255 : channel);
  }
  MakeColorRGB(static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
               static_cast<std::uint8_t>(channels[2]), out);
  return true;
}

bool ReadTexCoord(ModelText& text, geometry::TexCoord& out) {
  if (!ReadInt(text, out.u) || !ReadInt(text, out.v)) return false;
  return out.u >= -kMaxTexCoord && out.u <= kMaxTexCoord && out.v >= -kMaxTexCoord &&
         out.v <= kMaxTexCoord;
}

bool ReadWall(ModelText& text, Mode mode, Wall& wall) {
  if (!ReadColour(text, wall.front) || !ReadColour(text, wall.back)) return false;
  for (int k = 0; k < kCorners; ++k) {
    Vertex3D& p = wall.positions[k];
    Vector3D& n = wall.normals[k];
    if (!ReadFloat(text, p.x) || !ReadFloat(text, p.y) || !ReadFloat(text, p.z) ||
        !ReadFloat(text, n.x) || !ReadFloat(text, n.y) || !ReadFloat(text, n.z))
      return false;
    if (mode == kUntextured) continue;
    if (!ReadTexCoord(text, wall.frontCoords[k])) return false;
    if (mode == kSeparateSides) {
      if (!ReadTexCoord(text, wall.backCoords[k])) return false;
    } else {
      wall.backCoords[k] = wall.frontCoords[k];
    }
  }
  return true;
}

Mode ModeOf(std::string_view keyword) {
  if (IsKeyword(keyword, "texturerectangle")) return kBothSides;
  if (IsKeyword(keyword, "singletexturerectangle")) return kFrontOnly;
  if (IsKeyword(keyword, "singlebacktexturerectangle")) return kBackOnly;
  if (IsKeyword(keyword, "doubletexturerectangle")) return kSeparateSides;
  return kUntextured;
}

class TexturedModelReader {
 public:
  TexturedModelReader(ModelText& text, geometry::TexturePolygons3D& mesh,
                      imaging::PixmapStore* store, std::string_view path,
                      const TextureLookup& lookup, ModelLoadError& error)
      : text_(text), mesh_(mesh), store_(store), path_(path), lookup_(lookup), error_(error) {}

  void ReadAll() {
    Token token;
    while (text_.Next(token)) {
      if (IsComment(token)) {
        text_.SkipLine();
        continue;
      }
      if (!ReadRecord(token)) return;
    }
  }

 private:
  // False when the reading ends here.
  bool ReadRecord(const Token& token) {
    const std::string_view keyword = token.text;
    if (IsKeyword(keyword, "texture")) return ReadTextureRecord();
    if (IsKeyword(keyword, "notexture")) {
      hasTexture_ = false;
    } else if (IsKeyword(keyword, "shading")) {
      flags_ &= ~geometry::kTextureUnshaded;
    } else if (IsKeyword(keyword, "noshading")) {
      flags_ |= geometry::kTextureUnshaded;
    } else if (IsKeyword(keyword, "zeroopaque")) {
      flags_ &= ~geometry::kTextureZeroTransparent;
    } else if (IsKeyword(keyword, "zerotransparent")) {
      flags_ |= geometry::kTextureZeroTransparent;
    } else if (IsKeyword(keyword, "flash")) {
      flags_ |= geometry::kTextureFlash;
    } else {
      return ReadPolygonRecord(ModeOf(keyword));
    }
    return true;
  }

  bool ReadTextureRecord() {
    if (!ReadName(text_, textureName_)) return false;
    hasTexture_ = true;
    Token part;
    if (!text_.Next(part)) return false;
    if (IsKeyword(part.text, "object")) {
      return ReadName(text_, objectName_) && ReadInt(text_, a_) && ReadInt(text_, b_) &&
             ReadInt(text_, c_) && ReadInt(text_, d_);
    }
    if (IsKeyword(part.text, "noobject")) {
      a_ = b_ = c_ = d_ = 0;
      return true;
    }
    return false;
  }

  bool ReadPolygonRecord(Mode mode) {
    Wall wall;
    if (!ReadWall(text_, mode, wall)) return false;
    const std::uint32_t texture = mode != kUntextured ? TextureOfWall(wall) : 0;
    const std::uint8_t flags = flags_;
    flags_ &= ~geometry::kTextureFlash;
    const std::uint32_t index = mesh_.AddPolygonVertices(wall.positions, wall.normals, kCorners,
                                                         wall.front, wall.back, 0, 1);
    if (index == 0) {
      messages::ModelTableFull(SinkFor(lookup_), path_);
      return false;
    }
    switch (mode) {
      case kBothSides:
        mesh_.SetPolygonTexture(index, kCorners, texture, texture, wall.frontCoords,
                                wall.frontCoords, flags, -1);
        break;
      case kFrontOnly:
        mesh_.SetPolygonTexture(index, kCorners, texture, 0, wall.frontCoords, wall.frontCoords,
                                flags, -1);
        break;
      case kBackOnly:
        mesh_.SetPolygonTexture(index, kCorners, 0, texture, wall.backCoords, wall.backCoords,
                                flags, -1);
        break;
      case kSeparateSides:
        mesh_.SetPolygonTexture(index, kCorners, texture, texture, wall.frontCoords,
                                wall.backCoords, flags, -1);
        break;
      case kUntextured:
        break;
    }
    return true;
  }

  std::uint32_t TextureOfWall(const Wall& wall) {
    if (!hasTexture_) return 0;
    Vertex3D corners[kCorners];
    const bool named =
        c_ != 0 && d_ != 0 && ObjectRectangleCorners(wall.positions, a_, b_, c_, d_, corners);
    return TextureFor(textureName_.c_str(), named ? objectName_.c_str() : nullptr,
                      named ? corners : nullptr, store_, lookup_, error_);
  }

  ModelText& text_;
  geometry::TexturePolygons3D& mesh_;
  imaging::PixmapStore* store_;
  std::string_view path_;
  const TextureLookup& lookup_;
  ModelLoadError& error_;

  bool hasTexture_ = false;
  std::string textureName_;
  std::string objectName_;
  int a_ = 0, b_ = 0, c_ = 0, d_ = 0;
  std::uint8_t flags_ = 0;
};

}  // namespace

bool ObjectRectangleCorners(const Vertex3D wall[4], int a, int b, int c, int d, Vertex3D out[4]) {
  const Vertex3D& c0 = wall[0];
  const Vertex3D& c1 = wall[1].z == c0.z ? wall[3] : wall[1];
  const Vertex3D& c2 = wall[2];
  const float dz = c1.z - c0.z;
  const float dx = c2.x - c0.x;
  const float dy = c2.y - c0.y;
  const float length = SquareRoot(dx * dx + dy * dy);
  if (dz == 0 || !std::isfinite(dz) || !(length > 0) || !std::isfinite(length)) return false;
  const float hx = dx / length;
  const float hy = dy / length;
  const float s = dz / std::fabs(dz);
  const float along0 = static_cast<float>(a);
  const float along1 = static_cast<float>(a) + static_cast<float>(c);
  const float up0 = static_cast<float>(b);
  const float up1 = static_cast<float>(b) + static_cast<float>(d);
  Vertex3D corners[4] = {
      {c0.x + hx * along0, c0.y + hy * along0, c0.z + s * up0},
      {c0.x + hx * along0, c0.y + hy * along0, c0.z + s * up1},
      {c0.x + hx * along1, c0.y + hy * along1, c0.z + s * up1},
      {c0.x + hx * along1, c0.y + hy * along1, c0.z + s * up0},
  };
  for (const Vertex3D& corner : corners)
    if (!IsFinite(corner)) return false;
  for (int k = 0; k < 4; ++k)
    out[k] = corners[k];
  return true;
}

std::uint32_t TextureFor(const char* fileName, const char* objectName, const Vertex3D* corners,
                         imaging::PixmapStore* store, const TextureLookup& lookup,
                         ModelLoadError& error) {
  if (store == nullptr || fileName == nullptr) return 0;
  const std::string folders[] = {std::string(lookup.sceneFolder), std::string(lookup.modelFolder)};
  SystemFileSource files;
  const std::string resolved = ResolveFileName(files, fileName, folders);
  const std::uint32_t id = store->LoadFile(resolved.c_str(), objectName, corners, 0, 0);
  if (id != 0) return id;
  const char* storeText = store->LastMessage();
  const std::string_view reason = storeText != nullptr ? storeText : "";
  messages::TextureError(SinkFor(lookup), fileName, reason);
  if (reason == kNoMemoryText) error = ModelLoadError::kNoMemory;
  return 0;
}

ModelLoadResult ReadTexturedModel(const char* path, int verticesTotal, int normalsTotal,
                                  int pairsTotal, int itemsTotal, ModelTables& group,
                                  geometry::Lights3D& lights, imaging::PixmapStore* store,
                                  int shadingFormat, int singleSided,
                                  const ModelReadOptions& options) {
  ModelLoadResult result;
  ModelMessageSink& sink = SinkOf(options);
  const std::string_view shownPath = path != nullptr ? path : "";
  if (!CreateModelTables(verticesTotal, normalsTotal, pairsTotal, group, shownPath, sink,
                         result.error))
    return result;

  // A negative count asks for more polygons than any table may hold.
  const std::uint32_t capacity =
      itemsTotal < 0 ? ~std::uint32_t{0} : static_cast<std::uint32_t>(itemsTotal);
  auto* mesh =
      TryNew<geometry::TexturePolygons3D>(capacity, kCorners, *group.vertices, *group.normals,
                                          *group.pairs, lights, store, shadingFormat);
  group.object.reset(mesh);
  if (mesh == nullptr || !mesh->IsValid()) {
    messages::CannotCreateTexturePolygons(sink, shownPath);
    result.error = ModelLoadError::kNoMemory;
    return result;
  }
  mesh->SetShadingParameters(geometry::kSceneShadingDefaults);
  if (singleSided) mesh->SetTwoSided(0);

  std::string resolved;
  FileHandle file = OpenModelFile(shownPath, options, resolved);
  if (!file) {
    messages::ModelOpenError(sink, shownPath);
    result.error = ModelLoadError::kCannotOpen;
    return result;
  }
  const std::string modelFolder = FolderOf(resolved);
  TextureLookup lookup;
  lookup.messages = &sink;
  lookup.sceneFolder = options.sceneFolder;
  lookup.modelFolder = modelFolder;
  ModelText text(std::move(file));
  TexturedModelReader reader(text, *mesh, store, shownPath, lookup, result.error);
  reader.ReadAll();
  result.status = 1;
  return result;
}

}  // namespace gyrovue::models
