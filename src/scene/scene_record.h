// One registered scene object: where it stands, how far its range reaches, the table sizes its
// model reader needs, and, while it is loaded, what the reader made of its model.
#pragma once

#include <memory>

#include "foundation/geometry_values.h"
#include "foundation/object3d.h"
#include "foundation/vertex_tables.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "scene/object_placement.h"

namespace gyrovue::scene {

// Values of SceneRecord::kind.
inline constexpr int kFreeRecord = 0;
inline constexpr int kTexturedMeshRecord = 1;
inline constexpr int kStrokesRecord = 3;

// Bit of SceneRecord::flags.
inline constexpr int kRecordLoaded = 1;

struct SceneRecord {
  int kind = kFreeRecord;
  // The model file's name as the scene file wrote it; null while the record is free.
  std::unique_ptr<char[]> name;
  int flags = 0;
  Vertex3D position;
  float rangeRadius = 1.0f;
  float rangeRadiusSquared = 1.0f;
  int VerticesTotal = 0;
  int NormalsTotal = 0;
  int PairsTotal = 0;
  int ItemsTotal = 0;
  // Filled by the load callback; the scene manager destroys them when it unloads the record.
  std::unique_ptr<VertexTable> vertices;
  std::unique_ptr<VertexTable> normals;
  std::unique_ptr<VertexNormalTable> pairs;
  std::unique_ptr<Object3D> object;
  std::unique_ptr<imaging::JpegPixmapStore> textureStore;
  ObjectPlacement placement;
};

}  // namespace gyrovue::scene
