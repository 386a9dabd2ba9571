/*
 * Drives the vertex table and the table of vertex and normal pairs built on it. Entries are
 * numbered from 1, with 0 as the answer for failure; equal values added as shared take one slot
 * with a use count, while exclusive ones get their own. Each reference to a pair also holds one on
 * its vertex and one on its normal, so the pair tests check the counts of those tables too.
 * AllocationFaultScope makes a chosen allocation fail to reach the error paths.
 */
#include "foundation/vertex_tables.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>

#include "../support/geometry_shorthands.h"
#include "foundation/allocation.h"
#include "foundation/transform3d.h"

namespace gyrovue {
namespace {

using test_support::P;

Vector3D N(float x, float y, float z) {
  return Vector3D{x, y, z};
}

TEST(VertexTable, EveryFailedAllocationLeavesAnInvalidTable) {
  // The rounds fail the allocations of one table in turn; the invalid table must still answer
  // calls with 0.
  for (int failAt = 1; failAt <= 3; ++failAt) {
    AllocationFaultScope faults(failAt);
    auto v = std::make_unique<VertexTable>(8);
    EXPECT_FALSE(v->IsValid());
    EXPECT_EQ(v->AddVertex(P(1, 2, 3), false), 0u);
    Vertex3D c;
    EXPECT_EQ(v->Centroid(c), 0u);
  }
  // Storage, use map and index of the vertex table, of the normal table, then of the pair table.
  for (int failAt = 1; failAt <= 9; ++failAt) {
    AllocationFaultScope faults(failAt);
    auto vertices = std::make_unique<VertexTable>(4);
    auto normals = std::make_unique<VertexTable>(4);
    auto pairs = std::make_unique<VertexNormalTable>(4, *vertices, *normals);
    const int valid = vertices->IsValid() + normals->IsValid() + pairs->IsValid();
    // One failed allocation spoils just the table it belongs to, so two stay valid. The pair table
    // can be valid over a broken part table, and AddPair must answer 0 even then.
    EXPECT_EQ(valid, 2) << failAt;
    EXPECT_EQ(pairs->AddPair(P(1, 1, 1), N(0, 0, 1), false), 0u);
  }
  AllocationFaultScope faults(1);
  EXPECT_FALSE(VertexTable(1000).IsValid());
  EXPECT_FALSE(VertexTable(std::uint64_t{1} << 25).IsValid());
}

TEST(VertexTable, CentroidFollowsTheVertexOperations) {
  VertexTable t(4);
  Vertex3D c;
  EXPECT_EQ(t.Centroid(c), 0u);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(t.AddVertex(P(0, 0, 0), false), 1u);
  const std::uint32_t second = t.AddVertex(P(2, 4, 6), false);
  EXPECT_EQ(t.Centroid(c), 2u);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 2);
  EXPECT_EQ(c.z, 3);
  // A shared reference changes nothing, a freed vertex does.
  EXPECT_EQ(t.AddVertex(P(2, 4, 6), false), second);
  // Centroid counts a slot once whatever its use count: with two references to (2, 4, 6), x stays
  // (0 + 2) / 2 = 1, not 4 / 3.
  EXPECT_EQ(t.ReleaseVertex(second), SlotRelease::kStillReferenced);
  EXPECT_EQ(t.Centroid(c), 2u);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(t.ReleaseVertex(second), SlotRelease::kFreed);
  EXPECT_EQ(t.Centroid(c), 1u);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 0);

  EXPECT_TRUE(t.PutVertex(1, P(8, 8, 8)));
  t.Centroid(c);
  EXPECT_EQ(c.x, 8);
  Vertex3D got;
  EXPECT_TRUE(t.GetVertex(1, got));
  EXPECT_EQ(got.y, 8);
  EXPECT_FALSE(t.GetVertex(2, got));

  t.Clear();
  EXPECT_EQ(t.Centroid(c), 0u);
  EXPECT_EQ(c.x, 0);
}

TEST(VertexTable, TransformMovesUsedSlotsAndCopiesLeaveTheStoreAlone) {
  VertexTable t(3);
  t.AddVertex(P(1, 0, 0), true);
  t.AddVertex(P(2, 0, 0), true);
  t.AddVertex(P(3, 0, 0), true);
  t.ReleaseVertex(2);
  Transform3D move;
  move.Translate(N(10, 0, 0));

  EXPECT_TRUE(t.MakeTransformedCopy(&move));
  std::uint32_t n = 0;
  const std::uint8_t* use = nullptr;
  Vertex3D copy[3];
  EXPECT_EQ(t.CopyVertices(n, use, copy), copy);
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(copy[0].x, 11);
  EXPECT_EQ(copy[2].x, 13);
  Vertex3D stored;
  t.GetVertex(1, stored);
  EXPECT_EQ(stored.x, 1);

  // A null transform drops the copy, after which CopyVertices hands out the stored vertices again.
  EXPECT_FALSE(t.MakeTransformedCopy(nullptr));
  t.CopyVertices(n, use, copy);
  EXPECT_EQ(copy[0].x, 1);
  {
    AllocationFaultScope faults(1);
    EXPECT_FALSE(t.MakeTransformedCopy(&move));
  }

  // The free slot's bytes hold its free-list link: the mask keeps the transform off it.
  const auto* freeSlot = static_cast<const std::uint8_t*>(t.Elements()) + sizeof(Vertex3D);
  // Compared as bytes, since a link read as a float could be NaN and never equal itself.
  std::array<std::uint8_t, sizeof(Vertex3D)> freeBefore{}, freeAfter{};
  std::memcpy(freeBefore.data(), freeSlot, freeBefore.size());
  t.Transform(move);
  std::memcpy(freeAfter.data(), freeSlot, freeAfter.size());
  EXPECT_EQ(freeAfter, freeBefore);
  Vertex3D c;
  EXPECT_EQ(t.Centroid(c), 2u);
  // The two used slots give (11 + 13) / 2 = 12. The add that follows must get slot 2 back, which
  // needs the link intact.
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(t.AddVertex(P(0, 0, 0), true), 2u);
}

// pairs refers to the two tables, so they are declared first: built before it and destroyed after
// it.
struct PairFixture {
  VertexTable vertices{4};
  VertexTable normals{4};
  VertexNormalTable pairs{4, vertices, normals};
};

TEST(VertexNormalTable, PairsShareEachPartAndReleaseEachPart) {
  PairFixture f;
  const std::uint32_t a = f.pairs.AddPair(P(1, 2, 3), N(0, 0, 1), false);
  EXPECT_EQ(f.pairs.AddPair(P(1, 2, 3), N(0, 0, 1), false), a);
  const std::uint32_t b = f.pairs.AddPair(P(1, 2, 3), N(0, 1, 0), false);
  EXPECT_NE(b, a);
  EXPECT_EQ(f.vertices.Count(), 1u);
  // Three calls to AddPair gave three references to the one vertex, the repeated pair included.
  EXPECT_EQ(f.vertices.UseMap()[0], 3);
  EXPECT_EQ(f.normals.Count(), 2u);
  EXPECT_EQ(f.pairs.UseMap()[a - 1], 2);

  Vertex3D p;
  Vector3D n;
  EXPECT_TRUE(f.pairs.GetPair(b, p, n));
  EXPECT_EQ(p.z, 3);
  EXPECT_EQ(n.y, 1);
  EXPECT_FALSE(f.pairs.GetPair(4, p, n));

  EXPECT_EQ(f.pairs.ReleasePair(a), SlotRelease::kStillReferenced);
  EXPECT_EQ(f.pairs.ReleasePair(a), SlotRelease::kFreed);
  // Releasing an unused pair must leave the parts alone: the vertex's use count went 3, 2, 1 and
  // stays at 1.
  EXPECT_EQ(f.pairs.ReleasePair(a), SlotRelease::kNotUsed);
  EXPECT_EQ(f.vertices.UseMap()[0], 1);
  EXPECT_EQ(f.normals.Count(), 1u);
  EXPECT_EQ(f.pairs.ReleasePair(b), SlotRelease::kFreed);
  EXPECT_EQ(f.vertices.Count(), 0u);
  EXPECT_EQ(f.normals.Count(), 0u);

  // Exclusive pairs take exclusive parts.
  const std::uint32_t x = f.pairs.AddPair(P(5, 5, 5), N(1, 0, 0), true);
  EXPECT_NE(f.pairs.AddPair(P(5, 5, 5), N(1, 0, 0), true), x);
  EXPECT_EQ(f.vertices.Count(), 2u);
  EXPECT_EQ(f.normals.Count(), 2u);
}

TEST(VertexNormalTable, AFullTableUndoesThePartsAlreadyAdded) {
  struct Case {
    std::uint64_t vertexCap, normalCap, pairCap;
  };
  // One table per case holds a single entry, so the second pair fails at the vertex, the normal or
  // the pair itself. In the last case both parts are already in and must be given back.
  const Case cases[] = {{1, 4, 4}, {4, 1, 4}, {4, 4, 1}};
  for (const Case& c : cases) {
    VertexTable vertices(c.vertexCap), normals(c.normalCap);
    VertexNormalTable pairs(c.pairCap, vertices, normals);
    ASSERT_NE(pairs.AddPair(P(0, 0, 0), N(0, 0, 1), true), 0u);
    const std::uint32_t before[3] = {vertices.Count(), normals.Count(), pairs.Count()};
    EXPECT_EQ(pairs.AddPair(P(1, 0, 0), N(1, 0, 0), true), 0u);
    EXPECT_EQ(vertices.Count(), before[0]);
    EXPECT_EQ(normals.Count(), before[1]);
    EXPECT_EQ(pairs.Count(), before[2]);
  }
}

TEST(VertexNormalTable, IndexConversionStopsAtTheEndOfTheRow) {
  PairFixture f;
  f.pairs.AddPair(P(0, 0, 0), N(0, 0, 1), true);   // pair 1: vertex 1, normal 1
  f.pairs.AddPair(P(1, 0, 0), N(0, 1, 0), true);   // pair 2: vertex 2, normal 2
  f.pairs.AddPair(P(2, 0, 0), N(0, 0, 1), false);  // pair 3: vertex 3, normal 3 (1 is exclusive)
  // Pair indices are replaced in place by vertex indices plus the base 10: 3 becomes 13 and 1
  // becomes 11. The 0 ends the row, so the 2 behind it stays a pair index.
  std::uint32_t row[4] = {3, 1, 0, 2};
  EXPECT_EQ(f.pairs.VertexIndices(row, 4, 10), 2);
  EXPECT_EQ(row[0], 13u);
  EXPECT_EQ(row[1], 11u);
  EXPECT_EQ(row[2], 0u);
  EXPECT_EQ(row[3], 2u);

  // 9 exceeds the capacity of 4 and ends the row as a zero would; the answer counts the one entry
  // converted.
  std::uint32_t above[3] = {2, 9, 1};
  EXPECT_EQ(f.pairs.NormalIndices(above, 3), 1);
  EXPECT_EQ(above[0], 2u);
  EXPECT_EQ(above[1], 9u);
  EXPECT_EQ(above[2], 1u);
}

TEST(VertexNormalTable, TransformMovesPointsAndTurnsNormalsKeepingTheSelection) {
  PairFixture f;
  const std::uint32_t k = f.pairs.AddPair(P(1, 0, 0), N(1, 0, 0), false);
  Transform3D t;
  t.Scale(2, 2, 2, nullptr);
  t.Rotate(N(0, 0, 1), 90, nullptr);
  t.Translate(N(0, 0, 5));
  // Transform needs the point and normal matrices, then has to restore this choice. The point goes
  // (2, 0, 0), (0, 2, 0), (0, 2, 5); the normal just turns to (0, 1, 0), where the vector matrix
  // would double it.
  t.SelectMatrix(Transform3D::Matrix::kVectors);
  f.pairs.Transform(t);
  EXPECT_EQ(t.SelectedMatrix(), Transform3D::Matrix::kVectors);
  Vertex3D p;
  Vector3D n;
  ASSERT_TRUE(f.pairs.GetPair(k, p, n));
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
  EXPECT_NEAR(p.z, 5, 1e-6);
  EXPECT_NEAR(n.x, 0, 1e-6);
  EXPECT_NEAR(n.y, 1, 1e-6);
  EXPECT_NEAR(n.z, 0, 1e-6);
}

}  // namespace
}  // namespace gyrovue
