// Reading the text of model and stroke files: whitespace-separated tokens, comments, and the
// numbers and names that the records are made of. The files come from Windows: CR is white space
// and a Ctrl-Z byte ends the text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/ascii.h"
#include "foundation/path_resolution.h"

namespace gyrovue::models {

// Longer tokens are cut to this length and marked, so that a name can be refused and a keyword
// shown shortened; what lies beyond is skipped.
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct Token {
  std::string_view text;  // valid until the next read
  bool overlong = false;
};

class ModelText {
 public:
  explicit ModelText(FileHandle file);
  ModelText(const ModelText&) = delete;
  ModelText& operator=(const ModelText&) = delete;

  // The next token; false at the end of the text (also after a read error).
  bool Next(Token& out);
  // Drops what is left of the line the last token was on.
  void SkipLine();

 private:
  // The byte at the read position, or -1 at the end of the text.
  int Peek();

  FileHandle file_;
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
  unsigned char buffer_[16384];
  char token_[kMaxTokenBytes];
};

// "//" at the start of a token begins a comment.
bool IsComment(const Token& token);
// ASCII only: the user's locale must not change which keywords are recognised.
bool IsKeyword(std::string_view token, std::string_view lowerCaseKeyword);

// The whole token must be the number; a leading '+' is accepted. Values outside int are not
// numbers, nor are infinities, NaN and floats too large for a float.
bool ParseInt(std::string_view text, int& out);
bool ParseFloat(std::string_view text, float& out);

// The next token as a number; false at the end of the text or when it is not one.
bool ReadInt(ModelText& text, int& out);
bool ReadFloat(ModelText& text, float& out);

// A name: the next token, refused when it was too long to keep whole or holds a NUL byte (it
// could not be passed on as it reads).
bool ReadName(ModelText& text, std::string& out);

}  // namespace gyrovue::models
