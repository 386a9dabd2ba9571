#include "foundation/flag_set.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace gyrovue {
namespace {

enum class Flag : std::uint8_t { kA = 1, kB = 2, kHigh = 0x80 };
using Flags = FlagSet<Flag>;

// Set with `on` false must clear only its own bit, also the top bit of the byte, where a
// complement computed in int and narrowed could go wrong.
TEST(FlagSet, SetAddsAndTakesOutOneFlagAndLeavesTheOthers) {
  Flags flags;
  EXPECT_TRUE(flags.Empty());
  flags.Set(Flag::kA);
  flags.Set(Flag::kHigh);
  EXPECT_EQ(flags.ToBits(), 0x81);
  flags.Set(Flag::kB, false);  // not there: nothing changes
  EXPECT_EQ(flags.ToBits(), 0x81);
  flags.Set(Flag::kHigh, false);
  EXPECT_EQ(flags, Flags(Flag::kA));
  flags.Set(Flag::kA, false);
  EXPECT_TRUE(flags.Empty());

  const Flags both = Flags(Flag::kA) | Flag::kB;
  EXPECT_TRUE(both.Has(Flag::kA) && both.Has(Flag::kB) && !both.Has(Flag::kHigh));
  EXPECT_EQ((both & Flag::kB), Flags(Flag::kB));
  EXPECT_EQ((~both).ToBits(), 0xFC);
  EXPECT_EQ(Flags::FromBits(0x83), both | Flag::kHigh);
}

}  // namespace
}  // namespace gyrovue
