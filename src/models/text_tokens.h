// Reading the text of scene, model and stroke files: whitespace-separated tokens, comments, and
// the numbers and names the records are made of. The files come from Windows: CR is white space
// and a Ctrl-Z byte ends the text. Numbers read and print the same way in every locale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gyrovue::models {

// Longer tokens are cut to this length and marked, so that a name can be refused and a keyword
// shown shortened; what lies beyond is skipped. Enough for any path.
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct Token {
  // At most kMaxTokenBytes bytes, pointing into the text being read.
  std::string_view text;
  // The token went on past kMaxTokenBytes.
  bool overlong = false;
  // The line the token is on, counting from 1. Files are at most 2 GiB, so it cannot overflow.
  std::uint32_t line = 0;
};

class TokenReader {
 public:
  // The text ends at its first Ctrl-Z byte. The bytes must outlive the reader and its tokens.
  explicit TokenReader(std::string_view text);

  // The next token; false at the end of the text.
  bool Next(Token& out);
  // The next call of Next answers `token` again; `token` must be the one Next answered last.
  void PushBack(const Token& token);
  // Drops what is left of the line the last token was on, its line end included.
  void SkipLine();
  // How many bytes of the text have been read.
  std::size_t Position() const { return position_; }
  // The line of the last token read, while it is not pushed back.
  std::uint32_t Line() const { return line_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
  std::uint32_t line_ = 1;
};

// "//" at the start of a token begins a comment, which runs to the end of its line.
bool IsComment(const Token& token);

// The whole text must be the number; a leading '+' is accepted. Values outside int are not
// numbers, nor are infinities, NaN and floats too large for a float.
bool ParseInt(std::string_view text, int& out);
bool ParseFloat(std::string_view text, float& out);

// The next token as a number; false at the end of the text or when it is not one, and then the
// token that is not a number is left to be read next.
bool ReadInt(TokenReader& tokens, int& out);
bool ReadFloat(TokenReader& tokens, float& out);

enum class NameStatus {
  kRead,
  kMissing,  // the text ended first
  kTooLong,  // the token went on past kMaxTokenBytes
  kHasNul,   // a NUL byte would cut the name short wherever it is passed on
};

// A name: the next token. Only with kRead is `out` the name; with kTooLong and kHasNul it holds
// what was kept of the token, for a message, and the token is consumed all the same.
NameStatus ReadName(TokenReader& tokens, std::string& out);

// As printf's "%f" in the C locale: six decimals.
std::string FormatFixed(float value);

}  // namespace gyrovue::models
