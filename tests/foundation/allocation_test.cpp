/*
 * Checks that the allocation wrappers answer failure with null, using AllocationFaultScope to pick
 * which attempt fails, and then checks the overflow-aware number helpers. The scope counts
 * attempts from one across the different wrappers.
 */
#include "foundation/allocation.h"

#include <gtest/gtest.h>

#include <memory>

#include "foundation/numeric.h"

namespace gyrovue {
namespace {

TEST(AllocationSeam, FailsExactlyTheChosenAttempt) {
  AllocationFaultScope faults(2);
  AllocatedBlock<void> first(TryAllocate(16));
  AllocatedBlock<void> second(TryAllocate(16));
  std::unique_ptr<int> third(TryNew<int>(7));
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(second, nullptr);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(*third, 7);
  EXPECT_EQ(faults.Attempts(), 3);
}

TEST(AllocationSeam, FailAfterFailsEveryLaterAttemptAndEndsWithTheScope) {
  {
    AllocationFaultScope faults(1, /*failAfter=*/true);
    EXPECT_EQ(TryAllocate(1), nullptr);
    EXPECT_EQ(TryNewArray<int>(4), nullptr);
    // The owning forms go through the same seam.
    EXPECT_EQ(TryMakeUnique<int>(1), nullptr);
    EXPECT_EQ(TryMakeUniqueArray<int>(4), nullptr);
    EXPECT_EQ(TryAllocateBlock<std::uint8_t[]>(4), nullptr);
  }
  // The scope has ended, so the same call succeeds again.
  void* block = TryAllocate(1);
  EXPECT_NE(block, nullptr);
  FreeAllocation(block);
}

TEST(AllocationSeam, RefusesSizesAboveTheCapWithoutAllocating) {
  EXPECT_EQ(TryAllocate(kMaxAllocationBytes + 1), nullptr);
  // The count alone is within the cap; it is the product with eight bytes per element that exceeds
  // it.
  EXPECT_EQ(TryNewArray<std::uint64_t>(kMaxAllocationBytes), nullptr);
  // A size of zero still yields a block, which has to be freed like others.
  void* empty = TryAllocate(0);
  EXPECT_NE(empty, nullptr);
  FreeAllocation(empty);
}

TEST(Numeric, CheckedProductsAndSaturatingTruncation) {
  std::uint64_t out = 0;
  EXPECT_TRUE(CheckedProductBelow(1u << 28, &out, 1024, 1024, 2));
  EXPECT_EQ(out, 2u * 1024 * 1024);
  EXPECT_FALSE(CheckedProductBelow(1u << 28, &out, 32767, 32767, 3));
  // The product is 2^80, so it must be refused for overflowing 64 bits even under the largest
  // limit.
  EXPECT_FALSE(CheckedProductBelow(~0ull, &out, 1ull << 40, 1ull << 40));

  struct Case {
    double in;
    int out;
  };
  // Fractions are cut toward zero. The lowest int is written as a difference because 2147483648
  // does not fit an int literal.
  const Case cases[] = {{100.9, 100},
                        {-0.5, 0},
                        {-7.9, -7},
                        {1e300, 2147483647},
                        {-1e300, -2147483647 - 1},
                        {std::nan(""), 0},
                        {INFINITY, 2147483647}};
  for (const Case& c : cases)
    EXPECT_EQ(SaturatingToInt(c.in), c.out) << c.in;
  EXPECT_EQ(SaturatingTruncate<std::uint8_t>(300.0), 255);
}

}  // namespace
}  // namespace gyrovue
