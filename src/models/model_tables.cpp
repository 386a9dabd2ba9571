#include "models/model_tables.h"

#include <cstdint>

#include "foundation/allocation.h"

namespace gyrovue::models {

namespace {

// A negative count asks for more than any table may hold, which the table refuses.
std::uint64_t CapacityOf(int total) {
  return total < 0 ? ~std::uint64_t{0} : static_cast<std::uint64_t>(total);
}

template <class Table>
bool Usable(const std::unique_ptr<Table>& table) {
  return table && table->IsValid();
}

}  // namespace

int CreateModelTables(int verticesTotal, int normalsTotal, int pairsTotal, ModelTables& group,
                      std::string_view path, ModelMessageSink& messages, ModelLoadError& error) {
  group.Clear();
  group.vertices.reset(TryNew<VertexTable>(CapacityOf(verticesTotal)));
  if (!Usable(group.vertices)) {
    messages::CannotCreateVertexTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return 0;
  }
  group.normals.reset(TryNew<VertexTable>(CapacityOf(normalsTotal)));
  if (!Usable(group.normals)) {
    messages::CannotCreateNormalTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return 0;
  }
  group.pairs.reset(
      TryNew<VertexNormalTable>(CapacityOf(pairsTotal), *group.vertices, *group.normals));
  if (!Usable(group.pairs)) {
    messages::CannotCreatePairTable(messages, path);
    error = ModelLoadError::kNoMemory;
    return 0;
  }
  return 1;
}

FileHandle OpenModelFile(std::string_view path, const ModelReadOptions& options,
                         std::string& resolved) {
  const std::string folders[] = {std::string(options.sceneFolder)};
  SystemFileSource files;
  resolved = ResolveFileName(files, path, folders);
  return OpenRegularFile(resolved);
}

}  // namespace gyrovue::models
