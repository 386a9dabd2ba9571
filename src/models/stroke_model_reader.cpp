#include "models/stroke_model_reader.h"

#include <string>

#include "foundation/allocation.h"
#include "geometry/strokes3d.h"
#include "models/model_text.h"

namespace gyrovue::models {

namespace {

bool ReadStrokeValues(ModelText& text, Vertex3D& start, Vertex3D& end, Vector3D& direction) {
  float* values[9] = {&start.x, &start.y,     &start.z,     &end.x,      &end.y,
                      &end.z,   &direction.x, &direction.y, &direction.z};
  for (float* value : values)
    if (!ReadFloat(text, *value)) return false;
  return true;
}

void ReadStrokes(ModelText& text, geometry::Strokes3D& strokes, std::string_view path,
                 ModelMessageSink& sink) {
  std::uint32_t lastStroke = 0;
  std::string first;
  std::string second;
  Token token;
  while (text.Next(token)) {
    if (IsComment(token)) {
      text.SkipLine();
    } else if (IsKeyword(token.text, "stroke")) {
      Vertex3D start, end;
      Vector3D direction;
      if (!ReadStrokeValues(text, start, end, direction)) {
        messages::StrokeReadError(sink, path);
        return;
      }
      const std::uint32_t index = strokes.AddStroke(start, end, direction, 0);
      if (index == 0) {
        messages::StrokeTableFull(sink, path);
        return;
      }
      lastStroke = index;
    } else if (IsKeyword(token.text, "name")) {
      if (!ReadName(text, first)) return;
      if (!strokes.NameStroke(lastStroke, first.c_str()))
        messages::NameEngageError(sink, path, first);
    } else if (IsKeyword(token.text, "relative")) {
      if (!ReadName(text, first) || !ReadName(text, second)) return;
      if (!strokes.RelateByName(first.c_str(), second.c_str()))
        messages::RelativeRegisterError(sink, path, first, second);
    } else {
      messages::UnknownStrokeToken(sink, path, AsciiLower(token.text));
    }
  }
}

}  // namespace

ModelLoadResult ReadStrokeModel(const char* path, int itemsTotal, int verticesTotal,
                                int normalsTotal, ModelTables& group, imaging::PixmapStore* store,
                                int shadingFormat, int lastFlag, const ModelReadOptions& options) {
  ModelLoadResult result;
  ModelMessageSink& sink = SinkOf(options);
  const std::string_view shownPath = path != nullptr ? path : "";
  if (!CreateModelTables(verticesTotal, normalsTotal, 1, group, shownPath, sink, result.error))
    return result;

  // A negative count is refused like an oversized one.
  const std::uint32_t capacity = itemsTotal < 0 ? geometry::Strokes3D::kMaxStrokes + 1
                                                : static_cast<std::uint32_t>(itemsTotal);
  auto* strokes = TryNew<geometry::Strokes3D>(capacity, *group.vertices, *group.normals, store,
                                              shadingFormat, lastFlag);
  group.object.reset(strokes);
  if (strokes == nullptr || !strokes->IsValid()) {
    messages::CannotCreateStrokes(sink, shownPath);
    result.error = ModelLoadError::kNoMemory;
    return result;
  }

  std::string resolved;
  FileHandle file = OpenModelFile(shownPath, options, resolved);
  if (!file) {
    messages::StrokeOpenError(sink, shownPath);
    result.error = ModelLoadError::kCannotOpen;
    return result;
  }
  ModelText text(std::move(file));
  ReadStrokes(text, *strokes, shownPath, sink);
  result.status = 1;
  return result;
}

}  // namespace gyrovue::models
