/*
 * Exercises Strokes3D, a set of strokes with a fixed capacity whose end points and directions live
 * in two vertex tables handed to it. StrokeSet bundles a set with its tables, so the tests can
 * watch slot and use counts change as strokes are added or refused. Other tests cover names,
 * relations between strokes, failing allocations, drawing through a projector and moving the
 * stored points. Stroke indices run from 1, and 0 is the answer for failure or absence. Drawing
 * happens between BeginFrame and EndFrame, and the projector's counts are read before the frame
 * ends.
 */
#include "geometry/strokes3d.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <random>
#include <vector>

#include "../support/geometry_shorthands.h"
#include "foundation/allocation.h"
#include "foundation/transform3d.h"
#include "foundation/vertex_tables.h"
#include "render/projector.h"

namespace gyrovue {

using geometry::Stroke;
using geometry::StrokeLink;
using geometry::Strokes3D;

using render::Projector;

namespace {

using test_support::P;

Vector3D D(float x, float y, float z) {
  return Vector3D{x, y, z};
}

// Flattens a chain in its own order, so a comparison checks the order of the links as well as
// their contents. A null link gives an empty vector.
std::vector<std::uint32_t> Links(const StrokeLink* link) {
  std::vector<std::uint32_t> out;
  for (; link != nullptr; link = link->next.get())
    out.push_back(link->stroke);
  return out;
}

// The set is constructed from the two tables, so they must stay declared before it: members are
// built in declaration order and destroyed in reverse.
struct StrokeSet {
  explicit StrokeSet(std::uint32_t capacity, std::uint64_t vertexSlots = 64,
                     std::uint64_t normalSlots = 64)
      : vertices(vertexSlots),
        normals(normalSlots),
        strokes(capacity, vertices, normals, nullptr, 2, 1) {}

  // Adds an upright stroke from (x, 0, 0) to (x, 1, 0). Strokes at different x share no end point,
  // so n of them take 2n vertex slots and n normal slots.
  std::uint32_t Add(float x) { return strokes.AddStroke(P(x, 0, 0), P(x, 1, 0), D(0, 0, 1), 0); }

  VertexTable vertices;
  VertexTable normals;
  Strokes3D strokes;
};

Projector MakeProjector() {
  return Projector(D(1, 0, 0), D(0, 0, 1), D(0, 1, 0), P(0, 0, 0), 1.0f, 240, 180, 240, 180);
}

TEST(Strokes3D, IdentityAndTotalsOfAnEmptySet) {
  StrokeSet set(5);
  ASSERT_EQ(set.strokes.IsValid(), 1);
  EXPECT_STREQ(set.strokes.ClassName(), "Strokes3D");
  EXPECT_EQ(set.strokes.IsA("Strokes3D"), 1);
  EXPECT_EQ(set.strokes.IsA("Object3D"), 1);
  EXPECT_EQ(set.strokes.IsA("TexturePolygons3D"), 0);
  EXPECT_EQ(set.strokes.IsA("strokes3d"), 0);
  // No strokes and no vertices yet, but the last two numbers, 4 vertices and 12 colour bytes per
  // item, hold for an empty set too. They are what the draw test passes to BeginFrame.
  EXPECT_EQ(set.strokes.GetTotals(), (ItemTotals{0, 0, 4, 12}));
  // Index 0 names no stroke at any time; index 1 names none until the first add.
  EXPECT_EQ(set.strokes.StrokeAt(0), nullptr);
  EXPECT_EQ(set.strokes.StrokeAt(1), nullptr);
}

TEST(Strokes3D, AddsStrokesSharingEndPointsButNeverDirections) {
  StrokeSet set(4);
  const std::uint32_t first = set.strokes.AddStroke(P(0, 0, 0), P(1, 0, 0), D(0, 0, 1), 0);
  const std::uint32_t second = set.strokes.AddStroke(P(1, 0, 0), P(2, 0, 0), D(0, 0, 1), 0);
  ASSERT_EQ(first, 1u);
  ASSERT_EQ(second, 2u);
  const Stroke* a = set.strokes.StrokeAt(first);
  const Stroke* b = set.strokes.StrokeAt(second);
  EXPECT_EQ(a->end, b->start);
  EXPECT_EQ(set.vertices.Count(), 3u);
  // Slots are numbered from 1 while the use map is indexed from 0, hence the - 1. The count of 2
  // is one reference from each stroke that meets at (1, 0, 0).
  EXPECT_EQ(set.vertices.UseMap()[a->end - 1], 2);
  // Equal directions still get a slot each.
  EXPECT_NE(a->direction, b->direction);
  EXPECT_EQ(set.normals.Count(), 2u);
  Vertex3D direction;
  ASSERT_EQ(set.normals.GetVertex(b->direction, direction), 1);
  EXPECT_EQ(direction.z, 1);

  // Exclusive points are never shared.
  const std::uint32_t third = set.strokes.AddStroke(P(2, 0, 0), P(3, 0, 0), D(1, 0, 0), 1);
  // The last argument of 1 asks for exclusive points: (2, 0, 0) is already stored as the end of b,
  // yet the new stroke gets another slot for it.
  EXPECT_NE(set.strokes.StrokeAt(third)->start, b->end);

  const ItemTotals totals = set.strokes.GetTotals();
  EXPECT_EQ(totals.items, 3);
  // Four drawn vertices for each of 3 strokes, whatever the table holds; sharing leaves only 5
  // points stored here.
  EXPECT_EQ(totals.vertices, 12);
}

TEST(Strokes3D, AFullSetOrTableAddsNothingAndLeavesTheTablesAsTheyWere) {
  {
    StrokeSet set(2);
    EXPECT_EQ(set.Add(0), 1u);
    EXPECT_EQ(set.Add(1), 2u);
    // The set holds two strokes while the tables still have room, so the refusal comes from the
    // set's own capacity. The vertex count stays at 2 x 2 = 4.
    EXPECT_EQ(set.Add(2), 0u);
    EXPECT_EQ(set.strokes.Count(), 2u);
    EXPECT_EQ(set.vertices.Count(), 4u);
  }
  // Room for the end points but not for the direction: both points are given back.
  {
    StrokeSet set(8, 64, 1);
    EXPECT_EQ(set.Add(0), 1u);
    EXPECT_EQ(set.Add(5), 0u);
    EXPECT_EQ(set.vertices.Count(), 2u);
    EXPECT_EQ(set.normals.Count(), 1u);
    EXPECT_EQ(set.strokes.Count(), 1u);
  }
  // Room for the start point only; a shared start point keeps its first reference.
  {
    // Three vertex slots: the first stroke takes two, the second shares (0, 0, 0) and takes the
    // last. The third can share the start but finds no slot for its end, so the reference it took
    // on the start must go back, leaving the use count at 2.
    StrokeSet set(8, 3);
    EXPECT_EQ(set.Add(0), 1u);
    EXPECT_EQ(set.strokes.AddStroke(P(0, 0, 0), P(9, 9, 9), D(0, 0, 1), 0), 2u);
    EXPECT_EQ(set.strokes.AddStroke(P(0, 0, 0), P(7, 7, 7), D(0, 0, 1), 0), 0u);
    EXPECT_EQ(set.vertices.Count(), 3u);
    EXPECT_EQ(set.vertices.UseMap()[0], 2);
    EXPECT_EQ(set.normals.Count(), 2u);
  }
}

TEST(Strokes3D, NamesAreFoundExactlyAndByLowestIndex) {
  StrokeSet set(4);
  EXPECT_EQ(set.strokes.NameStroke(0, "early"), 0);
  set.Add(0);
  set.Add(1);
  set.Add(2);
  // Index 4 is within the capacity but only three strokes exist, so the limit for naming is the
  // number of strokes added.
  EXPECT_EQ(set.strokes.NameStroke(4, "beyond"), 0);
  EXPECT_EQ(set.strokes.NameStroke(2, "Door"), 1);
  EXPECT_EQ(set.strokes.NameStroke(3, "Door"), 1);
  EXPECT_EQ(set.strokes.FindStroke("Door"), 2u);
  EXPECT_EQ(set.strokes.FindStroke("door"), 0u);
  EXPECT_EQ(set.strokes.FindStroke("Doo"), 0u);
  // Renaming replaces the earlier name (the sanitizer build checks that it is freed).
  EXPECT_EQ(set.strokes.NameStroke(2, "Window"), 1);
  // With stroke 2 renamed, stroke 3 becomes the lowest holder of "Door" and must be found although
  // its own name did not change.
  EXPECT_EQ(set.strokes.FindStroke("Door"), 3u);
  EXPECT_EQ(set.strokes.FindStroke("Window"), 2u);
  EXPECT_STREQ(set.strokes.StrokeAt(2)->name.get(), "Window");
}

// Names given in any order, renamed, shared by many strokes and taken away again: FindStroke
// answers what a scan of the names in index order answers.
TEST(Strokes3D, RenamingKeepsTheLowestIndexOfEachName) {
  constexpr std::uint32_t kStrokes = 60;
  // Tables of exactly the needed size: two end points and one direction for each stroke.
  StrokeSet set(kStrokes, std::uint64_t{2} * kStrokes, kStrokes);
  for (std::uint32_t i = 0; i < kStrokes; ++i)
    ASSERT_NE(set.Add(static_cast<float>(i)), 0u);
  // Few names for 60 strokes, so each is shared by many and the lowest holder keeps changing. "ab"
  // begins with "a", which would expose a prefix match.
  const char* names[] = {"a", "b", "c", "d", "", "ab"};
  // The fixed seed makes every run take the same steps, so a failing step number can be
  // reproduced.
  std::mt19937 random(3);
  for (int step = 0; step < 2000; ++step) {
    const auto index = static_cast<std::uint32_t>(1 + random() % kStrokes);
    ASSERT_EQ(set.strokes.NameStroke(index, names[random() % std::size(names)]), 1);
    for (const char* name : names) {
      std::uint32_t lowest = 0;
      // Scanning from the highest index down leaves the lowest match in `lowest`. It stays 0 when
      // no stroke has the name, which is also FindStroke's answer then. Strokes not yet named have
      // a null name and are skipped.
      for (std::uint32_t i = kStrokes; i >= 1; --i) {
        const char* own = set.strokes.StrokeAt(i)->name.get();
        if (own != nullptr && std::strcmp(own, name) == 0) lowest = i;
      }
      ASSERT_EQ(set.strokes.FindStroke(name), lowest) << "step " << step << " name " << name;
    }
  }
}

TEST(Strokes3D, RelationsAreKeptOnBothStrokesNewestFirstAndOnce) {
  StrokeSet set(4);
  set.Add(0);
  set.Add(1);
  set.Add(2);
  set.strokes.NameStroke(1, "a");
  set.strokes.NameStroke(2, "b");
  set.strokes.NameStroke(3, "c");
  EXPECT_EQ(set.strokes.RelateByName("a", "b"), 1);
  EXPECT_EQ(set.strokes.RelateByName("a", "c"), 1);
  EXPECT_EQ(set.strokes.RelateByName("c", "c"), 1);
  // A pair related again answers as before and is kept once.
  EXPECT_EQ(set.strokes.RelateByName("a", "b"), 1);
  EXPECT_EQ(set.strokes.Relate(3, 3), 1);
  // "a" was related to stroke 2 and then to stroke 3, so 3 comes first. Repeating the pair with 2
  // afterwards neither adds a link nor moves the old one to the front.
  EXPECT_EQ(Links(set.strokes.StrokeAt(1)->dependents.get()), (std::vector<std::uint32_t>{3, 2}));
  EXPECT_EQ(Links(set.strokes.StrokeAt(2)->referenced.get()), (std::vector<std::uint32_t>{1}));
  // Stroke 3 refers to itself, so it stands in its own two lists; that relation is newer than the
  // one from stroke 1.
  EXPECT_EQ(Links(set.strokes.StrokeAt(3)->referenced.get()), (std::vector<std::uint32_t>{3, 1}));
  EXPECT_EQ(Links(set.strokes.StrokeAt(3)->dependents.get()), (std::vector<std::uint32_t>{3}));
  // The other direction is another relation.
  EXPECT_EQ(set.strokes.RelateByName("b", "a"), 1);
  EXPECT_EQ(Links(set.strokes.StrokeAt(1)->referenced.get()), (std::vector<std::uint32_t>{2}));

  EXPECT_EQ(set.strokes.RelateByName("a", "missing"), 0);
  EXPECT_EQ(set.strokes.RelateByName("A", "b"), 0);
  EXPECT_EQ(set.strokes.Relate(0, 1), 0);
  EXPECT_EQ(set.strokes.Relate(1, 4), 0);
  EXPECT_EQ(Links(set.strokes.StrokeAt(1)->dependents.get()).size(), 2u);
}

TEST(Strokes3D, NewRelationsPastTheLimitAreRefused) {
  constexpr std::uint32_t kStrokes = 1001;  // 1001 x 1001 pairs pass the limit
  StrokeSet set(kStrokes, std::uint64_t{2} * kStrokes, kStrokes);
  for (std::uint32_t i = 0; i < kStrokes; ++i)
    ASSERT_NE(set.Add(static_cast<float>(i)), 0u);
  std::uint32_t made = 0;
  // Relate answers 1 for each new pair, so the sum counts the relations made. Both loop conditions
  // watch the limit, because it is reached in the middle of the pairs.
  for (std::uint32_t first = 1; first <= kStrokes && made < Strokes3D::kMaxRelations; ++first) {
    for (std::uint32_t second = 1; second <= kStrokes && made < Strokes3D::kMaxRelations; ++second)
      made += static_cast<std::uint32_t>(set.strokes.Relate(first, second));
  }
  ASSERT_EQ(made, Strokes3D::kMaxRelations);
  EXPECT_EQ(set.strokes.Relate(kStrokes, kStrokes), 0);
  // The last stroke was never reached as the first of a pair, which holds as long as the limit is
  // at most 1000 x 1001 = 1001000.
  EXPECT_EQ(set.strokes.StrokeAt(kStrokes)->dependents, nullptr);
  // One already made still answers 1.
  EXPECT_EQ(set.strokes.Relate(1, 1), 1);
  EXPECT_EQ(Links(set.strokes.StrokeAt(1)->dependents.get()).size(), kStrokes);
}

TEST(Strokes3D, EveryFailedAllocationIsAnsweredCleanly) {
  VertexTable vertices(8), normals(8);
  // The placement, then the stroke array.
  for (int failAt = 1; failAt <= 2; ++failAt) {
    // The scope is made anew in each round, so the number counts allocations from that point and
    // each round fails a different one.
    AllocationFaultScope faults(failAt);
    Strokes3D strokes(4, vertices, normals, nullptr, 2, 1);
    EXPECT_EQ(strokes.IsValid(), 0) << failAt;
    EXPECT_EQ(strokes.AddStroke(P(0, 0, 0), P(1, 0, 0), D(0, 0, 1), 0), 0u);
  }
  EXPECT_EQ(Strokes3D(Strokes3D::kMaxStrokes + 1, vertices, normals, nullptr, 2, 1).IsValid(), 0);

  Strokes3D strokes(4, vertices, normals, nullptr, 2, 1);
  ASSERT_EQ(strokes.AddStroke(P(0, 0, 0), P(1, 0, 0), D(0, 0, 1), 0), 1u);
  ASSERT_EQ(strokes.NameStroke(1, "kept"), 1);
  {
    AllocationFaultScope faults(1);
    // The new name has to be allocated before the old one is let go, or a failure here would leave
    // the stroke without a name.
    EXPECT_EQ(strokes.NameStroke(1, "lost"), 0);
  }
  EXPECT_STREQ(strokes.StrokeAt(1)->name.get(), "kept");
  // The second link of a relation fails: the first is given back and nothing is registered.
  for (int failAt = 1; failAt <= 2; ++failAt) {
    AllocationFaultScope faults(failAt);
    EXPECT_EQ(strokes.Relate(1, 1), 0);
  }
  EXPECT_EQ(strokes.StrokeAt(1)->dependents, nullptr);
  EXPECT_EQ(strokes.StrokeAt(1)->referenced, nullptr);
}

TEST(Strokes3D, DrawReservesFourVerticesPerStrokeAndSubmitsNothing) {
  StrokeSet set(10);
  for (int i = 0; i < 10; ++i)
    set.Add(static_cast<float>(i));
  Projector projector = MakeProjector();
  Transform3D transform;
  transform.Translate(D(5, 0, 0));

  // Room for 10 items and 50 vertices, at 4 vertices and 12 colour bytes per item. Ten strokes
  // need 10 x 4 = 40.
  ASSERT_TRUE(projector.BeginFrame(10, 50, 4, 12));
  set.strokes.Draw(projector, transform);
  EXPECT_EQ(projector.Polygons().VerticesUsed(), 40u);
  EXPECT_EQ(projector.Polygons().PolygonCount(), 0u);
  EXPECT_EQ(transform.SelectedMatrix(), Transform3D::Matrix::kPoints);
  // The moved copies lived for the draw only.
  std::uint32_t copied = 0;
  const std::uint8_t* use = nullptr;
  auto* stored = static_cast<Vertex3D*>(set.vertices.CopyVertices(copied, use, nullptr));
  ASSERT_NE(stored, nullptr);
  // The first point was added at x = 0 and the transform moves by 5, so a 0 here shows that the
  // draw moved copies and left the table alone.
  EXPECT_EQ(stored[0].x, 0);
  FreeAllocation(stored);
  projector.EndFrame();

  // Without room for all forty, nothing is reserved.
  ASSERT_TRUE(projector.BeginFrame(10, 39, 4, 12));
  set.strokes.Draw(projector, transform);
  EXPECT_EQ(projector.Polygons().VerticesUsed(), 0u);
  projector.EndFrame();

  // A copy that cannot be made ends the draw before anything is reserved.
  ASSERT_TRUE(projector.BeginFrame(10, 50, 4, 12));
  {
    AllocationFaultScope faults(2);
    set.strokes.Draw(projector, transform);
  }
  EXPECT_EQ(projector.Polygons().VerticesUsed(), 0u);
  projector.EndFrame();
}

TEST(Strokes3D, ApplyTransformMovesPointsAndTurnsDirectionsKeepingTheSelection) {
  StrokeSet set(2);
  ASSERT_EQ(set.strokes.AddStroke(P(1, 0, 0), P(2, 0, 0), D(1, 0, 0), 0), 1u);
  Transform3D transform;
  transform.Rotate(D(0, 0, 1), 90, nullptr);
  transform.Translate(D(0, 0, 10));
  // Moving points and turning directions take different matrices, so ApplyTransform has to switch
  // between them. Selecting one beforehand shows that it puts the caller's choice back.
  transform.SelectMatrix(Transform3D::Matrix::kVectors);
  set.strokes.ApplyTransform(transform);
  EXPECT_EQ(transform.SelectedMatrix(), Transform3D::Matrix::kVectors);

  const Stroke* stroke = set.strokes.StrokeAt(1);
  Vertex3D start, direction;
  ASSERT_EQ(set.vertices.GetVertex(stroke->start, start), 1);
  ASSERT_EQ(set.normals.GetVertex(stroke->direction, direction), 1);
  // A quarter turn about z takes (1, 0, 0) to (0, 1, 0), and the move then lifts it to (0, 1, 10).
  // The tolerance allows for a cosine of 90 degrees that is not exactly 0 in floating point.
  EXPECT_NEAR(start.x, 0, 1e-6);
  EXPECT_NEAR(start.y, 1, 1e-6);
  EXPECT_NEAR(start.z, 10, 1e-6);
  // Directions turn but do not move.
  EXPECT_NEAR(direction.x, 0, 1e-6);
  EXPECT_NEAR(direction.y, 1, 1e-6);
  EXPECT_NEAR(direction.z, 0, 1e-6);
}

}  // namespace
}  // namespace gyrovue
