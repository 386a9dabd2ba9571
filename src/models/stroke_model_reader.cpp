/*
 * Turns the text of a stroke file into a scene object. ReadStrokeModel makes the tables and the
 * Strokes3D inside the caller's group, fetches the file's bytes and hands their text to
 * ReadStrokeModelText, which runs one StrokeReader over it. The reader takes a keyword token, lets
 * that record's method consume the values behind it, and then reports progress. A name goes to the
 * stroke stored last, so the order of the records matters.
 */
#include "models/stroke_model_reader.h"

#include <string>

#include "foundation/allocation.h"
#include "foundation/ascii.h"
#include "geometry/strokes3d.h"
#include "models/read_progress.h"
#include "models/text_tokens.h"

namespace gyrovue::models {

namespace {

constexpr std::string_view kStroke = "stroke";
constexpr std::string_view kName = "name";
constexpr std::string_view kRelative = "relative";
constexpr std::string_view kStrokeKeywords[] = {kStroke, kName, kRelative};

// Serves one text. The text, the path and the objects behind its references must outlive it.
class StrokeReader {
 public:
  StrokeReader(std::string_view text, geometry::Strokes3D& strokes, std::string_view path,
               ModelMessageSink& sink, ProgressReport& progress)
      : tokens_(text), strokes_(strokes), path_(path), sink_(sink), progress_(progress) {}

  // False when the progress report stopped the reading.
  bool ReadAll() {
    if (!progress_.Start()) return false;
    Token token;
    while (tokens_.Next(token)) {
      // A record that cannot be read or stored ends the loop but still counts as a finished
      // reading: the strokes before it stay and the final report is sent. Only a callback that
      // answers false at the start or between records makes the result false.
      if (!ReadRecord(token)) break;
      if (!progress_.Record(tokens_.Position())) return false;
    }
    progress_.Finish();
    return true;
  }

 private:
  // False when the reading ends here.
  bool ReadRecord(const Token& token) {
    if (IsComment(token)) {
      tokens_.SkipLine();
      return true;
    }
    if (EqualsIgnoringAsciiCase(token.text, kStroke)) return Stroke(token.line);
    if (EqualsIgnoringAsciiCase(token.text, kName)) return Name(token.line);
    if (EqualsIgnoringAsciiCase(token.text, kRelative)) return Relative(token.line);
    // An unknown word costs only itself. The next token is tried as a keyword, so the values
    // behind a misspelt "stroke" are reported one by one.
    messages::UnknownStrokeToken(sink_, token.line, path_, AsciiLower(token.text));
    return true;
  }

  bool Stroke(std::uint32_t line) {
    Vertex3D start, end;
    Vector3D direction;
    // The pointers fix the order of the nine numbers in the file: start, end, direction. With only
    // eight present, the ninth read meets the next keyword or the end of the text, and no stroke
    // is stored.
    float* values[9] = {&start.x, &start.y,     &start.z,     &end.x,      &end.y,
                        &end.z,   &direction.x, &direction.y, &direction.z};
    for (float* value : values) {
      if (!ReadFloat(tokens_, *value)) {
        messages::StrokeReadError(sink_, line, path_);
        return false;
      }
    }
    const std::uint32_t index = strokes_.AddStroke(start, end, direction, false);
    if (index == 0) {
      messages::StrokeTableFull(sink_, line, path_);
      return false;
    }
    // Reached only with a real index, since 0 means that the stroke was not stored.
    lastStroke_ = index;
    return true;
  }

  bool Name(std::uint32_t line) {
    const NameStatus status = ReadName(tokens_, first_);
    // The text ended behind the keyword, so there is nothing left to read.
    if (status == NameStatus::kMissing) return false;
    if (!Usable(status, first_, line)) return true;
    if (!strokes_.NameStroke(lastStroke_, first_.c_str()))
      messages::NameEngageError(sink_, line, path_, first_);
    return true;
  }

  bool Relative(std::uint32_t line) {
    const NameStatus firstStatus = ReadName(tokens_, first_);
    if (firstStatus == NameStatus::kMissing) return false;
    // Both names are consumed before either is judged. Otherwise a bad first name would leave the
    // second one to be read as a keyword.
    const NameStatus secondStatus = ReadName(tokens_, second_);
    if (secondStatus == NameStatus::kMissing) return false;
    // Evaluated apart from the condition below so that two bad names give two messages.
    const bool usable = Usable(firstStatus, first_, line);
    if (!Usable(secondStatus, second_, line) || !usable) return true;
    if (!strokes_.RelateByName(first_.c_str(), second_.c_str()))
      messages::RelativeRegisterError(sink_, line, path_, first_, second_);
    return true;
  }

  // A name that cannot be passed on is reported and its record skipped; the reading goes on, as
  // after a name that is not found.
  bool Usable(NameStatus status, const std::string& name, std::uint32_t line) {
    if (status == NameStatus::kTooLong) messages::NameTooLong(sink_, line, path_, name);
    if (status == NameStatus::kHasNul) messages::NameHasNul(sink_, line, path_, name);
    return status == NameStatus::kRead;
  }

  TokenReader tokens_;
  geometry::Strokes3D& strokes_;
  std::string_view path_;
  ModelMessageSink& sink_;
  ProgressReport& progress_;
  // What "name" names: 0 before the first stroke, which the set refuses.
  std::uint32_t lastStroke_ = 0;
  std::string first_;
  std::string second_;
};

}  // namespace

std::span<const std::string_view> StrokeModelKeywords() {
  return kStrokeKeywords;
}

bool ReadStrokeModelText(std::string_view text, geometry::Strokes3D& strokes, std::string_view path,
                         ModelMessageSink& messages, const ReadProgress* progress) {
  ProgressReport report(progress, path, text.size());
  return StrokeReader(text, strokes, path, messages, report).ReadAll();
}

ModelLoadResult ReadStrokeModel(const char* path, const ModelTableSizes& sizes, ModelTables& group,
                                imaging::PixmapStore* store, int shadingFormat, bool lastFlag,
                                const ModelReadOptions& options) {
  // Starts as kFailed, so each early return below reports a failure.
  ModelLoadResult result;
  ModelMessageSink& sink = SinkOf(options);
  // A string_view must not be built from a null pointer.
  const std::string_view shownPath = path != nullptr ? path : "";
  ModelTableSizes tables = sizes;
  tables.pairs = 1;
  if (!CreateModelTables(tables, group, shownPath, sink, result.error)) return result;

  // A negative count is refused like an oversized one.
  const std::uint32_t capacity = sizes.items < 0 ? geometry::Strokes3D::kMaxStrokes + 1
                                                 : static_cast<std::uint32_t>(sizes.items);
  auto* strokes = TryNew<geometry::Strokes3D>(capacity, *group.vertices, *group.normals, store,
                                              shadingFormat, lastFlag);
  // The group owns the object from here on, even an invalid one; the plain pointer stays usable
  // while the group keeps it.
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
  // The tokens point into the bytes, so the buffer has to live until the reading is over.
  const bool finished =
      ReadStrokeModelText(bytes.Text(), *strokes, shownPath, sink, options.progress);
  result.status = finished ? ModelReadStatus::kRead : ModelReadStatus::kStopped;
  return result;
}

}  // namespace gyrovue::models
