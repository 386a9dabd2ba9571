/*
 * Builds the readers' lines and carries them to a sink. Each function in `messages` lists the
 * pieces of its line, and Emit joins them and makes one Write, so one message is one write.
 * LimitedSink and LineEndTracker stand in front of another sink, count these writes and follow
 * whether the output is in the middle of a line. They hold their target by reference, so it must
 * outlive them.
 */
#include "models/model_messages.h"

#include <cstddef>
#include <cstdio>
#include <initializer_list>

#include "foundation/path_resolution.h"

namespace gyrovue::models {

void StandardOutputSink::Write(std::string_view bytes, std::uint32_t /*line*/) {
  // Written by length, not as a C string: the view need not end in a NUL, and may contain one.
  std::fwrite(bytes.data(), 1, bytes.size(), stdout);
  std::fflush(stdout);
}

ModelMessageSink& StandardOutput() {
  // Made on the first call and shared by all later ones, so the reference stays good after the
  // call.
  static StandardOutputSink sink;
  return sink;
}

namespace {

// Whether the output is in the middle of a line once `bytes` are written after it.
bool MidLineAfter(std::string_view bytes, bool midLineBefore) {
  // An empty write leaves the cursor where it was, so the earlier state stands.
  if (bytes.empty()) return midLineBefore;
  // CR counts as a line end because several messages close with "\n\r", whose last byte is the CR.
  // After "]: OPEN ERROR\n\r" the answer is false, after "\a!! " it is true.
  return bytes.back() != '\n' && bytes.back() != '\r';
}

}  // namespace

// `written_` doubles as the state: below the limit messages pass, at the limit the closing line
// goes out, above it nothing does. With a limit of 2, the third message is replaced by the closing
// line, which carries that message's line number, and the fourth is dropped.
void LimitedSink::Write(std::string_view bytes, std::uint32_t line) {
  if (written_ > limit_) return;
  if (written_ == limit_) {
    target_.Write(midLine_ ? "\nToo many messages from this model file; the rest are not shown.\n"
                           : "Too many messages from this model file; the rest are not shown.\n",
                  line);
    // Steps past the limit; without this the closing line would be repeated for each further
    // message.
    ++written_;
    return;
  }
  target_.Write(bytes, line);
  midLine_ = MidLineAfter(bytes, midLine_);
  ++written_;
}

void LineEndTracker::Write(std::string_view bytes, std::uint32_t line) {
  target_.Write(bytes, line);
  midLine_ = MidLineAfter(bytes, midLine_);
  ++messages_;
}

// Goes straight to the target rather than through Write, so the message count does not rise. A
// second call in a row does nothing, since the flag is cleared.
void LineEndTracker::EndLine() {
  if (!midLine_) return;
  target_.Write("\n", 0);
  midLine_ = false;
}

namespace messages {
namespace {

// A fixed piece of a line, or a text from outside that must be escaped.
struct Piece {
  // Only a view: the text must live until Emit returns, which holds for pieces listed in the call
  // itself.
  std::string_view text;
  bool inserted;
};

// For text whose control bytes must reach the output as they are; a bell or line end passed as
// Inserted would be escaped.
Piece Fixed(std::string_view text) {
  return {text, false};
}
Piece Inserted(std::string_view text) {
  return {text, true};
}

// The line is joined before it is written because the sinks count writes as messages. Written
// piece by piece, one line would use up several of LimitedSink's messages and could be cut off in
// the middle.
void Emit(ModelMessageSink& sink, std::uint32_t line, std::initializer_list<Piece> pieces) {
  std::string text;
  for (const Piece& piece : pieces) {
    if (piece.inserted)
      text += PrintableName(piece.text);
    else
      text += piece.text;
  }
  sink.Write(text, line);
}

}  // namespace

void CannotCreateVertexTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0,
       {Fixed("Cannot create vertex3Dtable for "), Inserted(path), Fixed(". (memory?)\n\r")});
}

void CannotCreateNormalTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0,
       {Fixed("Cannot create vertex3Dtable for Normals (memory?) ["), Inserted(path),
        Fixed("]\n\r")});
}

void CannotCreatePairTable(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0,
       {Fixed("Cannot create VertexNormal3Dtable (memory?) ["), Inserted(path), Fixed("]\n\r")});
}

void CannotCreateTexturePolygons(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0,
       {Fixed("Cannot create TexturePolygons3D (memory?) ["), Inserted(path), Fixed("]\n\r")});
}

void CannotCreateStrokes(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, {Fixed("Cannot create Strokes3D (memory?) ["), Inserted(path), Fixed("]\n\r")});
}

void ModelOpenError(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, {Fixed("["), Inserted(path), Fixed("]: OPEN ERROR\n\r")});
}

// Differs from ModelOpenError in having no colon after the bracket. The texts are fixed, so the
// two cannot share one format.
void StrokeOpenError(ModelMessageSink& sink, std::string_view path) {
  Emit(sink, 0, {Fixed("["), Inserted(path), Fixed("] OPEN ERROR\n\r")});
}

// Ends in blanks without a line end, so a sink that tracks lines is left in mid-line and
// LimitedSink would start its closing line with "\n".
void ModelTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line, {Fixed("  \a["), Inserted(path), Fixed("]: Table Full\a                ")});
}

void StrokeTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line, {Fixed("  \a["), Inserted(path), Fixed("] Table Full\a                ")});
}

void TextureError(ModelMessageSink& sink, std::uint32_t line, std::string_view fileName,
                  std::string_view storeText) {
  Emit(sink, line,
       {Fixed("\a["), Inserted(fileName), Fixed("]:ERROR:"), Inserted(storeText), Fixed("\a!! ")});
}

void StrokeReadError(ModelMessageSink& sink, std::uint32_t line, std::string_view path) {
  Emit(sink, line,
       {Fixed("  \aStroke ["), Inserted(path), Fixed("] Read Error\a                ")});
}

void NameEngageError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                     std::string_view name) {
  Emit(
      sink, line,
      {Fixed("["), Inserted(path), Fixed("]: Name "), Inserted(name), Fixed(" engage error.\r\n")});
}

void RelativeRegisterError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                           std::string_view first, std::string_view second) {
  Emit(sink, line,
       {Fixed(" ["), Inserted(path), Fixed("] Relative "), Inserted(first), Fixed(" & "),
        Inserted(second), Fixed(" register error.\r\n")});
}

void UnknownStrokeToken(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                        std::string_view token) {
  Emit(sink, line,
       {Fixed("["), Inserted(path), Fixed("]: What is \""), Inserted(token), Fixed("\"? ")});
}

// How much of an overlong name a message shows.
constexpr std::size_t kShownNameBytes = 64;

void NameTooLong(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                 std::string_view name) {
  // The cut is made on the raw bytes, before escaping. Of a 5000-byte name the first 64 are taken;
  // substr accepts a shorter name and takes it whole.
  Emit(sink, line,
       {Fixed("["), Inserted(path), Fixed("]: Name "), Inserted(name.substr(0, kShownNameBytes)),
        Fixed("... is too long, not used.\r\n")});
}

void NameHasNul(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                std::string_view name) {
  Emit(sink, line,
       {Fixed("["), Inserted(path), Fixed("]: Name "), Inserted(name),
        Fixed(" holds a NUL byte, not used.\r\n")});
}

}  // namespace messages
}  // namespace gyrovue::models
