// The reader of stroke files: "stroke" records with their start, end and direction, "name"
// records naming the last stroke, and "relative" records relating two strokes by name.
#pragma once

#include <span>
#include <string_view>

#include "models/model_tables.h"
#include "models/read_progress.h"

namespace gyrovue {
namespace geometry {
class Strokes3D;
}
namespace imaging {
class PixmapStore;
}

namespace models {

// The record keywords of a stroke file, lower case: "stroke", "name" and "relative". They are
// matched ignoring ASCII case.
std::span<const std::string_view> StrokeModelKeywords();

// Reads the records of a stroke file's text into `strokes`, up to the end or to the first record
// that cannot be read or stored. `path` only appears in the messages and the progress reports.
// False when `progress` stopped the reading.
bool ReadStrokeModelText(std::string_view text, geometry::Strokes3D& strokes, std::string_view path,
                         ModelMessageSink& messages, const ReadProgress* progress = nullptr);

// Makes the tables (one pair slot: strokes use none, whatever `sizes` says) and the Strokes3D in
// `group`, then reads the file. A record that cannot be read or stored ends the reading with
// kRead and what was read before it; only the tables, the object and the reading of the file
// give kFailed, and the options' progress callback kStopped.
ModelLoadResult ReadStrokeModel(const char* path, const ModelTableSizes& sizes, ModelTables& group,
                                imaging::PixmapStore* store, int shadingFormat, bool lastFlag,
                                const ModelReadOptions& options);

}  // namespace models
}  // namespace gyrovue
