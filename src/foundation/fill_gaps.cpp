/*
 * Copies the format byte by byte into a new string, putting the next insert wherever a gap begins.
 */
#include "foundation/fill_gaps.h"

#include <cstddef>

namespace gyrovue {
namespace {

bool IsGap(std::string_view format, std::size_t at) {
  if (format[at] != '%' || at + 1 >= format.size()) return false;
  const char kind = format[at + 1];
  return kind == 's' || kind == 'd' || kind == 'f';
}

}  // namespace

std::string FillGaps(std::string_view format, std::span<const std::string_view> inserts) {
  // An upper bound, since gaps are counted too: "%s!" with "ab" reserves 5 for 3 bytes.
  std::size_t length = format.size();
  for (const std::string_view insert : inserts)
    length += insert.size();
  std::string out;
  out.reserve(length);
  auto next = inserts.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (!IsGap(format, i)) {
      out += format[i];
      continue;
    }
    if (next != inserts.end()) out.append(*next++);
    // Skips the letter after '%', even when no insert was left.
    ++i;
  }
  return out;
}

}  // namespace gyrovue
