// Checked size arithmetic and saturating float-to-integer conversion. Sizes that come from files
// are multiplied here in 64 bits; an overflow reads as a failed allocation of that step.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace gyrovue {

// a * b into out; false on overflow of 64 bits.
inline bool CheckedMultiply(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return !__builtin_mul_overflow(a, b, out);
}

inline bool CheckedAdd(std::uint64_t a, std::uint64_t b, std::uint64_t* out) {
  return !__builtin_add_overflow(a, b, out);
}

// The product of the given factors when it fits under `cap`, else nullopt-like false.
inline bool CheckedProductBelow(std::uint64_t cap, std::uint64_t* out, std::uint64_t a,
                                std::uint64_t b, std::uint64_t c = 1) {
  std::uint64_t ab = 0, abc = 0;
  if (!CheckedMultiply(a, b, &ab) || !CheckedMultiply(ab, c, &abc) || abc > cap) return false;
  *out = abc;
  return true;
}

// Truncation toward zero into [lo, hi]; NaN gives 0. Converting an out-of-range float to an
// integer directly is undefined behaviour, and non-finite values reach here from bad files.
template <class Int>
Int SaturatingTruncate(double v, Int lo = std::numeric_limits<Int>::min(),
                       Int hi = std::numeric_limits<Int>::max()) {
  if (std::isnan(v)) return 0 < lo ? lo : (0 > hi ? hi : 0);
  if (v <= static_cast<double>(lo)) return lo;
  if (v >= static_cast<double>(hi)) return hi;
  return static_cast<Int>(v);
}

inline int SaturatingToInt(double v) {
  return SaturatingTruncate<int>(v);
}

}  // namespace gyrovue
