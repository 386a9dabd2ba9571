#include "models/stroke_model_reader.h"

#include <string>

#include "foundation/allocation.h"
#include "foundation/ascii.h"
#include "geometry/strokes3d.h"
#include "models/text_tokens.h"

namespace gyrovue::models {

namespace {

bool ReadStrokeValues(TokenReader& text, Vertex3D& start, Vertex3D& end, Vector3D& direction) {
  float* values[9] = {&start.x, &start.y,     &start.z,     &end.x,      &end.y,
                      &end.z,   &direction.x, &direction.y, &direction.z};
  for (float* value : values)
    if (!ReadFloat(text, *value)) return false;
  return true;
}

void ReadStrokes(TokenReader& text, geometry::Strokes3D& strokes, std::string_view path,
                 ModelMessageSink& sink) {
  std::uint32_t lastStroke = 0;
  std::string first;
  std::string second;
  Token token;
  while (text.Next(token)) {
    if (IsComment(token)) {
      text.SkipLine();
    } else if (EqualsIgnoringAsciiCase(token.text, "stroke")) {
      Vertex3D start, end;
      Vector3D direction;
      if (!ReadStrokeValues(text, start, end, direction)) {
        messages::StrokeReadError(sink, token.line, path);
        return;
      }
      const std::uint32_t index = strokes.AddStroke(start, end, direction, false);
      if (index == 0) {
        messages::StrokeTableFull(sink, token.line, path);
        return;
      }
      lastStroke = index;
    } else if (EqualsIgnoringAsciiCase(token.text, "name")) {
      if (!ReadName(text, first)) return;
      if (!strokes.NameStroke(lastStroke, first.c_str()))
        messages::NameEngageError(sink, token.line, path, first);
    } else if (EqualsIgnoringAsciiCase(token.text, "relative")) {
      if (!ReadName(text, first) || !ReadName(text, second)) return;
      if (!strokes.RelateByName(first.c_str(), second.c_str()))
        messages::RelativeRegisterError(sink, token.line, path, first, second);
    } else {
      messages::UnknownStrokeToken(sink, token.line, path, AsciiLower(token.text));
    }
  }
}

}  // namespace

void ReadStrokeModelText(std::string_view text, geometry::Strokes3D& strokes, std::string_view path,
                         ModelMessageSink& messages) {
  TokenReader tokens(text);
  ReadStrokes(tokens, strokes, path, messages);
}

ModelLoadResult ReadStrokeModel(const char* path, const ModelTableSizes& sizes, ModelTables& group,
                                imaging::PixmapStore* store, int shadingFormat, bool lastFlag,
                                const ModelReadOptions& options) {
  ModelLoadResult result;
  ModelMessageSink& sink = SinkOf(options);
  const std::string_view shownPath = path != nullptr ? path : "";
  ModelTableSizes tables = sizes;
  tables.pairs = 1;
  if (!CreateModelTables(tables, group, shownPath, sink, result.error)) return result;

  // A negative count is refused like an oversized one.
  const std::uint32_t capacity = sizes.items < 0 ? geometry::Strokes3D::kMaxStrokes + 1
                                                 : static_cast<std::uint32_t>(sizes.items);
  auto* strokes = TryNew<geometry::Strokes3D>(capacity, *group.vertices, *group.normals, store,
                                              shadingFormat, lastFlag);
  group.object.reset(strokes);
  if (strokes == nullptr || !strokes->IsValid()) {
    messages::CannotCreateStrokes(sink, shownPath);
    result.error = ModelLoadError::kNoMemory;
    return result;
  }

  std::string resolved;
  FileBytes bytes;
  const FileReadStatus read = ReadModelFile(shownPath, options, bytes, resolved);
  if (read != FileReadStatus::kRead) {
    messages::StrokeOpenError(sink, shownPath);
    result.error = ErrorOfUnreadFile(read);
    return result;
  }
  ReadStrokeModelText(bytes.Text(), *strokes, shownPath, sink);
  result.status = ModelReadStatus::kRead;
  return result;
}

}  // namespace gyrovue::models
