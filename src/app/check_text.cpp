/*
 * Prepares text for one-line messages and finds the word a misspelt one was probably meant to be.
 * NearestWord runs EditDistance over a list of candidates, and TypoDistance gives a tolerance that
 * grows with the word. The other functions flatten console text, shorten numbers and quote words.
 * Nothing is shared between calls, so they may be used in any order.
 */
#include "app/check_text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

#include "foundation/ascii.h"
#include "foundation/path_resolution.h"

namespace gyrovue::app {
namespace {

// How much of a word from a file a message shows.
constexpr std::size_t kShownWordBytes = 48;

bool IsLineBreak(char c) {
  return c == '\n' || c == '\r' || c == '\t' || c == '\v' || c == '\f';
}

bool IsControl(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte == 0x7F;
}

}  // namespace

std::string ConsoleTextAsLine(std::string_view text) {
  std::string line;
  line.reserve(text.size());
  for (const char c : text) {
    const char shown = IsLineBreak(c) ? ' ' : c;
    // Line breaks have become spaces by now, so only the other control bytes, such as a bell,
    // vanish without leaving a gap.
    if (shown != ' ' && IsControl(shown)) continue;
    if (shown == ' ' && (line.empty() || line.back() == ' ')) continue;
    line.push_back(shown);
  }
  while (!line.empty() && line.back() == ' ')
    line.pop_back();
  return line;
}

// Counts insertions, deletions and replacements, ignoring ASCII case: "Wall" and "walls" are 1
// apart. Any result above `limit` is returned as limit + 1.
std::size_t EditDistance(std::string_view a, std::string_view b, std::size_t limit) {
  const std::size_t gap = a.size() > b.size() ? a.size() - b.size() : b.size() - a.size();
  if (gap > limit) return limit + 1;
  // One row of the usual table at a time.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    std::size_t best = row[0];
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const bool same = AsciiLower(a[i - 1]) == AsciiLower(b[j - 1]);
      row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same ? 0 : 1)});
      diagonal = above;
      best = std::min(best, row[j]);
    }
    // Later rows cannot fall below the smallest value of this one, so the answer is already past
    // the limit.
    if (best > limit) return limit + 1;
  }
  return std::min(row[b.size()], limit + 1);
}

std::string_view NearestWord(std::string_view word, std::span<const std::string_view> words,
                             std::size_t maxDistance) {
  std::string_view nearest;
  std::size_t nearestDistance = maxDistance + 1;
  for (const std::string_view candidate : words) {
    const std::size_t distance = EditDistance(word, candidate, maxDistance);
    // Distance 0 is the word itself, perhaps in other case, and is no suggestion. On a tie the
    // earlier candidate stays.
    if (distance == 0 || distance >= nearestDistance) continue;
    nearest = candidate;
    nearestDistance = distance;
  }
  return nearest;
}

// Words of up to 8 bytes get 2, one of 12 gets 4.
std::size_t TypoDistance(std::string_view word) {
  return std::max<std::size_t>(2, word.size() / 3);
}

std::string FormatNumber(double value) {
  if (!std::isfinite(value)) return value != value ? "nan" : (value > 0 ? "inf" : "-inf");
  char buffer[64];
  const auto [end, error] =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  // The buffer is too small for huge values: 1e100 needs over 100 digits and gives "?".
  if (error != std::errc()) return "?";
  std::string text(buffer, end);
  // Two decimals are always written, so the point stops this loop: "100.00" becomes "100." and
  // then "100".
  while (text.back() == '0')
    text.pop_back();
  if (text.back() == '.') text.pop_back();
  // A small negative such as -0.001 is rounded to "-0.00" and arrives here as "-0".
  if (text == "-0") text = "0";
  return text;
}

// The cut comes before the escaping, so it cannot split an escape, and the shown text may exceed
// 48 bytes.
std::string Quoted(std::string_view word) {
  const bool cut = word.size() > kShownWordBytes;
  return "'" + PrintableName(word.substr(0, kShownWordBytes)) + (cut ? "...'" : "'");
}

}  // namespace gyrovue::app
