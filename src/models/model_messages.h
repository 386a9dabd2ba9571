// The progress and error lines of the model readers. Their text is fixed, bells, blanks and odd
// line ends included, because users and scripts have long read them on the terminal; only the
// names inserted into them come from files, and those are shown with control bytes escaped.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gyrovue::models {

// Where the lines go. No line end is added to what is written. `line` is the line of the model
// file the message is about, 0 when it is about the file as a whole; the terminal never shows it,
// a checker that names the place of each problem does.
class ModelMessageSink {
 public:
  virtual ~ModelMessageSink() = default;
  virtual void Write(std::string_view bytes, std::uint32_t line) = 0;

 protected:
  ModelMessageSink() = default;
  ModelMessageSink(const ModelMessageSink&) = default;
  ModelMessageSink& operator=(const ModelMessageSink&) = default;
};

// Writes to the standard output and flushes, since several lines end without a line feed.
class StandardOutputSink : public ModelMessageSink {
 public:
  void Write(std::string_view bytes, std::uint32_t line) override;
};

// Keeps everything written, for callers that show or check the lines themselves.
class StringSink : public ModelMessageSink {
 public:
  void Write(std::string_view bytes, std::uint32_t line) override {
    text.append(bytes);
    lines.push_back(line);
  }
  std::string text;
  // The line of each write, in order.
  std::vector<std::uint32_t> lines;
};

// The sink a reader uses when its caller gives none.
ModelMessageSink& StandardOutput();

// What a terminal is shown of one model file: a file of nothing but unknown words would
// otherwise print hundreds of megabytes and ring the bell on every line.
inline constexpr std::uint32_t kShownMessagesPerFile = 200;

// Passes the first `limit` messages on to `target`, then one line saying the rest are not shown,
// then nothing. One per model file read; a checker that wants every message goes without.
class LimitedSink final : public ModelMessageSink {
 public:
  LimitedSink(ModelMessageSink& target, std::uint32_t limit) : target_(target), limit_(limit) {}
  void Write(std::string_view bytes, std::uint32_t line) override;

 private:
  ModelMessageSink& target_;
  std::uint32_t limit_;
  std::uint32_t written_ = 0;
  // Several messages end without a line end; the closing line must not be glued to one.
  bool midLine_ = false;
};

// Passes everything on to `target` and remembers whether the last byte ended a line, so that
// a program printing lines of its own after the readers' can start them on a line of their own.
class LineEndTracker final : public ModelMessageSink {
 public:
  explicit LineEndTracker(ModelMessageSink& target) : target_(target) {}
  void Write(std::string_view bytes, std::uint32_t line) override;
  bool MidLine() const { return midLine_; }
  // A line end after the last message when it has none; not a message of its own.
  void EndLine();
  // The messages passed on so far.
  std::size_t Messages() const { return messages_; }

 private:
  ModelMessageSink& target_;
  bool midLine_ = false;
  std::size_t messages_ = 0;
};

// One function per line; `path`, `name` and the other inserted texts are escaped here. The
// messages about the whole file take no line.
namespace messages {
void CannotCreateVertexTable(ModelMessageSink& sink, std::string_view path);
void CannotCreateNormalTable(ModelMessageSink& sink, std::string_view path);
void CannotCreatePairTable(ModelMessageSink& sink, std::string_view path);
void CannotCreateTexturePolygons(ModelMessageSink& sink, std::string_view path);
void CannotCreateStrokes(ModelMessageSink& sink, std::string_view path);
void ModelOpenError(ModelMessageSink& sink, std::string_view path);
void StrokeOpenError(ModelMessageSink& sink, std::string_view path);
void ModelTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path);
void StrokeTableFull(ModelMessageSink& sink, std::uint32_t line, std::string_view path);
void TextureError(ModelMessageSink& sink, std::uint32_t line, std::string_view fileName,
                  std::string_view storeText);
void StrokeReadError(ModelMessageSink& sink, std::uint32_t line, std::string_view path);
void NameEngageError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                     std::string_view name);
void RelativeRegisterError(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                           std::string_view first, std::string_view second);
void UnknownStrokeToken(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                        std::string_view token);
// A texture, object or stroke name that cannot be passed on: over kMaxTokenBytes (`name` is then
// shown shortened) or holding a NUL byte.
void NameTooLong(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                 std::string_view name);
void NameHasNul(ModelMessageSink& sink, std::uint32_t line, std::string_view path,
                std::string_view name);
}  // namespace messages

}  // namespace gyrovue::models
