/*
 * Builds the model readers' messages and delivers them to a sink. Each function in `messages`
 * pairs a fixed text with the names to insert, and Emit escapes those names, fills them in and
 * makes a single Write. LimitedSink and LineEndTracker wrap another sink and follow through
 * MidLineAfter whether the output stands in the middle of a line. Both count calls of Write, so a
 * message split over two calls would count twice.
 */
#include "models/model_messages.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "foundation/fill_gaps.h"
#include "foundation/path_resolution.h"
#include "platform/texts.h"

namespace gyrovue::models {

void StandardOutputSink::Write(std::string_view bytes, std::uint32_t /*line*/) {
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

// The sink is created on the first call and shared by all callers, so the reference stays good
// after the call returns.
ModelMessageSink& StandardOutput() {
  static StandardOutputSink sink;
  return sink;
}

namespace {

// Whether the output is in the middle of a line once `bytes` are written after it.
bool MidLineAfter(std::string_view bytes, bool midLineBefore) {
  // An empty write leaves the cursor where it was. A carriage return counts as a line end too:
  // "abc" gives true, "abc\r" gives false.
  if (bytes.empty()) return midLineBefore;
  return bytes.back() != '\n' && bytes.back() != '\r';
}

}  // namespace

// With a limit of 2, messages one and two pass, the third is replaced by the closing line and
// raises written_ to 3, and later ones return at once. The count stops there, so the closing line
// appears once.
void LimitedSink::Write(std::string_view bytes, std::uint32_t line) {
  if (written_ > limit_) return;
  if (written_ == limit_) {
    target_.Write(midLine_ ? texts::kTooManyModelMessagesMidLine : texts::kTooManyModelMessages,
                  line);
    ++written_;
    return;
  }
  target_.Write(bytes, line);
  midLine_ = MidLineAfter(bytes, midLine_);
  ++written_;
}

// Records what is handed to the target, not what the target lets through: wrapped around a
// LimitedSink it also counts the dropped messages, while as that sink's target it sees only the
// ones passed on and the closing line.
void LineEndTracker::Write(std::string_view bytes, std::uint32_t line) {
  target_.Write(bytes, line);
  midLine_ = MidLineAfter(bytes, midLine_);
  ++messages_;
}

// Writes to the target directly, so Messages() does not change; a second call in a row does
// nothing.
void LineEndTracker::EndLine() {
  if (!midLine_) return;
  target_.Write("\n", 0);
  midLine_ = false;
}

namespace messages {
namespace {

// The texts inserted come from files: each is shown with its control bytes escaped.
void Emit(ModelMessageSink& sink, std::uint32_t line, std::string_view format,
          std::initializer_list<std::string_view> inserted) {
  // Owns the escaped texts that `views` points into, so it must outlive the FillGaps call. The
  // views are made only once all strings are in place, since a string that moved could leave its
  // view dangling.
  std::vector<std::string> shown;
  shown.reserve(inserted.size());
  for (const std::string_view text : inserted)
    shown.push_back(PrintableName(text));
  const std::vector<std::string_view> views(shown.begin(), shown.end());
  // The filled text may be gone once Write returns, so a sink that keeps messages has to copy the
  // bytes.
  sink.Write(FillGaps(format, views), line);
}

}  // namespace

void CannotCreateVertexTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kCannotCreateVertexTable, {path});
}

void CannotCreateNormalTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kCannotCreateNormalTable, {path});
}

void CannotCreatePairTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kCannotCreatePairTable, {path});
}

void CannotCreateTexturePolygons(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kCannotCreateTexturePolygons, {path});
}

void CannotCreateStrokes(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kCannotCreateStrokes, {path});
}

void ModelOpenError(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kModelOpenError, {path});
}

void StrokeOpenError(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, texts::kStrokeOpenError, {path});
}

void ModelTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line, texts::kModelTableFull, {path});
}

void StrokeTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line, texts::kStrokeTableFull, {path});
}

// Inserts the texture's file name and the store's text rather than the model's path; both are
// escaped. As in the other functions, the order in the list is the order given to FillGaps.
void TextureError(ModelMessageSink& sink, std::uint32_t line, std::string_view fileName,
                  std::string_view storeText) {
  Emit(sink, line, texts::kTextureError, {fileName, storeText});
}

void StrokeReadError(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line, texts::kStrokeReadError, {path});
}

void NameEngageError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                     std::string_view name) {
  Emit(sink, line, texts::kNameEngageError, {path, name});
}

void RelativeRegisterError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                           std::string_view first, std::string_view second) {
  Emit(sink, line, texts::kRelativeRegisterError, {path, first, second});
}

void UnknownStrokeToken(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                        std::string_view token) {
  Emit(sink, line, texts::kUnknownStrokeToken, {path, token});
}

// How much of an overlong name a message shows.
constexpr std::size_t kShownNameBytes = 64;

void NameTooLong(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                 std::string_view name) {
  // The cut is made before escaping, so 64 counts bytes of the original name and the text shown
  // can be longer. A shorter name is passed whole.
  Emit(sink, line, texts::kModelNameTooLong, {path, name.substr(0, kShownNameBytes)});
}

// `name` must carry its full length: a view made from a C string would end at the NUL and hide the
// very byte the message is about.
void NameHasNul(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                std::string_view name) {
  Emit(sink, line, texts::kModelNameHasNul, {path, name});
}

}  // namespace messages
}  // namespace gyrovue::models
