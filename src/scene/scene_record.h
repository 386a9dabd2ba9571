// One registered scene object: where it stands, how far its range reaches, the table sizes its
// model reader needs, and, while it is loaded, what the reader made of its model.
#pragma once

#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/object3d.h"
#include "foundation/vertex_tables.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "models/model_tables.h"
#include "scene/object_placement.h"

namespace gyrovue {
class Transform3D;
}  // namespace gyrovue

namespace gyrovue::scene {

// What a record holds; the values are those scene files have always used for the two kinds.
enum class RecordKind : int {
  kFree = 0,
  kTexturedMesh = 1,  // a textured polygon model
  kStrokes = 3,       // a stroke file
};

struct SceneRecord {
  RecordKind kind = RecordKind::kFree;
  // The model file's name as the scene file wrote it; null while the record is free.
  std::unique_ptr<char[]> name;
  bool loaded = false;
  Vertex3D position;
  float rangeRadius = 1.0f;
  float rangeRadiusSquared = 1.0f;
  models::ModelTableSizes sizes;
  // Filled by the load callback; the scene manager destroys them when it unloads the record.
  std::unique_ptr<VertexTable> vertices;
  std::unique_ptr<VertexTable> normals;
  std::unique_ptr<VertexNormalTable> pairs;
  std::unique_ptr<Object3D> object;
  std::unique_ptr<imaging::JpegPixmapStore> textureStore;
  ObjectPlacement placement;
};

// Sets `t` to the record's model-to-world transform: rotated about x, then y, then z, scaled and
// moved to the record's position. Drawing and wall collision must agree on it.
void PlaceInWorld(const SceneRecord& record, Transform3D& t);

}  // namespace gyrovue::scene
