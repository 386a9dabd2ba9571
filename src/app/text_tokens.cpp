/*
 * Splits a file into tokens and converts between text and numbers. Every byte comes through Get,
 * which makes the end of the file final, while a pushed-back token is answered before the file is
 * read again. Numbers go through from_chars and to_chars, which ignore the locale.
 */
#include "app/text_tokens.h"

#include <charconv>
#include <cmath>

namespace gyrovue::app {
namespace {

constexpr int kCtrlZ = 0x1A;

bool IsWhiteSpace(int c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// from_chars takes no plus sign; scanf does.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5", while "+-5" and "++5" keep their plus and so fail to parse.
  if (text.size() >= 2 && text[0] == '+' && text[1] != '-' && text[1] != '+') {
    return text.substr(1);
  }
  return text;
}

}  // namespace

int TokenReader::Get() {
  if (ended_) return -1;
  int c = std::getc(file_);
  if (c == EOF || c == kCtrlZ) {
    // The end is remembered because bytes may still follow a Ctrl-Z.
    ended_ = true;
    return -1;
  }
  return c;
}

bool TokenReader::Next(Token& token) {
  if (pending_) {
    token = std::move(*pending_);
    pending_.reset();
    return true;
  }
  token.text.clear();
  token.tooLong = false;
  int c = Get();
  while (c >= 0 && IsWhiteSpace(c))
    c = Get();
  if (c < 0) return false;
  while (c >= 0 && !IsWhiteSpace(c)) {
    if (token.text.size() < kMaxTokenBytes) {
      token.text += static_cast<char>(c);
    } else {
      // The excess is still read, so the next token starts in the right place.
      token.tooLong = true;
    }
    c = Get();
  }
  // The delimiter stays unread, so that a comment ended by its own line end does not swallow
  // the next line.
  if (c >= 0) std::ungetc(c, file_);
  return true;
}

// Relies on Next having put back the delimiter, which may be the line end itself.
void TokenReader::SkipLine() {
  int c = Get();
  while (c >= 0 && c != '\n')
    c = Get();
}

bool ParseInt(std::string_view text, int& out) {
  text = WithoutPlus(text);
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // Stopping early means trailing characters, as in "12abc"; `out` is then untouched.
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  out = value;
  return true;
}

bool ParseFloat(std::string_view text, float& out) {
  text = WithoutPlus(text);
  float value = 0;
  auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return false;
  // from_chars also accepts "inf" and "nan".
  if (!std::isfinite(value)) return false;
  out = value;
  return true;
}

std::string FormatFixed(float value) {
  // The largest float needs 39 digits before the point, so 64 bytes suffice.
  char buffer[64];
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value),
                                    std::chars_format::fixed, 6);
  if (error != std::errc()) return "0.000000";
  return std::string(buffer, end);
}

}  // namespace gyrovue::app
