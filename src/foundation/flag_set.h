// A set of bits named by an enum class, so that a flag byte says which flags it may hold and a
// plain number cannot be passed where a set is expected.
#pragma once

#include <type_traits>

namespace gyrovue {

template <class Flag>
class FlagSet {
 public:
  using Bits = std::underlying_type_t<Flag>;

  constexpr FlagSet() = default;
  // Implicit: a flag is a set of one.
  constexpr FlagSet(Flag flag) : bits_(static_cast<Bits>(flag)) {}
  static constexpr FlagSet FromBits(Bits bits) {
    FlagSet set;
    set.bits_ = bits;
    return set;
  }

  constexpr Bits ToBits() const { return bits_; }
  constexpr bool Has(Flag flag) const { return (bits_ & static_cast<Bits>(flag)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  // Adds `flag`, or takes it out when `on` is false.
  constexpr void Set(Flag flag, bool on = true) {
    bits_ =
        static_cast<Bits>(on ? bits_ | static_cast<Bits>(flag) : bits_ & ~static_cast<Bits>(flag));
  }

  constexpr FlagSet& operator|=(FlagSet other) {
    bits_ = static_cast<Bits>(bits_ | other.bits_);
    return *this;
  }
  constexpr FlagSet& operator&=(FlagSet other) {
    bits_ = static_cast<Bits>(bits_ & other.bits_);
    return *this;
  }
  friend constexpr FlagSet operator|(FlagSet a, FlagSet b) { return a |= b; }
  friend constexpr FlagSet operator&(FlagSet a, FlagSet b) { return a &= b; }
  friend constexpr FlagSet operator~(FlagSet a) { return FromBits(static_cast<Bits>(~a.bits_)); }
  friend constexpr bool operator==(FlagSet, FlagSet) = default;

 private:
  Bits bits_ = 0;
};

}  // namespace gyrovue
