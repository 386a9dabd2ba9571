/*
 * Checks integer interpolation against fixed sequences and against the closed form from + k *
 * delta / steps, its quotient truncated. Single advances are the reference that peeking and
 * skipping must reproduce. Zero steps are pinned apart, as no quotient exists there.
 */
#include "render/stepper.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace gyrovue::render {
namespace {

std::vector<int> Sequence(int from, int to, int steps) {
  Stepper s;
  s.StartStepper(from, to, steps);
  std::vector<int> values;
  for (int k = 0; k < steps; ++k) {
    s.Advance();
    values.push_back(s.Value);
  }
  return values;
}

TEST(Stepper, MovesTowardTheTargetTruncatingTowardZero) {
  struct Case {
    int from, to, steps;
    std::vector<int> expected;
  };
  // The offset from the start is truncated, not the value: 100 to 0 over 3 first gives 100 - 33 =
  // 67, not 66.
  const Case cases[] = {
      {0, -7, 2, {-3, -7}},       {0, 7, 2, {3, 7}},        {0, 10, 3, {3, 6, 10}},
      {0, -10, 3, {-3, -6, -10}}, {5, 6, 4, {5, 5, 5, 6}},  {5, 4, 4, {5, 5, 5, 4}},
      {-2, 2, 4, {-1, 0, 1, 2}},  {100, 0, 3, {67, 34, 0}}, {3, 3, 2, {3, 3}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Sequence(c.from, c.to, c.steps), c.expected)
        << c.from << " -> " << c.to << " over " << c.steps;
}

TEST(Stepper, SkipAndPeekAgreeWithRepeatedAdvance) {
  for (int delta : {-1000, -37, -5, 0, 4, 9, 1001, 1 << 25}) {
    for (int steps : {1, 2, 3, 7, 480}) {
      // With steps 1, k = 2 runs past the target, to 11 + 2 * delta.
      for (int k : {0, 1, 2, steps / 2, steps}) {
        Stepper walked, skipped;
        walked.StartStepper(11, 11 + delta, steps);
        skipped = walked;
        const int peeked = walked.PeekAhead(k);
        for (int i = 0; i < k; ++i) {
          const std::int64_t next = walked.ValueAfterAdvance();
          walked.Advance();
          EXPECT_EQ(next, walked.Value);
        }
        skipped.SkipSteps(k);
        EXPECT_EQ(peeked, walked.Value) << delta << "/" << steps << " k=" << k;
        EXPECT_EQ(skipped.Value, walked.Value);
        // Equal values can hide different remainders, which would shift later carries.
        EXPECT_EQ(skipped.Error, walked.Error);
        // 480 * (1 << 25) exceeds 32 bits, hence the 64-bit product.
        EXPECT_EQ(walked.Value, 11 + static_cast<int>(std::int64_t{k} * delta / steps));
      }
    }
  }
}

TEST(Stepper, ZeroStepsHoldsForPeekAndSkipButAdvanceAddsTheWholeDelta) {
  Stepper s;
  s.StartStepper(4, 9, 0);
  EXPECT_EQ(s.Sign, 0);
  EXPECT_EQ(s.PeekAhead(3), 4);
  s.SkipSteps(3);
  EXPECT_EQ(s.Value, 4);
  // Advancing does not hold: 4 + 5 = 9 in one call.
  EXPECT_EQ(s.ValueAfterAdvance(), 9);
  s.Advance();
  EXPECT_EQ(s.Value, 9);
  s.Clear();
  EXPECT_EQ(s.Value, 0);
  EXPECT_EQ(s.Divisor, 0);
}

}  // namespace
}  // namespace gyrovue::render
