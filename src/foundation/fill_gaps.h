// Filling the fixed message texts: the formats keep the gaps they have always been written with,
// and the caller formats each value itself (names escaped, numbers as the readers show them), so
// that no locale and no stray '%' in a file name can change a message.
#pragma once

#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

namespace gyrovue {

// `format` with each %s, %d or %f replaced, in order, by the next of `inserts`. A gap without an
// insert left stays empty; every other byte is copied as it is.
std::string FillGaps(std::string_view format, std::span<const std::string_view> inserts);

inline std::string FillGaps(std::string_view format,
                            std::initializer_list<std::string_view> inserts) {
  return FillGaps(format, std::span(inserts.begin(), inserts.size()));
}

}  // namespace gyrovue
