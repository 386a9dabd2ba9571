#include "foundation/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "foundation/allocation.h"

namespace gyrovue {
namespace {

using Element = std::uint32_t[2];

std::uint32_t AddValue(SlotTable& t, std::uint32_t value, bool exclusive = false) {
  const Element e = {value, ~value};
  return t.Add(e, exclusive);
}

TEST(SlotTable, RefusesSizesItCannotHold) {
  struct Case {
    std::uint64_t capacity, elementSize;
    bool valid;
  };
  const Case cases[] = {
      {0, 8, true},
      {10, 4, true},
      {10, 3, false},
      {10, 0, false},
      {SlotTable::kMaxCapacity, 4, true},
      {SlotTable::kMaxCapacity + 1, 4, false},
      {0xFFFFFFFFull, 12, false},             // (n + 1) * s wraps to 0 in 32 bits
      {~0ull, 12, false},                     // a negative count from a file
      {1000, 0x80000000ull, false},           // byte size over the allocation cap
      {SlotTable::kMaxCapacity, 256, false},  // allowed count, too many bytes
  };
  for (const Case& c : cases) {
    SlotTable t(c.capacity, c.elementSize);
    EXPECT_EQ(t.IsValid(), c.valid) << c.capacity << " x " << c.elementSize;
    if (!c.valid) {
      EXPECT_EQ(t.Capacity(), 0u);
      EXPECT_EQ(AddValue(t, 1), 0u);
      std::uint32_t index = 99;
      EXPECT_EQ(t.First(index), nullptr);
    }
  }
}

TEST(SlotTable, EveryFailedAllocationLeavesAnInvalidTable) {
  for (int failAt = 1; failAt <= 2; ++failAt) {
    AllocationFaultScope faults(failAt);
    auto t = std::make_unique<SlotTable>(16, 8);
    EXPECT_FALSE(t->IsValid()) << failAt;
    EXPECT_EQ(t->UseMap(), nullptr) << failAt;
    EXPECT_EQ(AddValue(*t, 5), 0u);
  }
  AllocationFaultScope faults(3);
  SlotTable t(16, 8);
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(faults.Attempts(), 2);
}

TEST(SlotTable, EmptyTable) {
  SlotTable t(0, 8);
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(AddValue(t, 1), 0u);
  EXPECT_EQ(t.AllocateIndex(), 0u);
  std::uint32_t index = 0;
  EXPECT_EQ(t.First(index), nullptr);
  std::uint32_t copied = 7;
  const std::uint8_t* use = nullptr;
  void* copy = t.CopyElements(copied, use, nullptr);
  EXPECT_NE(copy, nullptr);
  EXPECT_EQ(copied, 0u);
  FreeAllocation(copy);
}

TEST(SlotTable, SharingAndExclusiveReferences) {
  SlotTable t(8, 8);
  const std::uint32_t a = AddValue(t, 42);
  EXPECT_EQ(AddValue(t, 42), a);
  EXPECT_EQ(t.UseMap()[a - 1], 2);
  EXPECT_EQ(t.Count(), 1u);
  EXPECT_EQ(t.Release(a), SlotRelease::kStillReferenced);
  EXPECT_EQ(t.Release(a), SlotRelease::kFreed);
  EXPECT_EQ(t.Count(), 0u);

  const std::uint32_t x = AddValue(t, 7, true);
  const std::uint32_t y = AddValue(t, 7, true);
  EXPECT_NE(x, y);
  EXPECT_EQ(t.UseMap()[x - 1], 255);
  const Element seven = {7, ~7u};
  EXPECT_EQ(t.Find(seven), std::min(x, y));
  EXPECT_EQ(t.Release(y), SlotRelease::kFreed);
  // A shared add of an element held exclusively takes a slot of its own, then shares that one.
  const std::uint32_t s = AddValue(t, 7);
  EXPECT_NE(s, x);
  EXPECT_EQ(AddValue(t, 7), s);
  EXPECT_EQ(t.UseMap()[s - 1], 2);
  EXPECT_EQ(t.UseMap()[x - 1], 255);
}

TEST(SlotTable, SharingMovesOnOnceASlotHoldsTheMostReferences) {
  SlotTable t(4, 4);
  const std::uint32_t v = 9;
  for (int i = 0; i < 254; ++i)
    ASSERT_EQ(t.Add(&v, false), 1u);
  EXPECT_EQ(t.UseMap()[0], 254);
  EXPECT_EQ(t.Add(&v, false), 2u);  // the 255th takes a new slot
  EXPECT_EQ(t.UseMap()[0], 254);
  EXPECT_EQ(t.Add(&v, false), 2u);  // and the next ones share it
  EXPECT_EQ(t.UseMap()[1], 2);
  EXPECT_EQ(t.Find(&v), 1u);
  EXPECT_EQ(t.Count(), 2u);
}

TEST(SlotTable, BadAndFreeIndicesChangeNothing) {
  SlotTable t(4, 8);
  AddValue(t, 1);
  AddValue(t, 2);
  t.Release(2);
  std::vector<std::uint8_t> before(t.UseMap(), t.UseMap() + 4);
  Element out = {0xAA, 0xAA};
  const Element in = {5, 5};
  for (std::uint32_t bad : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(t.Release(bad), SlotRelease::kNotUsed) << bad;
    EXPECT_FALSE(t.Get(bad, out)) << bad;
    EXPECT_FALSE(t.Put(bad, in)) << bad;
    t.FreeIndex(bad);
    EXPECT_EQ(t.Count(), 1u) << bad;
  }
  EXPECT_EQ(out[0], 0xAAu);
  EXPECT_EQ(std::vector<std::uint8_t>(t.UseMap(), t.UseMap() + 4), before);
  // The free list is intact: the three free slots come back once each.
  EXPECT_EQ(AddValue(t, 10), 2u);
  EXPECT_NE(AddValue(t, 11), 0u);
  EXPECT_NE(AddValue(t, 12), 0u);
  EXPECT_EQ(AddValue(t, 13), 0u);
  EXPECT_EQ(t.Count(), 4u);
}

TEST(SlotTable, FreeListIsLastInFirstOut) {
  SlotTable t(6, 8);
  for (std::uint32_t i = 1; i <= 6; ++i)
    ASSERT_EQ(AddValue(t, i * 10), i);
  EXPECT_EQ(AddValue(t, 99), 0u);
  EXPECT_EQ(t.Release(3), SlotRelease::kFreed);
  EXPECT_EQ(t.Release(5), SlotRelease::kFreed);
  EXPECT_EQ(AddValue(t, 100), 5u);
  EXPECT_EQ(AddValue(t, 101), 3u);
  EXPECT_EQ(AddValue(t, 102), 0u);

  t.Clear();
  EXPECT_EQ(t.Count(), 0u);
  for (std::uint32_t i = 1; i <= 6; ++i)
    EXPECT_EQ(t.AllocateIndex(), i);
  EXPECT_EQ(t.AllocateIndex(), 0u);
}

TEST(SlotTable, IterationGetPutAndCopies) {
  SlotTable t(4, 8);
  for (std::uint32_t i = 1; i <= 4; ++i)
    AddValue(t, i);
  t.Release(1);
  t.Release(3);
  std::vector<std::uint32_t> seen;
  std::uint32_t index = 0;
  for (void* slot = t.First(index); slot != nullptr; slot = t.Next(index)) {
    seen.push_back(index);
    EXPECT_EQ(static_cast<std::uint32_t*>(slot)[0], index);
  }
  EXPECT_EQ(seen, (std::vector<std::uint32_t>{2, 4}));

  const Element in = {77, 78};
  EXPECT_TRUE(t.Put(4, in));
  Element out = {};
  EXPECT_TRUE(t.Get(4, out));
  EXPECT_EQ(out[0], 77u);
  EXPECT_EQ(out[1], 78u);

  Element buffer[4];
  std::uint32_t copied = 0;
  const std::uint8_t* use = nullptr;
  EXPECT_EQ(t.CopyElements(copied, use, buffer), buffer);
  EXPECT_EQ(copied, 4u);
  EXPECT_EQ(use, t.UseMap());
  EXPECT_EQ(buffer[1][0], 2u);
  EXPECT_EQ(buffer[3][0], 77u);
  {
    AllocationFaultScope faults(1);
    EXPECT_EQ(t.CopyElements(copied, use, nullptr), nullptr);
    EXPECT_EQ(copied, 0u);
  }

  t.MarkAllUsed();
  EXPECT_EQ(t.Count(), 4u);
  EXPECT_EQ(AddValue(t, 500), 0u);
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(t.UseMap()[i], 255);
  EXPECT_TRUE(t.Get(2, out));
  EXPECT_EQ(out[0], 2u);  // contents untouched
  EXPECT_EQ(t.Release(1), SlotRelease::kFreed);
  EXPECT_EQ(AddValue(t, 501), 1u);
}

// Steps a table calls on itself go through the virtual table.
class CountingTable : public SlotTable {
 public:
  CountingTable() : SlotTable(4, 4) {}
  std::uint32_t Find(const void* e) override {
    ++finds;
    return SlotTable::Find(e);
  }
  std::uint32_t AllocateIndex() override {
    ++allocations;
    return SlotTable::AllocateIndex();
  }
  void FreeIndex(std::uint32_t i) override {
    ++frees;
    SlotTable::FreeIndex(i);
  }
  void* Next(std::uint32_t& i) override {
    ++nexts;
    return SlotTable::Next(i);
  }
  int finds = 0, allocations = 0, frees = 0, nexts = 0;
};

TEST(SlotTable, SelfCallsAreVirtual) {
  CountingTable t;
  const std::uint32_t v = 3;
  const std::uint32_t i = t.Add(&v, false);
  t.Add(&v, true);
  EXPECT_EQ(t.finds, 1);
  EXPECT_EQ(t.allocations, 2);
  t.Release(i);
  EXPECT_EQ(t.frees, 1);
  std::uint32_t index = 0;
  t.First(index);
  EXPECT_EQ(t.nexts, 1);
}

}  // namespace
}  // namespace gyrovue
