// What the model readers build for a scene object and how they report: the table sizes a scene
// file gives each object, the group of tables and the object, the error that tells the loader
// whether to free memory and retry, and the options every reader takes.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "foundation/file_source.h"
#include "foundation/object3d.h"
#include "foundation/vertex_tables.h"
#include "models/model_messages.h"
#include "models/read_progress.h"

namespace gyrovue {
class FolderListings;
}  // namespace gyrovue

namespace gyrovue::models {

// The slots of an object's tables and its item count (polygons or strokes). Values come from
// scene files and may be negative or huge; the readers refuse those as failed allocations.
struct ModelTableSizes {
  int vertices = 0;
  int normals = 0;
  int pairs = 0;
  int items = 0;
  friend bool operator==(const ModelTableSizes&, const ModelTableSizes&) = default;
};

enum class ModelLoadError : int {
  kNone = 0,
  kNoMemory = 1,   // a table, the object or a texture could not get memory
  kCannotOpen = 2  // the model file could not be opened
};

enum class ModelReadStatus {
  kFailed,   // nothing usable was made
  kRead,     // the file was read, perhaps only in part
  kStopped,  // the progress callback stopped the reading; what was read is not to be used
};

struct ModelLoadResult {
  ModelReadStatus status = ModelReadStatus::kFailed;
  // Also set with kRead, when a texture could not get memory.
  ModelLoadError error = ModelLoadError::kNone;
};

// The four things a loaded scene object holds. Whatever a failed reader left here is the
// caller's to destroy, which the destructor (or Clear) does in a safe order.
struct ModelTables {
  ModelTables() = default;
  ~ModelTables() { Clear(); }
  ModelTables(const ModelTables&) = delete;
  ModelTables& operator=(const ModelTables&) = delete;

  // The object first, then the pairs: each refers to what follows it.
  void Clear() {
    object.reset();
    pairs.reset();
    normals.reset();
    vertices.reset();
  }

  std::unique_ptr<VertexTable> vertices;
  std::unique_ptr<VertexTable> normals;
  std::unique_ptr<VertexNormalTable> pairs;
  std::unique_ptr<Object3D> object;
};

struct ModelReadOptions {
  // Where the model file and its textures are read and their names looked up.
  FileSource& files;
  // Where the readers' lines go; null for the standard output.
  ModelMessageSink* messages = nullptr;
  // The folder of the scene file that names the model, "" for none. A relative model name is
  // looked up there first, and so is a relative texture name (then in the model's own folder).
  std::string_view sceneFolder;
  // Told how far the reading of the model's text has come; null or empty for nobody.
  const ReadProgress* progress = nullptr;
  // The folder listings of this load, over `files`; null to list folders for every name.
  FolderListings* listings = nullptr;
};

inline ModelMessageSink& SinkOf(const ModelReadOptions& options) {
  return options.messages != nullptr ? *options.messages : StandardOutput();
}

// Empties `group`, then makes the vertex, normal and pair tables in it. False with `error`
// kNoMemory when one cannot be made (a negative or oversized count counts as that); the tables
// made before stay in the group. `path` only appears in the messages.
bool CreateModelTables(const ModelTableSizes& sizes, ModelTables& group, std::string_view path,
                       ModelMessageSink& messages, ModelLoadError& error);

// The bytes of the model file a scene file names, looked up relative to the scene's folder first,
// then as written. Only a regular file is read. `resolved` receives the name that was tried.
FileReadStatus ReadModelFile(std::string_view path, const ModelReadOptions& options,
                             FileBytes& bytes, std::string& resolved);

// The error of a model file that could not be read: one that found no memory for its bytes may
// be read once other objects have made room.
ModelLoadError ErrorOfUnreadFile(FileReadStatus status);

}  // namespace gyrovue::models
