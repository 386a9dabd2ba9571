// The progress and error lines of the model readers. Their text is fixed, bells, blanks and odd
// line ends included, because users and scripts have long read them on the terminal; only the
// names inserted into them come from files, and those are shown with control bytes escaped.
#pragma once

#include <string>
#include <string_view>

namespace gyrovue::models {

// Where the lines go. No line end is added to what is written.
class ModelMessageSink {
 public:
  virtual ~ModelMessageSink() = default;
  virtual void Write(std::string_view bytes) = 0;
};

// Writes to the standard output and flushes, since several lines end without a line feed.
class StandardOutputSink : public ModelMessageSink {
 public:
  void Write(std::string_view bytes) override;
};

// Keeps everything written, for callers that show or check the lines themselves.
class StringSink : public ModelMessageSink {
 public:
  void Write(std::string_view bytes) override { text.append(bytes); }
  std::string text;
};

// The sink a reader uses when its caller gives none.
ModelMessageSink& StandardOutput();

// One function per line; `path`, `name` and the other inserted texts are escaped here.
namespace messages {
void CannotCreateVertexTable(ModelMessageSink& sink, std::string_view path);
void CannotCreateNormalTable(ModelMessageSink& sink, std::string_view path);
void CannotCreatePairTable(ModelMessageSink& sink, std::string_view path);
void CannotCreateTexturePolygons(ModelMessageSink& sink, std::string_view path);
void CannotCreateStrokes(ModelMessageSink& sink, std::string_view path);
void ModelOpenError(ModelMessageSink& sink, std::string_view path);
void StrokeOpenError(ModelMessageSink& sink, std::string_view path);
void ModelTableFull(ModelMessageSink& sink, std::string_view path);
void StrokeTableFull(ModelMessageSink& sink, std::string_view path);
void TextureError(ModelMessageSink& sink, std::string_view fileName, std::string_view storeText);
void StrokeReadError(ModelMessageSink& sink, std::string_view path);
void NameEngageError(ModelMessageSink& sink, std::string_view path, std::string_view name);
void RelativeRegisterError(ModelMessageSink& sink, std::string_view path, std::string_view first,
                           std::string_view second);
void UnknownStrokeToken(ModelMessageSink& sink, std::string_view path, std::string_view token);
}  // namespace messages

}  // namespace gyrovue::models
