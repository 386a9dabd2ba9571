/*
 * Makes the tables of a model in the order in which they depend on each other, and fetches the
 * bytes of its file. Failures come out as a ModelLoadError, which keeps lack of memory apart from
 * a file that cannot be opened.
 */
#include "models/model_tables.h"

#include <cstdint>

#include "foundation/allocation.h"
#include "foundation/path_resolution.h"

namespace gyrovue::models {

namespace {

// A negative count asks for more than any table may hold, which the table refuses.
std::uint64_t CapacityOf(int total) {
  // Any negative count becomes 2^64 - 1, while 0 stays 0.
  return total < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(total);
}

template <class Table>
bool Usable(const std::unique_ptr<Table>& table) {
  // Two failures are told apart from success here: no table object at all, and one that exists but
  // is not valid.
  return table && table->IsValid();
}

}  // namespace

bool CreateModelTables(const ModelTableSizes& sizes, ModelTables& group, std::string_view path,
                       ModelMessageSink& messages, ModelLoadError& error) {
  // Old pairs must go before the vertices and normals they refer to are replaced below.
  group.Clear();
  group.vertices.reset(TryNew<VertexTable>(CapacityOf(sizes.vertices)));
  if (!Usable(group.vertices)) {
    messages::CannotCreateVertexTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return false;
  }
  group.normals.reset(TryNew<VertexTable>(CapacityOf(sizes.normals)));
  if (!Usable(group.normals)) {
    messages::CannotCreateNormalTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return false;
  }
  // Comes last because the pairs take references to both other tables, which the checks above have
  // shown to exist.
  group.pairs.reset(
      TryNew<VertexNormalTable>(CapacityOf(sizes.pairs), *group.vertices, *group.normals));
  if (!Usable(group.pairs)) {
    messages::CannotCreatePairTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return false;
  }
  return true;
}

FileReadStatus ReadModelFile(std::string_view path, const ModelReadOptions& options,
                             FileBytes& bytes, std::string& resolved) {
  const std::string folders[] = {std::string(options.sceneFolder)};
  // Set before the read, so the caller has the name even when reading fails.
  resolved = ResolveFileName(options.files, path, folders, options.listings);
  return options.files.Read(resolved, bytes);
}

ModelLoadError ErrorOfUnreadFile(FileReadStatus status) {
  return status == FileReadStatus::kNoMemory ? ModelLoadError::kNoMemory
                                             : ModelLoadError::kCannotOpen;
}

}  // namespace gyrovue::models
