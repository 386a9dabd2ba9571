/*
 * Runs one set of tests over both memory managers, then checks how StartMemoryManager falls back
 * and how blocks made of several pieces behave. A block is allocated under a handle, with 0 for
 * failure, and its bytes are reached through Access, which lowers the requested length to what
 * lies in one stretch. EndAccess takes the same handle and offset and closes a successful access.
 * AllocationFaultScope makes chosen allocations fail, and CheckConsistency then shows whether the
 * tables survived.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>

#include "chunked_memory_manager.h"
#include "foundation/allocation.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/list_memory_manager.h"

namespace gyrovue::imaging {
namespace {

using testing::ChunkedMemoryManager;

// The fixture is empty because capacity and budget differ from test to test, so each test builds
// its own manager from TypeParam.
template <class Manager>
class MemoryManagerTest : public ::testing::Test {};

using Managers = ::testing::Types<FlatMemoryManager, ListMemoryManager>;
TYPED_TEST_SUITE(MemoryManagerTest, Managers);

TYPED_TEST(MemoryManagerTest, HandsOutTheLowestFreeHandleAndGrowsWhenAllAreTaken) {
  TypeParam m(900);
  ASSERT_TRUE(m.IsValid());
  // A block of size 0 is refused and uses up no handle: the next allocation still gets 1.
  EXPECT_EQ(m.Allocate(0, 1), 0u);
  for (MemoryHandle h = 1; h <= 900; ++h)
    ASSERT_EQ(m.Allocate(8, 1), h);
  // Blocks keep their place while the table grows under them.
  std::size_t length = 8;
  std::uint8_t* first = m.Access(1, 0, &length, nullptr);
  ASSERT_NE(first, nullptr);
  std::memset(first, 0x5A, 8);
  m.EndAccess(1, 0);
  // Handle 901 is the first that does not fit in the table of 900. Blocks may not move when the
  // table grows, as the pointer taken before must still be the address of block 1.
  for (MemoryHandle h = 901; h <= 2000; ++h)
    ASSERT_EQ(m.Allocate(8, 1), h);
  EXPECT_GE(m.Capacity(), 2000u);
  length = 8;
  EXPECT_EQ(m.Access(1, 0, &length, nullptr), first);
  EXPECT_EQ(first[7], 0x5A);
  m.EndAccess(1, 0);

  // Freed handles are reused lowest first, also below a handle freed earlier.
  m.Free(1500);
  m.Free(17);
  EXPECT_EQ(m.Size(17), 0u);
  EXPECT_EQ(m.Allocate(8, 1), 17u);
  EXPECT_EQ(m.Allocate(8, 1), 1500u);
  EXPECT_EQ(m.Allocate(8, 1), 2001u);
  EXPECT_TRUE(m.CheckConsistency());
  EXPECT_EQ(m.BytesInUse(), 2001u * 8);
}

TYPED_TEST(MemoryManagerTest, ATableThatCannotGrowRefusesAndStaysAsItWas) {
  TypeParam m(2, 100);
  ASSERT_EQ(m.Allocate(10, 1), 1u);
  ASSERT_EQ(m.Allocate(10, 1), 2u);
  {
    // The fault is limited to this scope, so the same table can grow normally for handle 3 further
    // down.
    AllocationFaultScope faults(1);  // the larger table
    EXPECT_EQ(m.Allocate(10, 1), 0u);
  }
  EXPECT_EQ(m.Capacity(), 2u);
  EXPECT_EQ(m.BytesInUse(), 20u);
  EXPECT_EQ(m.BytesFree(), 80u);
  EXPECT_TRUE(m.CheckConsistency());
  // Over the budget the table is not grown at all.
  EXPECT_EQ(m.Allocate(81, 1), 0u);
  EXPECT_EQ(m.Capacity(), 2u);
  EXPECT_EQ(m.Allocate(80, 1), 3u);
  EXPECT_EQ(m.BytesFree(), 0u);
  EXPECT_TRUE(m.CheckConsistency());
}

TYPED_TEST(MemoryManagerTest, AccessLowersLengthAndBeforeAndRefusesOffsetsPastTheEnd) {
  TypeParam m(4);
  const MemoryHandle h = m.Allocate(600, 1);
  ASSERT_NE(h, 0u);
  std::uint8_t* base = nullptr;
  {
    std::size_t length = 600, before = 0;
    base = m.Access(h, 0, &length, &before);
    ASSERT_NE(base, nullptr);
    m.EndAccess(h, 0);
  }
  // From offset 100 of 600 bytes, 500 lie ahead and 100 behind, so 1000 and 150 are lowered to
  // those.
  std::size_t length = 1000, before = 150;
  EXPECT_EQ(m.Access(h, 100, &length, &before), base + 100);
  EXPECT_EQ(length, 500u);
  EXPECT_EQ(before, 100u);
  m.EndAccess(h, 100);

  // A request for "everything" must not wrap past the end.
  length = std::numeric_limits<std::size_t>::max();
  EXPECT_EQ(m.Access(h, 599, &length, nullptr), base + 599);
  EXPECT_EQ(length, 1u);
  m.EndAccess(h, 599);

  // Offset 600 is just past the last byte. Refused accesses open nothing, so no EndAccess follows.
  length = 1;
  EXPECT_EQ(m.Access(h, 600, &length, nullptr), nullptr);
  EXPECT_EQ(m.Access(h, std::numeric_limits<std::size_t>::max(), &length, nullptr), nullptr);
  // Never raised.
  length = 10;
  before = 0;
  m.Access(h, 300, &length, &before);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(before, 0u);
  m.EndAccess(h, 300);
}

TYPED_TEST(MemoryManagerTest, BadHandlesAndOversizedBlocksGiveNothing) {
  TypeParam m(4);
  std::size_t length = 1;
  // Three kinds of bad handle: 0 is the failure value, 5 lies past the table of 4, and 3 is inside
  // it but was not allocated. Free and EndAccess must leave the counts alone for all of them.
  for (MemoryHandle bad : {0u, 5u, 3u}) {
    EXPECT_EQ(m.Size(bad), 0u);
    EXPECT_EQ(m.Access(bad, 0, &length, nullptr), nullptr);
    m.Free(bad);
    m.EndAccess(bad, 0);
  }
  EXPECT_EQ(m.Allocate(kMaxBlockBytes + 1, 1), 0u);
  EXPECT_EQ(m.Allocate(std::numeric_limits<std::uint64_t>::max(), 1), 0u);
  EXPECT_EQ(m.BytesInUse(), 0u);
  EXPECT_TRUE(m.CheckConsistency());
}

TYPED_TEST(MemoryManagerTest, ByteBudgetCountsEveryBlock) {
  TypeParam m(10, 1000);
  const MemoryHandle a = m.Allocate(600, 1);
  ASSERT_NE(a, 0u);
  // 600 + 401 is one byte over the budget of 1000, while the 400 below fill it exactly.
  EXPECT_EQ(m.Allocate(401, 1), 0u);
  const MemoryHandle b = m.Allocate(400, 1);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(m.BytesInUse(), 1000u);
  EXPECT_EQ(m.Allocate(1, 1), 0u);
  m.Free(a);
  EXPECT_EQ(m.Allocate(600, 1), a);
  // With 1000 bytes in use, the sum would wrap around to 899 and seem to fit the budget.
  EXPECT_EQ(m.Allocate(std::numeric_limits<std::uint64_t>::max() - 100, 1), 0u);
  EXPECT_TRUE(m.CheckConsistency());
}

TYPED_TEST(MemoryManagerTest, FailedAllocationsLeaveTheTableAsItWas) {
  for (int failAt = 1; failAt <= 3; ++failAt) {
    // Declared outside the fault scope, so that the manager outlives it and is checked with
    // allocation working again.
    std::unique_ptr<TypeParam> m;
    {
      AllocationFaultScope faults(failAt);
      m = std::make_unique<TypeParam>(4, 100);
      if (!m->IsValid()) continue;
      m->Allocate(10, 1);
      m->Allocate(20, 1);
    }
    EXPECT_TRUE(m->CheckConsistency()) << "failing attempt " << failAt;
    // Either allocation may be the one that failed, so 30 bytes is an upper limit and not an exact
    // count.
    EXPECT_LE(m->BytesInUse(), 30u);
  }
  AllocationFaultScope faults(1);
  TypeParam broken(4);
  EXPECT_FALSE(broken.IsValid());
  EXPECT_EQ(broken.Allocate(10, 1), 0u);
}

TEST(StartMemoryManagerTest, FallsBackToTheConventionalManagerAndThenToNone) {
  {
    const auto m = StartMemoryManager(900, 1000);
    ASSERT_NE(m, nullptr);
    EXPECT_NE(dynamic_cast<FlatMemoryManager*>(m.get()), nullptr);
    EXPECT_EQ(m->ByteBudget(), 1000u);
  }
  {
    AllocationFaultScope faults(1);  // the flat manager itself
    const auto m = StartMemoryManager(900);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(dynamic_cast<FlatMemoryManager*>(m.get()), nullptr);
    EXPECT_EQ(m->Capacity(), 900u);
  }
  // Here the failures go on after the first attempt, so the fallback fails as well and the result
  // is null.
  AllocationFaultScope faults(1, true);
  EXPECT_EQ(StartMemoryManager(900), nullptr);
}

TEST(ConventionalMemoryManagerTest, BlocksInPiecesAreReachedPieceByPiece) {
  ChunkedMemoryManager m(4, 3);  // three units per piece
  // Units of 10 bytes, three to a piece, give pieces that start at 0, 30, 60 and 90, the last with
  // 10 bytes. Offset 35 is 5 bytes into the second, which leaves 25.
  const MemoryHandle h = m.Allocate(100, 10);
  ASSERT_NE(h, 0u);
  EXPECT_TRUE(m.CheckConsistency());
  std::size_t length = 100, before = 100;
  std::uint8_t* p = m.Access(h, 35, &length, &before);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(length, 25u);  // the piece holding bytes 30 to 59
  EXPECT_EQ(before, 5u);
  m.EndAccess(h, 35);
  length = 100;
  ASSERT_NE(m.Access(h, 90, &length, nullptr), nullptr);
  EXPECT_EQ(length, 10u);  // the last piece is shorter
  m.EndAccess(h, 90);
  m.Free(h);
  EXPECT_EQ(m.freedBlocks, 4);
}

TEST(ConventionalMemoryManagerTest, AUnitBeyondThePieceLimitFailsInsteadOfLooping) {
  ListMemoryManager m(4);
  // A piece holds whole units, so a unit larger than a piece may be cannot be split any further,
  // and the request has to end with 0.
  EXPECT_EQ(m.Allocate(kMaxBlockBytes, 0x80000000u), 0u);
  EXPECT_EQ(m.BytesInUse(), 0u);
  EXPECT_TRUE(m.CheckConsistency());
}

TEST(ConventionalMemoryManagerTest, DeletingAManagerReleasesEveryBlock) {
  int freed = 0;
  {
    ChunkedMemoryManager m(8, 1, 100);
    // The count goes to a variable outside the scope, because the manager is gone when it is read.
    // With one unit per piece, the blocks take three pieces and one, four in all.
    m.freeCounter = &freed;
    ASSERT_NE(m.Allocate(30, 10), 0u);  // three pieces
    ASSERT_NE(m.Allocate(5, 5), 0u);
  }
  EXPECT_EQ(freed, 4);
}

TEST(ConventionalMemoryManagerTest, SizeZeroInsideTheChunkHookSaysSo) {
  // The derived class calls the chunk hook directly, so that size 0 reaches it whatever Allocate
  // does with such a request.
  struct Exposed : ListMemoryManager {
    Exposed() : ListMemoryManager(4) {}
    bool Chunks(std::size_t size) { return AllocateChunks(1, size, 1); }
  } m;
  ::testing::internal::CaptureStdout();
  EXPECT_FALSE(m.Chunks(0));
  EXPECT_EQ(::testing::internal::GetCapturedStdout(),
            "[ERROR: Trying to Allocate Memory Of Size 0]\r\n");
}

}  // namespace
}  // namespace gyrovue::imaging
