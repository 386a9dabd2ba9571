// Reading a text file as whitespace-delimited tokens, the way the scene file is read: CR counts as
// white space, a Ctrl-Z byte ends the file (as it did where these files were written), and
// numbers are parsed the same way in every locale.
#pragma once

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "foundation/ascii.h"

namespace gyrovue::app {

// Longer tokens are never stored whole: enough for any path.
inline constexpr std::size_t kMaxTokenBytes = 4096;

struct Token {
  std::string text;      // at most kMaxTokenBytes bytes
  bool tooLong = false;  // the token went on; the rest of it was skipped
};

class TokenReader {
 public:
  // The file stays the caller's.
  explicit TokenReader(std::FILE* file) : file_(file) {}

  // False at the end of the file.
  bool Next(Token& token);
  // The next call of Next answers this token again.
  void PushBack(Token token) { pending_ = std::move(token); }
  // Discards the rest of the line the last token was on, its line end included.
  void SkipLine();

 private:
  // The next byte, or -1 at the end.
  int Get();

  std::FILE* file_;
  bool ended_ = false;
  std::optional<Token> pending_;
};

// The whole text must be the number, with an optional sign. An int out of range, and anything
// that is not a finite float, count as unreadable.
bool ParseInt(std::string_view text, int& out);
bool ParseFloat(std::string_view text, float& out);

// As printf's "%f" in the C locale: six decimals.
std::string FormatFixed(float value);

}  // namespace gyrovue::app
