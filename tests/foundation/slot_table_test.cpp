/*
 * Exercises SlotTable, a fixed number of equally sized slots with indices from 1, where 0 means no
 * slot. A use byte for each slot is 0 when free, 1 to 254 for shared references and 255 for an
 * exclusive one, and the free slots form a linked list. UseMap() and Elements() start at slot 1,
 * so slot i is found at i - 1. Fixed cases come first; then random steps run on SlotTable and on
 * the simple LinearTable side by side, and their answers must agree.
 */
#include "foundation/slot_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "foundation/allocation.h"

namespace gyrovue {
namespace {

using Element = std::uint32_t[2];

// The second word is the complement of the first, so one value always gives the same eight bytes.
// Returns the slot index, or 0 when nothing could be added.
std::uint32_t AddValue(SlotTable& t, std::uint32_t value, bool exclusive = false) {
  const Element e = {value, ~value};
  return t.Add(e, exclusive);
}

TEST(SlotTable, RefusesSizesItCannotHold) {
  struct Case {
    std::uint64_t capacity, elementSize;
    bool valid;
  };
  // A free slot keeps its list link in the element's own bytes, four of them in LinearTable below,
  // so sizes of 3 and 0 leave no room for it.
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
      // A refused table acts as one without slots: adding gives 0 and iteration ends at once.
      EXPECT_EQ(t.Capacity(), 0u);
      EXPECT_EQ(AddValue(t, 1), 0u);
      std::uint32_t index = 99;
      EXPECT_EQ(t.First(index), nullptr);
    }
  }
}

TEST(SlotTable, EveryFailedAllocationLeavesAnInvalidTable) {
  // Construction makes three allocations through the seam, and each in turn is made to fail. The
  // table object itself comes from plain new, which the scope does not count.
  for (int failAt = 1; failAt <= 3; ++failAt) {
    AllocationFaultScope faults(failAt);
    auto t = std::make_unique<SlotTable>(16, 8);
    EXPECT_FALSE(t->IsValid()) << failAt;
    EXPECT_EQ(t->UseMap(), nullptr) << failAt;
    EXPECT_EQ(AddValue(*t, 5), 0u);
  }
  // The fourth attempt never comes, so this table is built in full.
  AllocationFaultScope faults(4);
  SlotTable t(16, 8);
  EXPECT_TRUE(t.IsValid());
  EXPECT_EQ(faults.Attempts(), 3);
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
  // With a null buffer CopyElements allocates one that the caller must free. It is non-null even
  // for zero elements, because null is kept for a failed allocation.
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
  // Among equal elements Find gives the lowest index, whichever was added first.
  EXPECT_EQ(t.Find(seven), std::min(x, y));
  // 255 is a mark and not a count, so a single release frees an exclusive slot.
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
  // 254 is the highest shared count because the next value, 255, marks an exclusive slot.
  for (int i = 0; i < 254; ++i)
    ASSERT_EQ(t.Add(&v, false), 1u);
  EXPECT_EQ(t.UseMap()[0], 254);
  EXPECT_EQ(t.Add(&v, false), 2u);  // the 255th takes a new slot
  EXPECT_EQ(t.UseMap()[0], 254);
  EXPECT_EQ(t.Add(&v, false), 2u);  // and the next ones share it
  EXPECT_EQ(t.UseMap()[1], 2);
  // New references go to slot 2 now, but Find still answers with the first equal slot.
  EXPECT_EQ(t.Find(&v), 1u);
  EXPECT_EQ(t.Count(), 2u);
}

TEST(SlotTable, BadAndFreeIndicesChangeNothing) {
  SlotTable t(4, 8);
  AddValue(t, 1);
  AddValue(t, 2);
  t.Release(2);
  // A copy is needed because UseMap() points at the table's live bytes.
  std::vector<std::uint8_t> before(t.UseMap(), t.UseMap() + 4);
  Element out = {0xAA, 0xAA};
  const Element in = {5, 5};
  // Slot 2 was released, slot 3 was never used, and 0 and 5 lie just outside the range. 0xFFFFFFFF
  // would wrap to 0 if a bounds check added one to it.
  for (std::uint32_t bad : {0u, 2u, 3u, 5u, 0xFFFFFFFFu}) {
    EXPECT_EQ(t.Release(bad), SlotRelease::kNotUsed) << bad;
    EXPECT_FALSE(t.Get(bad, out)) << bad;
    EXPECT_FALSE(t.Put(bad, in)) << bad;
    // Freeing a slot that is already free would link it into the list twice, and two later adds
    // would then share it by mistake.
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
  // Releasing 3 and then 5 puts 5 at the head of the list with 3 behind it, so they come back in
  // the order 5, 3.
  EXPECT_EQ(t.Release(3), SlotRelease::kFreed);
  EXPECT_EQ(t.Release(5), SlotRelease::kFreed);
  EXPECT_EQ(AddValue(t, 100), 5u);
  EXPECT_EQ(AddValue(t, 101), 3u);
  EXPECT_EQ(AddValue(t, 102), 0u);

  // Clearing a full table rebuilds the list in ascending order, whatever order earlier releases
  // left.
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
  // Holes at the start and in the middle make both First and Next skip free slots.
  t.Release(1);
  t.Release(3);
  std::vector<std::uint32_t> seen;
  std::uint32_t index = 0;
  // The index is passed by reference: First sets it and Next moves on from it, so the loop must
  // not change it.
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
  // A copy covers all the slots, free ones included, so slot 4 lands in buffer[3]. The use map
  // returned with it tells which entries are live.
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

  // Every slot becomes exclusive without being written, so slots 1 and 3 now expose whatever their
  // free slots held.
  t.MarkAllUsed();
  EXPECT_EQ(t.Count(), 4u);
  EXPECT_EQ(AddValue(t, 500), 0u);
  for (std::uint32_t i = 0; i < 4; ++i)
    EXPECT_EQ(t.UseMap()[i], 255);
  EXPECT_TRUE(t.Get(2, out));
  EXPECT_EQ(out[0], 2u);  // contents untouched
  // The slot counts as exclusive, so one release frees it and makes it the only entry in the free
  // list.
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
  // Only the shared add searches for an equal element; the exclusive one goes straight to
  // AllocateIndex.
  EXPECT_EQ(t.finds, 1);
  EXPECT_EQ(t.allocations, 2);
  // This was the slot's only reference, so Release has to pass it on to FreeIndex.
  t.Release(i);
  EXPECT_EQ(t.frees, 1);
  std::uint32_t index = 0;
  t.First(index);
  // First finds its slot by calling Next.
  EXPECT_EQ(t.nexts, 1);
}

// The table as it was before its index: every search a scan of the slots in order. The random
// sequences below hold the indexed table to its answers, free-list order included.
class LinearTable {
 public:
  // Both arrays have one entry more than the capacity, so slot 0 exists but stays unused and
  // indices need no shifting.
  LinearTable(std::uint32_t capacity, std::uint32_t size)
      : capacity_(capacity),
        size_(size),
        bytes_((std::size_t{capacity} + 1) * size),
        use_(capacity + 1) {
    Clear();
  }

  std::uint32_t Add(const void* e, bool exclusive) {
    if (!exclusive) {
      const std::uint32_t shared = FindShareable(e);
      if (shared != 0) {
        ++use_[shared];
        return shared;
      }
    }
    const std::uint32_t i = freeHead_;
    if (i == 0) return 0;
    // The link has to be read before the element overwrites it. A raw write in SameStep may have
    // replaced it, so a value past the capacity ends the list, while a stored 2 moves the head to
    // slot 2 whether or not that is free.
    const std::uint32_t next = Link(i);
    freeHead_ = next <= capacity_ ? next : 0;
    ++count_;
    use_[i] = exclusive ? 255 : 1;
    std::memcpy(Slot(i), e, size_);
    return i;
  }
  SlotRelease Release(std::uint32_t i) {
    if (!Used(i)) return SlotRelease::kNotUsed;
    // Only counts from 2 to 254 go down by one; 1 and the exclusive 255 both free the slot.
    if (use_[i] != 255 && use_[i] > 1) {
      --use_[i];
      return SlotRelease::kStillReferenced;
    }
    use_[i] = 0;
    // The old head must be stored before freeHead_ changes, or the slot would link to itself. Only
    // the first four bytes are replaced, and MarkAllUsed can bring the rest back into view.
    std::memcpy(Slot(i), &freeHead_, 4);
    freeHead_ = i;
    --count_;
    return SlotRelease::kFreed;
  }
  bool Put(std::uint32_t i, const void* e) {
    if (!Used(i)) return false;
    std::memcpy(Slot(i), e, size_);
    return true;
  }
  void Clear() {
    for (std::uint32_t i = 1; i <= capacity_; ++i) {
      use_[i] = 0;
      // Each slot links to the one after it and the last holds 0, so a capacity of 3 gives 1, 2,
      // 3, end.
      const std::uint32_t next = i < capacity_ ? i + 1 : 0;
      std::memcpy(Slot(i), &next, 4);
    }
    count_ = 0;
    freeHead_ = capacity_ != 0 ? 1 : 0;
  }
  void MarkAllUsed() {
    // Starts past entry 0, which is not a slot and must keep its 0.
    std::fill(use_.begin() + 1, use_.end(), 255);
    count_ = capacity_;
    freeHead_ = 0;
  }
  std::uint32_t Find(const void* e) { return FindFrom(1, e); }
  std::uint8_t* Slot(std::uint32_t i) { return bytes_.data() + std::size_t{i} * size_; }
  std::uint32_t Count() const { return count_; }
  const std::vector<std::uint8_t>& Use() const { return use_; }

 private:
  bool Used(std::uint32_t i) const { return i != 0 && i <= capacity_ && use_[i] != 0; }
  std::uint32_t Link(std::uint32_t i) {
    std::uint32_t next = 0;
    std::memcpy(&next, Slot(i), 4);
    return next;
  }
  // Free slots are skipped because their leftover bytes could match the element.
  std::uint32_t FindFrom(std::uint32_t i, const void* e) {
    for (; i <= capacity_; ++i) {
      if (use_[i] != 0 && std::memcmp(Slot(i), e, size_) == 0) return i;
    }
    return 0;
  }
  std::uint32_t FindShareable(const void* e) {
    // Equal slots that are exclusive or already hold 254 references are passed over in favour of a
    // later one, or 0 if none has room.
    for (std::uint32_t i = Find(e); i != 0; i = FindFrom(i + 1, e)) {
      if (use_[i] < 254) return i;
    }
    return 0;
  }

  std::uint32_t capacity_, size_;
  std::vector<std::uint8_t> bytes_, use_;
  std::uint32_t count_ = 0, freeHead_ = 0;
};

// One random step on both tables; false when their answers differ.
bool SameStep(SlotTable& table, LinearTable& linear, std::mt19937& random, std::uint32_t values,
              std::uint32_t resetsPerMille) {
  // The standard fixes the output of mt19937, and a plain remainder keeps the sequence the same
  // with every library, which std::uniform_int_distribution would not promise.
  const auto pick = [&random](std::uint32_t n) { return static_cast<std::uint32_t>(random() % n); };
  const std::uint32_t v = pick(values);
  const Element e = {v, ~v};
  const std::uint32_t i = pick(table.Capacity() + 2);  // 0 and capacity + 1 are bad indices
  // Out of 1000, resets come first and shared adds fill up to 560. Then come 40 exclusive adds,
  // 300 releases, 60 puts and 40 raw writes. With resetsPerMille at 4, the values 0 and 2 clear
  // and 1 and 3 mark all used.
  const std::uint32_t op = pick(1000);
  if (op < resetsPerMille) {
    if (op % 2 == 0) {
      table.Clear();
      linear.Clear();
    } else {
      table.MarkAllUsed();
      linear.MarkAllUsed();
    }
    return true;
  }
  if (op < 560) return table.Add(e, false) == linear.Add(e, false);
  if (op < 600) return table.Add(e, true) == linear.Add(e, true);
  if (op < 900) return table.Release(i) == linear.Release(i);
  if (op < 960) return table.Put(i, e) == linear.Put(i, e);
  // A raw write has no index check of its own, so the two bad indices are left out here.
  if (i != 0 && i <= table.Capacity()) {
    // Any slot, free ones too: their free-list link changes as well.
    auto* slots = static_cast<std::uint8_t*>(table.Elements());
    std::memcpy(slots + std::size_t{i - 1} * sizeof e, e, sizeof e);
    std::memcpy(linear.Slot(i), e, sizeof e);
  }
  return true;
}

// Compares the counts, the use bytes and the Find answer for each value in play. The order of the
// free list is not visible here; it shows in the indices that later adds return.
bool SameState(SlotTable& table, LinearTable& linear, std::uint32_t values) {
  if (table.Count() != linear.Count() ||
      !std::equal(linear.Use().begin() + 1, linear.Use().end(), table.UseMap()))
    return false;
  for (std::uint32_t w = 0; w < values; ++w) {
    const Element probe = {w, ~w};
    if (table.Find(probe) != linear.Find(probe)) return false;
  }
  return true;
}

// Random Add, Release, Put, Clear, MarkAllUsed and raw writes through Elements(), on the indexed
// table and on the linear one side by side. Few distinct values and long runs of shared adds
// fill slots to 254 references, so sharing moves on to later equal slots and back.
TEST(SlotTable, AnswersAsTheLinearSearchDid) {
  struct Config {
    std::uint32_t capacity, values, steps, resetsPerMille;
  };
  // The capacity of 1 keeps the table full or empty, while 6 values in 40 slots favour sharing and
  // 40 values favour distinct elements.
  const Config configs[] = {
      {1, 2, 4000, 4}, {6, 3, 20000, 2}, {40, 6, 30000, 2}, {40, 40, 20000, 4}};
  for (const Config& c : configs) {
    for (std::uint32_t seed = 1; seed <= 4; ++seed) {
      SCOPED_TRACE(::testing::Message() << "capacity " << c.capacity << " seed " << seed);
      std::mt19937 random(seed);
      SlotTable table(c.capacity, sizeof(Element));
      // Its constructor has already chained the free slots, and the copy below carries those links
      // into the other table, so both must keep them in the same form.
      LinearTable linear(c.capacity, sizeof(Element));
      // MarkAllUsed exposes what free slots held before, fresh storage included.
      std::memcpy(table.Elements(), linear.Slot(1), std::size_t{c.capacity} * sizeof(Element));
      for (std::uint32_t step = 0; step < c.steps; ++step) {
        // The first difference ends the test, because once the tables disagree later steps say
        // nothing more.
        ASSERT_TRUE(SameStep(table, linear, random, c.values, c.resetsPerMille)) << step;
        // Every few steps in the larger tables, where a comparison costs more.
        if (step % 16 == 0 || c.capacity < 8) {
          ASSERT_TRUE(SameState(table, linear, c.values)) << step;
        }
      }
      // Needed for the larger tables, where the last step falls between two comparisons: 29999
      // leaves a remainder of 15.
      ASSERT_TRUE(SameState(table, linear, c.values));
    }
  }
}

}  // namespace
}  // namespace gyrovue
