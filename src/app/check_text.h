// Small text helpers of the scene checker: the readers' console lines made into one line each,
// the nearest keyword to a misspelt word, and numbers written short.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace gyrovue::app {

// The words of a console message on one line. The readers' lines carry bells, backspaces, "\n\r"
// and padding blanks meant for a terminal; here control bytes are dropped, line ends and tabs
// become blanks, runs of blanks become one, and none is left at either end.
std::string ConsoleTextAsLine(std::string_view text);

// A fixed message text as the checker compares it: without its line end.
constexpr std::string_view WithoutLineEnd(std::string_view text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.remove_suffix(1);
  return text;
}

// The fixed text of a message format before its first gap.
constexpr std::string_view BeforeFirstGap(std::string_view format) {
  return format.substr(0, format.find('%'));
}

// Insertions, deletions and substitutions that turn `a` into `b`, ignoring ASCII case; counting
// stops at `limit` + 1, so a long word far from every keyword costs little.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit);

// The word of `words` closest to `word` but not equal to it (ignoring case), when it is at most
// `maxDistance` edits away; "" when none is. Ties go to the earlier word.
std::string_view NearestWord(std::string_view word, std::span<const std::string_view> words,
                             std::size_t maxDistance);

// How far a misspelt keyword may be from the one meant: two edits, more for long words.
std::size_t TypoDistance(std::string_view word);

// A number as people write it: no exponent, at most two decimals, no trailing zeros.
std::string FormatNumber(double value);

// A word from a file, quoted and made safe to print; long ones are cut.
std::string Quoted(std::string_view word);

}  // namespace gyrovue::app
