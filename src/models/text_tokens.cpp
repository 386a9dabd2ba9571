/*
 * Cuts text into tokens and converts them to numbers and names without consulting the locale.
 * TokenReader keeps a byte position and a line number that move together; Next stops right behind
 * a token with its delimiter unread, which SkipLine relies on. ReadInt and ReadFloat combine Next
 * with a parser and push back what is no number, while ReadName keeps whatever token it gets.
 */
#include "models/text_tokens.h"

#include <algorithm>
#include <cassert>
#include <charconv>
#include <cmath>

namespace gyrovue::models {
namespace {

constexpr char kCtrlZ = '\x1A';

// Written out because std::isspace depends on the locale and is undefined for negative char
// values.
bool IsSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// from_chars takes no '+'; the C scanners that wrote and read these files did.
std::string_view WithoutPlus(std::string_view text) {
  // The look at the next character keeps "+-5" whole, so that it is refused; without its plus it
  // would pass as -5.
  if (text.size() >= 2 && text[0] == '+' && (IsDigit(text[1]) || text[1] == '.'))
    return text.substr(1);
  return text;
}

}  // namespace

TokenReader::TokenReader(std::string_view text) : text_(text.substr(0, text.find(kCtrlZ))) {}

bool TokenReader::Next(Token& out) {
  while (position_ < text_.size() && IsSpace(text_[position_])) {
    // Lines are counted by '\n' alone, so a CR LF pair counts once.
    if (text_[position_] == '\n') ++line_;
    ++position_;
  }
  if (position_ == text_.size()) return false;
  const std::size_t start = position_;
  while (position_ < text_.size() && !IsSpace(text_[position_]))
    ++position_;
  const std::size_t length = position_ - start;
  // The position is already behind the whole token: of 5000 bytes, 4096 are kept and the other 904
  // do not come back as a second token.
  out.text = text_.substr(start, std::min(length, kMaxTokenBytes));
  out.overlong = length > kMaxTokenBytes;
  out.line = line_;
  return true;
}

void TokenReader::PushBack(const Token& token) {
  assert(token.text.data() >= text_.data() && token.text.data() <= text_.data() + text_.size());
  position_ = static_cast<std::size_t>(token.text.data() - text_.data());
  line_ = token.line;
}

void TokenReader::SkipLine() {
  // The delimiter after the last token is still unread, so a token that ended its line stops
  // this at once.
  const std::size_t end = text_.find('\n', position_);
  if (end == std::string_view::npos) {
    position_ = text_.size();
    return;
  }
  position_ = end + 1;
  // Next will not see the line end skipped here, so it is counted now.
  ++line_;
}

bool IsComment(const Token& token) {
  return token.text.size() >= 2 && token.text[0] == '/' && token.text[1] == '/';
}

bool ParseInt(std::string_view text, int& out) {
  text = WithoutPlus(text);
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first character that does not fit: "12abc" yields 12 with `end` at the
  // 'a', and the second test refuses it.
  if (error != std::errc() || end != text.data() + text.size()) return false;
  out = value;
  return true;
}

bool ParseFloat(std::string_view text, float& out) {
  text = WithoutPlus(text);
  float value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars accepts "inf" and "nan" as floats, hence the extra test.
  if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
    return false;
  out = value;
  return true;
}

bool ReadInt(TokenReader& tokens, int& out) {
  Token token;
  if (!tokens.Next(token)) return false;
  // The cut text of an overlong token might parse as a number by itself, so the flag is tested
  // first.
  if (!token.overlong && ParseInt(token.text, out)) return true;
  tokens.PushBack(token);
  return false;
}

bool ReadFloat(TokenReader& tokens, float& out) {
  Token token;
  if (!tokens.Next(token)) return false;
  if (!token.overlong && ParseFloat(token.text, out)) return true;
  tokens.PushBack(token);
  return false;
}

NameStatus ReadName(TokenReader& tokens, std::string& out) {
  Token token;
  if (!tokens.Next(token)) return NameStatus::kMissing;
  out.assign(token.text);
  if (token.overlong) return NameStatus::kTooLong;
  if (token.text.find('\0') != std::string_view::npos) return NameStatus::kHasNul;
  return NameStatus::kRead;
}

std::string FormatFixed(float value) {
  // The largest float has 39 digits before the point; with sign, point and six decimals that makes
  // 47 characters.
  char buffer[64];
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer,
                                          static_cast<double>(value), std::chars_format::fixed, 6);
  if (error != std::errc()) return "0.000000";
  return std::string(buffer, end);
}

}  // namespace gyrovue::models
