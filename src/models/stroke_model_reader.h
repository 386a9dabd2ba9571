// The reader of stroke files: "stroke" records with their start, end and direction, "name"
// records naming the last stroke, and "relative" records relating two strokes by name.
#pragma once

#include "models/model_tables.h"

namespace gyrovue {
namespace imaging {
class PixmapStore;
}

namespace models {

// Makes the tables (one pair slot: strokes use none) and the Strokes3D in `group`, then reads
// the file. A record that cannot be read or stored ends the reading with status 1 and what was
// read before it; only the tables, the object and the opening of the file give status 0.
ModelLoadResult ReadStrokeModel(const char* path, int itemsTotal, int verticesTotal,
                                int normalsTotal, ModelTables& group, imaging::PixmapStore* store,
                                int shadingFormat, int lastFlag,
                                const ModelReadOptions& options = {});

}  // namespace models
}  // namespace gyrovue
