#include "foundation/vertex_tables.h"

#include <gtest/gtest.h>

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
  for (int failAt = 1; failAt <= 2; ++failAt) {
    AllocationFaultScope faults(failAt);
    std::unique_ptr<VertexTable> v(new VertexTable(8));
    EXPECT_EQ(v->IsValid(), 0);
    EXPECT_EQ(v->AddVertex(P(1, 2, 3), 0), 0u);
    Vertex3D c;
    EXPECT_EQ(v->Centroid(c), 0u);
  }
  // The pair table: vertex storage, vertex use map, normal ..., pair storage, pair use map.
  for (int failAt = 1; failAt <= 6; ++failAt) {
    AllocationFaultScope faults(failAt);
    auto vertices = std::make_unique<VertexTable>(4);
    auto normals = std::make_unique<VertexTable>(4);
    auto pairs = std::make_unique<VertexNormalTable>(4, *vertices, *normals);
    const int valid = vertices->IsValid() + normals->IsValid() + pairs->IsValid();
    EXPECT_EQ(valid, 2) << failAt;
    EXPECT_EQ(pairs->AddPair(P(1, 1, 1), N(0, 0, 1), 0), 0u);
  }
  AllocationFaultScope faults(1);
  EXPECT_EQ(VertexTable(1000).IsValid(), 0);
  EXPECT_EQ(VertexTable(std::uint64_t{1} << 25).IsValid(), 0);
}

TEST(VertexTable, CentroidFollowsTheVertexOperations) {
  VertexTable t(4);
  Vertex3D c;
  EXPECT_EQ(t.Centroid(c), 0u);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(t.AddVertex(P(0, 0, 0), 0), 1u);
  const std::uint32_t second = t.AddVertex(P(2, 4, 6), 0);
  EXPECT_EQ(t.Centroid(c), 2u);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(c.y, 2);
  EXPECT_EQ(c.z, 3);
  // A shared reference changes nothing, a freed vertex does.
  EXPECT_EQ(t.AddVertex(P(2, 4, 6), 0), second);
  EXPECT_EQ(t.ReleaseVertex(second), 1);
  EXPECT_EQ(t.Centroid(c), 2u);
  EXPECT_EQ(c.x, 1);
  EXPECT_EQ(t.ReleaseVertex(second), 2);
  EXPECT_EQ(t.Centroid(c), 1u);
  EXPECT_EQ(c.x, 0);
  EXPECT_EQ(c.y, 0);
  EXPECT_EQ(c.z, 0);

  EXPECT_EQ(t.PutVertex(1, P(8, 8, 8)), 1);
  t.Centroid(c);
  EXPECT_EQ(c.x, 8);
  Vertex3D got;
  EXPECT_EQ(t.GetVertex(1, got), 1);
  EXPECT_EQ(got.y, 8);
  EXPECT_EQ(t.GetVertex(2, got), 0);

  t.Clear();
  EXPECT_EQ(t.Centroid(c), 0u);
  EXPECT_EQ(c.x, 0);
}

TEST(VertexTable, TransformMovesUsedSlotsAndCopiesLeaveTheStoreAlone) {
  VertexTable t(3);
  t.AddVertex(P(1, 0, 0), 1);
  t.AddVertex(P(2, 0, 0), 1);
  t.AddVertex(P(3, 0, 0), 1);
  t.ReleaseVertex(2);
  Transform3D move;
  move.Translate(N(10, 0, 0));

  EXPECT_EQ(t.MakeTransformedCopy(&move), 1);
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

  EXPECT_EQ(t.MakeTransformedCopy(nullptr), 0);
  t.CopyVertices(n, use, copy);
  EXPECT_EQ(copy[0].x, 1);
  {
    AllocationFaultScope faults(1);
    EXPECT_EQ(t.MakeTransformedCopy(&move), 0);
  }

  // The free slot's bytes hold its free-list link: the mask keeps the transform off it.
  auto* raw = static_cast<Vertex3D*>(t.Elements());
  const Vertex3D freeBefore = raw[1];
  t.Transform(move);
  EXPECT_EQ(std::memcmp(&raw[1], &freeBefore, sizeof freeBefore), 0);
  Vertex3D c;
  EXPECT_EQ(t.Centroid(c), 2u);
  EXPECT_EQ(c.x, 12);
  EXPECT_EQ(t.AddVertex(P(0, 0, 0), 1), 2u);
}

struct PairFixture {
  VertexTable vertices{4};
  VertexTable normals{4};
  VertexNormalTable pairs{4, vertices, normals};
};

TEST(VertexNormalTable, PairsShareEachPartAndReleaseEachPart) {
  PairFixture f;
  const std::uint32_t a = f.pairs.AddPair(P(1, 2, 3), N(0, 0, 1), 0);
  EXPECT_EQ(f.pairs.AddPair(P(1, 2, 3), N(0, 0, 1), 0), a);
  const std::uint32_t b = f.pairs.AddPair(P(1, 2, 3), N(0, 1, 0), 0);
  EXPECT_NE(b, a);
  EXPECT_EQ(f.vertices.Count(), 1u);
  EXPECT_EQ(f.vertices.UseMap()[0], 3);
  EXPECT_EQ(f.normals.Count(), 2u);
  EXPECT_EQ(f.pairs.UseMap()[a - 1], 2);

  Vertex3D p;
  Vector3D n;
  EXPECT_EQ(f.pairs.GetPair(b, p, n), 1);
  EXPECT_EQ(p.z, 3);
  EXPECT_EQ(n.y, 1);
  EXPECT_EQ(f.pairs.GetPair(4, p, n), 0);

  EXPECT_EQ(f.pairs.ReleasePair(a), 1);
  EXPECT_EQ(f.pairs.ReleasePair(a), 2);
  EXPECT_EQ(f.pairs.ReleasePair(a), 0);
  EXPECT_EQ(f.vertices.UseMap()[0], 1);
  EXPECT_EQ(f.normals.Count(), 1u);
  EXPECT_EQ(f.pairs.ReleasePair(b), 2);
  EXPECT_EQ(f.vertices.Count(), 0u);
  EXPECT_EQ(f.normals.Count(), 0u);

  // Exclusive pairs take exclusive parts.
  const std::uint32_t x = f.pairs.AddPair(P(5, 5, 5), N(1, 0, 0), 1);
  EXPECT_NE(f.pairs.AddPair(P(5, 5, 5), N(1, 0, 0), 1), x);
  EXPECT_EQ(f.vertices.Count(), 2u);
  EXPECT_EQ(f.normals.Count(), 2u);
}

TEST(VertexNormalTable, AFullTableUndoesThePartsAlreadyAdded) {
  struct Case {
    std::uint64_t vertexCap, normalCap, pairCap;
  };
  const Case cases[] = {{1, 4, 4}, {4, 1, 4}, {4, 4, 1}};
  for (const Case& c : cases) {
    VertexTable vertices(c.vertexCap), normals(c.normalCap);
    VertexNormalTable pairs(c.pairCap, vertices, normals);
    ASSERT_NE(pairs.AddPair(P(0, 0, 0), N(0, 0, 1), 1), 0u);
    const std::uint32_t before[3] = {vertices.Count(), normals.Count(), pairs.Count()};
    EXPECT_EQ(pairs.AddPair(P(1, 0, 0), N(1, 0, 0), 1), 0u);
    EXPECT_EQ(vertices.Count(), before[0]);
    EXPECT_EQ(normals.Count(), before[1]);
    EXPECT_EQ(pairs.Count(), before[2]);
  }
}

TEST(VertexNormalTable, IndexConversionStopsAtTheEndOfTheRow) {
  PairFixture f;
  f.pairs.AddPair(P(0, 0, 0), N(0, 0, 1), 1);  // pair 1: vertex 1, normal 1
  f.pairs.AddPair(P(1, 0, 0), N(0, 1, 0), 1);  // pair 2: vertex 2, normal 2
  f.pairs.AddPair(P(2, 0, 0), N(0, 0, 1), 0);  // pair 3: vertex 3, normal 3 (1 is exclusive)
  std::uint32_t row[4] = {3, 1, 0, 2};
  EXPECT_EQ(f.pairs.VertexIndices(row, 4, 10), 2);
  EXPECT_EQ(row[0], 13u);
  EXPECT_EQ(row[1], 11u);
  EXPECT_EQ(row[2], 0u);
  EXPECT_EQ(row[3], 2u);

  std::uint32_t above[3] = {2, 9, 1};
  EXPECT_EQ(f.pairs.NormalIndices(above, 3), 1);
  EXPECT_EQ(above[0], 2u);
  EXPECT_EQ(above[1], 9u);
  EXPECT_EQ(above[2], 1u);
}

TEST(VertexNormalTable, TransformMovesPointsAndTurnsNormalsKeepingTheSelection) {
  PairFixture f;
  const std::uint32_t k = f.pairs.AddPair(P(1, 0, 0), N(1, 0, 0), 0);
  Transform3D t;
  t.Scale(2, 2, 2, nullptr);
  t.Rotate(N(0, 0, 1), 90, nullptr);
  t.Translate(N(0, 0, 5));
  t.SelectMatrix(1);
  f.pairs.Transform(t);
  EXPECT_EQ(t.SelectedMatrix(), 1);
  Vertex3D p;
  Vector3D n;
  ASSERT_EQ(f.pairs.GetPair(k, p, n), 1);
  EXPECT_NEAR(p.x, 0, 1e-6);
  EXPECT_NEAR(p.y, 2, 1e-6);
  EXPECT_NEAR(p.z, 5, 1e-6);
  EXPECT_NEAR(n.x, 0, 1e-6);
  EXPECT_NEAR(n.y, 1, 1e-6);
  EXPECT_NEAR(n.z, 0, 1e-6);
}

}  // namespace
}  // namespace gyrovue
