#include "scene/load_scene_object.h"

#include <cstdint>
#include <limits>
#include <memory>

#include "foundation/allocation.h"
#include "foundation/path_resolution.h"
#include "geometry/strokes3d.h"
#include "geometry/texture_polygons3d.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "models/model_tables.h"
#include "models/stroke_model_reader.h"
#include "models/textured_model_reader.h"
#include "platform/texts.h"
#include "platform/window.h"

namespace gyrovue::scene {
namespace {

// Index images without a palette of their own are expanded through the display's palette; in a
// 16-bit frame nothing fills it, so it stays black rather than undefined.
constexpr ColorRGB kDisplayPalette[imaging::kPaletteEntries] = {};

std::unique_ptr<imaging::JpegPixmapStore> MakeStore(const SceneRecord& record,
                                                    const SceneLoadContext& context) {
  if (context.memoryManager == nullptr || context.files == nullptr || record.sizes.items < 0)
    return nullptr;
  // Two images per polygon: its front and its back texture.
  const std::uint64_t capacity = std::uint64_t{2} * static_cast<std::uint64_t>(record.sizes.items);
  if (capacity > std::numeric_limits<std::uint32_t>::max()) return nullptr;
  std::unique_ptr<imaging::JpegPixmapStore> store(
      TryNew<imaging::JpegPixmapStore>(static_cast<std::uint32_t>(capacity), *context.memoryManager,
                                       *context.files, [](imaging::JpegStatus, const char*) {}));
  if (store && !store->IsValid()) store.reset();
  return store;
}

void MoveInto(models::ModelTables& tables, SceneRecord& record) {
  record.vertices = std::move(tables.vertices);
  record.normals = std::move(tables.normals);
  record.pairs = std::move(tables.pairs);
  record.object = std::move(tables.object);
}

// What every mesh gets once it is read: the settings of the scene file, textures brought in
// while drawing, and for each textured polygon the direction from the object's origin to its
// centre, so that the textures behind the viewer are the first to be released.
void PrepareMesh(geometry::TexturePolygons3D& mesh, imaging::JpegPixmapStore& store, int itemsTotal,
                 const SceneLoadContext& context) {
  mesh.SetShadingMethod(context.shadingMethod);
  mesh.SetShadingParameters(context.shadingParameters);
  mesh.SetRequestTextures(1);
  mesh.SetDebugOut(context.debugOut);
  for (int i = 1; i <= itemsTotal; ++i) {
    const auto index = static_cast<std::uint32_t>(i);
    Vertex3D centre;
    std::uint32_t front = 0, back = 0;
    if (mesh.GetPolygonCentre(index, centre) == 0) continue;
    if (mesh.GetPolygonTexture(index, front, back, nullptr, nullptr) == 0 || front == 0) continue;
    store.SetDirection(front, Vector3D{centre.x, centre.y, centre.z}, 0);
  }
}

// Reads the record's model with the reader of its kind.
models::ModelLoadResult ReadModel(const SceneRecord& record, const SceneLoadContext& context,
                                  imaging::JpegPixmapStore& textures, models::ModelTables& tables) {
  const int shadingFormat =
      context.pixelFormat == 1 ? geometry::kShadingFormatIntensity : geometry::kShadingFormatRgb;
  models::ModelMessageSink& sink =
      context.modelMessages != nullptr ? *context.modelMessages : models::StandardOutput();
  models::LimitedSink limited(sink, context.modelMessageLimit);
  models::ModelMessageSink* messages = context.modelMessageLimit != 0 ? &limited : &sink;
  // Listed once for the model and all its textures, and read again by the next load.
  FolderListings listings(*context.files);
  const models::ModelReadOptions options{*context.files, messages, context.sceneFolder,
                                         &context.progress, &listings};
  const char* name = record.name ? record.name.get() : "";
  if (record.kind == RecordKind::kStrokes) {
    return models::ReadStrokeModel(name, record.sizes, tables, &textures, shadingFormat, true,
                                   options);
  }
  models::ModelLoadResult result = models::ReadTexturedModel(
      name, record.sizes, tables, *context.lights, &textures, shadingFormat, true, options);
  if (result.status == models::ModelReadStatus::kRead) {
    auto* mesh = dynamic_cast<geometry::TexturePolygons3D*>(tables.object.get());
    if (mesh != nullptr) PrepareMesh(*mesh, textures, record.sizes.items, context);
  }
  return result;
}

}  // namespace

LoadResult LoadSceneObject(SceneRecord& record, const SceneLoadContext& context) {
  std::unique_ptr<imaging::JpegPixmapStore> store = MakeStore(record, context);
  if (!store) {
    if (context.window != nullptr)
      context.window->ShowMessageBox(texts::kPixmapTableError, texts::kErrorCaption);
    return LoadResult::kFailed;
  }
  record.textureStore = std::move(store);
  imaging::JpegPixmapStore& textures = *record.textureStore;
  textures.SetPixelFormat(imaging::PixelFormatFromCode(context.pixelFormat));
  textures.SetPalette(kDisplayPalette, 0, 0);

  const bool known = record.kind == RecordKind::kStrokes ||
                     (record.kind == RecordKind::kTexturedMesh && context.lights != nullptr);
  if (!known || context.files == nullptr) return LoadResult::kFailed;
  models::ModelTables tables;
  const models::ModelLoadResult result = ReadModel(record, context, textures, tables);
  // A stopped reading is given up, whatever it ran into before.
  if (result.status == models::ModelReadStatus::kStopped) return LoadResult::kFailed;
  if (result.status != models::ModelReadStatus::kRead) {
    return result.error == models::ModelLoadError::kNoMemory ? LoadResult::kOutOfMemory
                                                             : LoadResult::kFailed;
  }
  MoveInto(tables, record);
  record.loaded = true;
  return LoadResult::kLoaded;
}

LoadObjectCallback SceneObjectLoader(const SceneLoadContext& context) {
  const SceneLoadContext* shared = &context;
  return [shared](SceneRecord& record) { return LoadSceneObject(record, *shared); };
}

}  // namespace gyrovue::scene
