/*
 * Cuts a file into tokens through a fixed buffer and turns tokens into numbers and names. Peek
 * alone refills the buffer and finds the end of the text; Next and SkipLine step forward only over
 * a byte it has returned. ReadInt, ReadFloat and ReadName take one token each, and a token they
 * refuse is still used up.
 */
#include "models/model_text.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <utility>

namespace gyrovue::models {

namespace {

constexpr int kCtrlZ = 0x1A;

bool IsSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars takes no '+'; the C scanners that wrote these files did.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5" and "+.5" becomes ".5", but "+-5" keeps its plus, so that from_chars refuses
  // it.
  if (text.size() >= 2 && text[0] == '+' && (IsDigit(text[1]) || text[1] == '.'))
    return text.substr(1);
  return text;
}

}  // namespace

ModelText::ModelText(FileHandle file) : file_(std::move(file)) {
  // A null handle reads as an empty text and never reaches fread.
  if (!file_) ended_ = true;
}

int ModelText::Peek() {
  if (ended_) return -1;
  if (position_ == filled_) {
    // Overwrites the old bytes, which is why Next gathers a token in `token_` instead of pointing
    // into the buffer: a token may straddle two fills.
    filled_ = std::fread(buffer_, 1, sizeof buffer_, file_.get());
    position_ = 0;
    if (filled_ == 0) {
      ended_ = true;
      return -1;
    }
  }
  const int c = buffer_[position_];
  if (c == kCtrlZ) {
    // The end is remembered, so later calls return -1 without touching the file again.
    ended_ = true;
    return -1;
  }
  // The buffer is unsigned, so byte 0xFF comes out as 255 and is not mistaken for the -1 of the
  // end.
  return c;
}

bool ModelText::Next(Token& out) {
  int c = Peek();
  while (c >= 0 && IsSpace(c)) {
    ++position_;
    c = Peek();
  }
  if (c < 0) return false;
  std::size_t length = 0;
  bool overlong = false;
  while (c >= 0 && !IsSpace(c)) {
    if (length < kMaxTokenBytes)
      token_[length++] = static_cast<char>(c);
    else
      overlong = true;
    // Steps on even when the byte was not stored: a 5000-byte token gives 4096 bytes, and the
    // other 904 do not turn up as a second token.
    ++position_;
    c = Peek();
  }
  out.text = std::string_view(token_, length);
  out.overlong = overlong;
  return true;
}

void ModelText::SkipLine() {
  // The delimiter after the last token is still unread, so a token that ended its line stops
  // this at once.
  for (int c = Peek(); c >= 0; c = Peek()) {
    ++position_;
    if (c == '\n') return;
  }
}

bool IsComment(const Token& token) {
  return token.text.size() >= 2 && token.text[0] == '/' && token.text[1] == '/';
}

// Only the token is lowered, so a keyword passed with a capital letter would never match.
bool IsKeyword(std::string_view token, std::string_view lowerCaseKeyword) {
  if (token.size() != lowerCaseKeyword.size()) return false;
  for (std::size_t i = 0; i < token.size(); ++i)
    if (AsciiLower(token[i]) != lowerCaseKeyword[i]) return false;
  return true;
}

bool ParseInt(std::string_view text, int& out) {
  text = WithoutPlus(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first byte that does not fit, so "12abc" is refused only by the end
  // check. `out` keeps its old value on failure.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

bool ParseFloat(std::string_view text, float& out) {
  text = WithoutPlus(text);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan" as floats, hence the isfinite test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return false;
  out = value;
  return true;
}

bool ReadInt(ModelText& text, int& out) {
  Token token;
  // A cut token is refused before parsing, since its first 4096 bytes might still read as a
  // number.
  return text.Next(token) && !token.overlong && ParseInt(token.text, out);
}

bool ReadFloat(ModelText& text, float& out) {
  Token token;
  return text.Next(token) && !token.overlong && ParseFloat(token.text, out);
}

bool ReadName(ModelText& text, std::string& out) {
  Token token;
  if (!text.Next(token) || token.overlong) return false;
  if (token.text.find('\0') != std::string_view::npos) return false;
  out.assign(token.text);
  return true;
}

}  // namespace gyrovue::models
