/*
 * Checks which record the scene manager picks for a viewer position, and when it loads, unloads
 * and frees objects, without reading a model. A scripted callback stands in for the loader: it
 * makes objects that log their own destruction, so loads and unloads appear in one string in the
 * order they happen. Most tests register spheres along the x axis, move a camera and compare the
 * record number and the log. The log belongs to the loader, which therefore has to be declared
 * before the manager and outlive it. One further test compares the search with a plain scan over
 * random ranges.
 */
#include "scene/scene_manager.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/allocation.h"
#include "render/camera3d.h"

namespace gyrovue {

using scene::kMaxSceneRecords;
using scene::LoadObjectCallback;
using scene::LoadResult;
using scene::ObjectPlacement;
using scene::RecordKind;
using scene::SceneManager;
using scene::SceneRecord;

using render::Camera3D;

namespace {

// Writes what happens to loaded objects into a shared log, so that a test sees the order of
// loads and unloads.
class LoggedObject : public Object3D {
 public:
  // Keeps a reference to the log, so the string must live longer than the object; the destructor
  // still writes to it.
  LoggedObject(std::string name, std::string& log) : name_(std::move(name)), log_(log) {}
  // The manager reports no unloads itself; the destruction of the object it owned is what the
  // tests observe.
  ~LoggedObject() override { log_ += "unload " + name_ + "; "; }
  // The last number is the length of the name, so a test can tell whose totals it received: "abc"
  // gives 3.
  ItemTotals GetTotals() override { return ItemTotals{10, 20, 4, static_cast<int>(name_.size())}; }

 private:
  std::string name_;
  std::string& log_;
};

// A load callback whose answers each test scripts per model name; kLoaded when nothing is
// scripted.
struct FakeLoader {
  std::string log;
  // Answers are used up from the front, one per load. A record scripted with kOutOfMemory and then
  // kLoaded fails once and succeeds on the retry, and later loads succeed because the list is
  // empty.
  std::map<std::string, std::vector<LoadResult>> answers;

  // The callback captures this object's address, so the loader must stay in place for as long as a
  // manager may call it.
  LoadObjectCallback Callback() {
    return [this](SceneRecord& record) {
      std::string name = record.name.get();
      log += "load " + name + "; ";
      LoadResult answer = LoadResult::kLoaded;
      auto it = answers.find(name);
      if (it != answers.end() && !it->second.empty()) {
        answer = it->second.front();
        it->second.erase(it->second.begin());
      }
      // Even a failing load may leave a half-made object behind.
      record.object = std::make_unique<LoggedObject>(name, log);
      // The flag is set on success alone while the object is left in either case, so the manager
      // has to clean up an object whose record isn't marked as loaded. That shows in the log as an
      // unload after a failed load.
      if (answer == LoadResult::kLoaded) record.loaded = true;
      return answer;
    };
  }

  // Hands out the log and leaves it empty, so the next call returns just what happened in between.
  std::string Take() { return std::exchange(log, {}); }
};

class Viewer {
 public:
  Viewer() : camera_({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, 10, 1, 1) {}
  // Returns the same camera each time. A view set earlier with this reference follows later moves,
  // which the totals test relies on.
  Camera3D& At(float x, float y = 0, float z = 0) {
    camera_.SetPosition({x, y, z});
    return camera_;
  }

 private:
  Camera3D camera_;
};

// A sphere centred on the x axis. Places are registered in order, so the first becomes record 1,
// and the steps refer to them by that number.
struct Place {
  const char* name;
  float x;
  float radius;
};

// One move of the viewer. Steps build on each other: what is current and loaded after one is the
// starting point of the next.
struct Step {
  float viewerX;
  std::uint32_t current;  // what UpdateCurrent answers
  const char* log;        // loads and unloads it caused
};

struct WalkCase {
  const char* title;
  std::uint32_t queueCapacity;
  std::vector<Place> places;
  std::map<std::string, std::vector<LoadResult>> answers;
  std::vector<Step> steps;
};

// Lets the test framework show a failing case by its title instead of dumping its bytes.
void PrintTo(const WalkCase& c, std::ostream* os) {
  *os << c.title;
}

class SceneManagerWalk : public ::testing::TestWithParam<WalkCase> {};

TEST_P(SceneManagerWalk, CurrentRecordAndLoads) {
  const WalkCase& c = GetParam();
  FakeLoader loader;
  loader.answers = c.answers;
  // The capacity equals the number of places, so each registration below must find a free record.
  SceneManager scene(static_cast<std::uint32_t>(c.places.size()), loader.Callback(),
                     c.queueCapacity, nullptr);
  ASSERT_TRUE(scene.IsValid());
  for (const Place& p : c.places) {
    ASSERT_NE(scene.RegisterObject(p.name, RecordKind::kTexturedMesh, {p.x, 0, 0}, p.radius,
                                   {62, 31, 62, 30}, nullptr),
              0u);
  }
  Viewer viewer;
  Transform3D identity;
  for (std::size_t k = 0; k < c.steps.size(); ++k) {
    const Step& step = c.steps[k];
    SCOPED_TRACE("step " + std::to_string(k) + " at x = " + std::to_string(step.viewerX));
    EXPECT_EQ(scene.UpdateCurrent(viewer.At(step.viewerX), identity), step.current);
    EXPECT_EQ(scene.CurrentIndex(), step.current);
    // Taking the log here clears it, so each step is compared with its own loads and unloads and
    // not with the whole walk.
    EXPECT_EQ(loader.Take(), step.log);
    if (step.current != 0) {
      EXPECT_TRUE(scene.IsLoaded(step.current));
    }
  }
}

// In the first case a covers -100 to 100 and b covers -50 to 150. At 150 the distance to b is
// exactly its radius, so b is entered; at 25 both hold the viewer and b stays. At 1000 nothing is
// current, which drops b's priority but not its object, so the return to 25 picks a and unloads b.
// In the queue case, going back to a at 0 makes b the older entry, so c replaces b. The titles
// become test names and may therefore contain only letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneManagerWalk,
    ::testing::Values(WalkCase{"OverlapKeepsCurrentAndSphereCountsAsInside",
                               1,
                               {{"a", 0, 100}, {"b", 50, 100}},
                               {},
                               {
                                   {150, 2, "load b; "},  // exactly on b's sphere, outside a's
                                   {25, 2, ""},           // in both: b stays current
                                   {1000, 0, ""},         // out of every range: b stays loaded
                                   {25, 1,
                                    "unload b; load a; "},  // from outside the lower number wins
                                   {-99, 1, ""},
                               }},
                      WalkCase{"QueueOfTwoEvictsTheLeastRecentlyEntered",
                               2,
                               {{"a", 0, 10}, {"b", 100, 10}, {"c", 200, 10}},
                               {},
                               {
                                   {0, 1, "load a; "},
                                   {100, 2, "load b; "},
                                   {0, 1, ""},  // a again: now the newest
                                   {200, 3, "unload b; load c; "},
                                   {0, 1, ""},
                               }},
                      WalkCase{"OutOfMemoryEvictsAndRetries",
                               2,
                               {{"a", 0, 10}, {"b", 100, 10}, {"c", 200, 10}},
                               {{"c", {LoadResult::kOutOfMemory, LoadResult::kLoaded}}},
                               {
                                   {0, 1, "load a; "},
                                   {100, 2, "load b; "},
                                   // a makes room first; when c still does not fit, its half-made
                                   // object and then b go, and the retry works.
                                   {200, 3, "unload a; load c; unload c; unload b; load c; "},
                                   {100, 2, "load b; "},
                               }},
                      WalkCase{"OutOfMemoryWithNothingLeftToEvictDropsTheRecord",
                               1,
                               {{"a", 0, 10}, {"b", 100, 10}},
                               {{"b", {LoadResult::kOutOfMemory}}},
                               {
                                   {0, 1, "load a; "},
                                   {100, 0, "unload a; load b; unload b; "},
                                   {100, 0, ""},  // gone for good: never tried again
                                   {0, 1, "load a; "},
                               }},
                      WalkCase{"FailedLoadFreesTheRecordAndTheSearchGoesOn",
                               1,
                               {{"a", 0, 100}, {"b", 50, 100}},
                               {{"a", {LoadResult::kFailed}}},
                               {
                                   {25, 2, "load a; unload a; load b; "},
                                   {1000, 0, ""},
                                   {0, 2, ""},
                               }}),
    [](const ::testing::TestParamInfo<WalkCase>& test) { return test.param.title; });

TEST(SceneManager, FreedRecordIsNoLongerRegistered) {
  FakeLoader loader;
  loader.answers["a"] = {LoadResult::kFailed};
  SceneManager scene(2, loader.Callback(), 1, nullptr);
  scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 10, {1, 1, 1, 1}, nullptr);
  Viewer viewer;
  Transform3D identity;
  // The one record in range fails to load and is freed, leaving nothing to be current.
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(0), identity), 0u);
  EXPECT_FALSE(scene.IsRegistered(1));
  EXPECT_EQ(scene.NameOf(1), nullptr);
  EXPECT_EQ(scene.PlacementOf(1), nullptr);
  // The freed record is the first to be taken again.
  EXPECT_EQ(scene.RegisterObject("z", RecordKind::kStrokes, {0, 0, 0}, 10, {1, 1, 0, 1}, nullptr),
            1u);
}

TEST(SceneManager, RegistrationTakesTheLowestFreeRecordWhereverRecordsWereFreed) {
  FakeLoader loader;
  SceneManager scene(6, loader.Callback(), 1, nullptr);
  const char* names[] = {"a", "b", "c", "d", "e", "f"};
  for (std::uint32_t i = 0; i < 6; ++i) {
    // The centres are 100 apart with a radius of 10, so a viewer at 100 * i reaches exactly one
    // record, number i + 1.
    ASSERT_EQ(scene.RegisterObject(names[i], RecordKind::kTexturedMesh, {100.0f * i, 0, 0}, 10,
                                   {1, 1, 1, 1}, nullptr),
              i + 1);
  }
  EXPECT_EQ(scene.RegisterObject("g", RecordKind::kStrokes, {0, 0, 0}, 1, {1, 1, 0, 1}, nullptr),
            0u);
  // Records 5 and then 2 fail to load and are freed.
  loader.answers["e"] = {LoadResult::kFailed};
  // Record 5 is freed before record 2, by visits at 400 and 100. Handing records out in the order
  // they were freed would give 5 first, while the test expects 2, then 5, then 0 once the table is
  // full again.
  loader.answers["b"] = {LoadResult::kFailed};
  Viewer viewer;
  Transform3D identity;
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(400), identity), 0u);
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(100), identity), 0u);
  EXPECT_EQ(scene.RegisterObject("g", RecordKind::kStrokes, {0, 0, 0}, 1, {1, 1, 0, 1}, nullptr),
            2u);
  EXPECT_EQ(scene.RegisterObject("h", RecordKind::kStrokes, {0, 0, 0}, 1, {1, 1, 0, 1}, nullptr),
            5u);
  EXPECT_EQ(scene.RegisterObject("i", RecordKind::kStrokes, {0, 0, 0}, 1, {1, 1, 0, 1}, nullptr),
            0u);
  EXPECT_STREQ(scene.NameOf(5), "h");
}

// The first registered record, in record order, whose range test passes; what the search over
// the grid of ranges must answer.
std::uint32_t FirstHoldingByScan(SceneManager& scene, const Vertex3D& viewer) {
  // Record numbers start at 1, which leaves 0 free to mean that no range holds the viewer.
  for (std::uint32_t i = 1; i <= scene.RecordCapacity(); ++i) {
    Vertex3D centre;
    float radius = 0;
    // Freed records have no position and are skipped.
    if (!scene.GetObjectPosition(i, centre, radius)) continue;
    Vector3D d;
    Difference(viewer, centre, d);
    // Squares are compared, with equality counting as inside. A radius of -2 therefore acts like
    // 2, an infinite one holds any viewer at a finite distance, and 1e30 overflows to infinity
    // when squared as a float. Comparisons with not-a-number are false, so such a range holds
    // nobody. The manager's search has to agree with all of this.
    if (Dot(d, d) <= radius * radius) return i;
  }
  return 0;
}

// Ranges of every size, overlapping, nested, moved and freed, some that no grid can place
// (infinite, not a number, far out), and viewers on their spheres, just outside them, between
// them and far away.
TEST(SceneManager, TheRangeHoldingTheViewerIsTheOneAScanFinds) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 1e-30 squared underflows to zero, so that range is little more than its centre, and 0 is the
  // centre itself.
  const float radii[] = {0, 1e-30f, 1e-6f, 0.25f, 1, 3, 7.5f, 40, 1000, 1e7f, 1e30f, inf, nan, -2};
  const float spreads[] = {1, 10, 100, 1e4f, 1e12f};
  // The fixed seed repeats the same ranges and viewers in each run, so a failure can be
  // reproduced.
  std::mt19937 random(7);
  const auto uniform = [&random](float spread) {
    return std::uniform_real_distribution<float>(-spread, spread)(random);
  };
  const auto pick = [&random](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  const auto anyPoint = [&]() {
    // The spread is drawn first and the coordinates within it second, which gives crowded points
    // near the origin as well as points up to 1e12 away.
    const float spread = spreads[pick(std::size(spreads))];
    return Vertex3D{uniform(spread), uniform(spread), uniform(spread)};
  };
  constexpr std::uint32_t kRecords = 400;
  // Each load fails on purpose, so UpdateCurrent frees the ranges that hold the viewer, and the
  // search is tested with gaps among the records.
  SceneManager scene(
      kRecords, [](SceneRecord&) { return LoadResult::kFailed; }, 1, nullptr);
  const auto placeAt = [&](std::uint32_t i) {
    Vertex3D centre = anyPoint();
    // About one centre in 40 gets an infinite or not-a-number y, and about as many an x of 3e37,
    // whose square is beyond the range of a float.
    if (pick(40) == 0) centre.y = pick(2) == 0 ? inf : nan;
    if (pick(40) == 0) centre.x = 3e37f;
    // The factor of 1, 2 or 3 taken from the record number widens the choice of radii, so 7.5 also
    // appears as 15 and 22.5.
    return std::pair{centre, radii[pick(std::size(radii))] * (1 + static_cast<float>(i % 3))};
  };
  for (std::uint32_t i = 1; i <= kRecords; ++i) {
    const auto [centre, radius] = placeAt(i);
    ASSERT_EQ(
        scene.RegisterObject("r", RecordKind::kStrokes, centre, radius, {1, 1, 0, 1}, nullptr), i);
  }
  Viewer viewer;
  Transform3D identity;
  // Ranges moved and freed at the end of a round are searched in the next, so the search is
  // checked after changes and not just after registration.
  for (int round = 0; round < 6; ++round) {
    for (int probe = 0; probe < 3000; ++probe) {
      Vertex3D at = anyPoint();
      Vertex3D centre;
      float radius = 0;
      // On or next to the sphere of some record, along one axis.
      if (probe % 2 == 0 && scene.GetObjectPosition(1 + pick(kRecords), centre, radius)) {
        // Even probes aim at the edge of a range, where rounding is most likely to make the two
        // searches differ. Those divisible by 4 go one float step beyond it in x and the other
        // even ones stay on it. If the chosen record has been freed, the random point is kept.
        at = centre;
        at.x = centre.x + radius;
        if (probe % 4 == 0) at.x = std::nextafter(at.x, inf);
      }
      // FindObjectAt loads nothing and leaves the current record alone, so thousands of probes can
      // run against the same state.
      ASSERT_EQ(scene.FindObjectAt(viewer.At(at.x, at.y, at.z), identity),
                FirstHoldingByScan(scene, at))
          << "round " << round << " at " << at.x << " " << at.y << " " << at.z;
    }
    // Move some ranges, and free those that hold a point (their loads fail).
    for (int moved = 0; moved < 40; ++moved) {
      const auto i = static_cast<std::uint32_t>(1 + pick(kRecords));
      const auto [centre, radius] = placeAt(i);
      scene.SetObjectPosition(i, centre, radius);
    }
    const Vertex3D at = anyPoint();
    // As each load fails, the search frees one holding range after another until none is left,
    // hence 0. The same point must then be empty for FindObjectAt as well.
    EXPECT_EQ(scene.UpdateCurrent(viewer.At(at.x, at.y, at.z), identity), 0u);
    EXPECT_EQ(scene.FindObjectAt(viewer.At(at.x, at.y, at.z), identity), 0u);
  }
}

TEST(SceneManager, GetTotalsLoadsThroughTheViewAndPassesTheObjectsTotalsOn) {
  FakeLoader loader;
  SceneManager scene(1, loader.Callback(), 1, nullptr);
  scene.RegisterObject("abc", RecordKind::kTexturedMesh, {0, 0, 0}, 10, {1, 1, 1, 1}, nullptr);
  Viewer viewer;
  EXPECT_EQ(scene.GetTotals(), (ItemTotals{0, 0, 0, 0}));  // no view

  Transform3D identity;
  // The viewer stands 5 from the centre of a range of radius 10, and no one has called
  // UpdateCurrent; GetTotals itself has to find and load the object.
  scene.SetView(viewer.At(5), identity);
  EXPECT_EQ(scene.GetTotals(), (ItemTotals{10, 20, 4, 3}));
  EXPECT_EQ(loader.Take(), "load abc; ");

  // Moves the camera that the view already refers to, without a second SetView. At 50 the viewer
  // is out of range, so the totals are zero, yet the object stays loaded for a return.
  viewer.At(50);
  EXPECT_EQ(scene.GetTotals(), (ItemTotals{0, 0, 0, 0}));
  EXPECT_EQ(scene.CurrentIndex(), 0u);
  EXPECT_TRUE(scene.IsLoaded(1));
}

TEST(SceneManager, RangeTestUsesTheTransformedPosition) {
  FakeLoader loader;
  SceneManager scene(1, loader.Callback(), 1, nullptr);
  scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 10, {1, 1, 1, 1}, nullptr);
  Viewer viewer;
  Transform3D moved;
  // The outer transform moves the centre from 0 to 100. A viewer at 0 is then 100 away, outside
  // the radius of 10, while one at 105 is 5 away and inside.
  moved.Translate({100, 0, 0});
  EXPECT_EQ(scene.FindObjectAt(viewer.At(0), moved), 0u);
  EXPECT_EQ(scene.FindObjectAt(viewer.At(105), moved), 1u);
  // Finding neither loads nor changes the current record.
  EXPECT_EQ(loader.Take(), "");
  EXPECT_EQ(scene.CurrentIndex(), 0u);
  EXPECT_FALSE(scene.IsLoaded(1));
}

TEST(SceneManager, FindObjectAtPrefersTheCurrentRecord) {
  FakeLoader loader;
  SceneManager scene(2, loader.Callback(), 1, nullptr);
  scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 100, {1, 1, 1, 1}, nullptr);
  scene.RegisterObject("b", RecordKind::kTexturedMesh, {50, 0, 0}, 100, {1, 1, 1, 1}, nullptr);
  Viewer viewer;
  Transform3D identity;
  // Position 25 is in both ranges, and with no current record the lower number wins. At 140 the
  // viewer is in b's range alone, which makes b current; the same question at 25 then answers 2.
  EXPECT_EQ(scene.FindObjectAt(viewer.At(25), identity), 1u);
  scene.UpdateCurrent(viewer.At(140), identity);
  EXPECT_EQ(scene.FindObjectAt(viewer.At(25), identity), 2u);
}

TEST(SceneManager, RegistrationAndAccessors) {
  FakeLoader loader;
  SceneManager scene(2, loader.Callback(), 1, nullptr);
  ObjectPlacement placement{1, 2, 3, 4, 5};
  EXPECT_EQ(scene.RegisterObject("m.txt", RecordKind::kTexturedMesh, {1, 2, 3}, 4, {62, 31, 62, 30},
                                 &placement),
            1u);
  EXPECT_EQ(
      scene.RegisterObject("s.stk", RecordKind::kStrokes, {0, 0, 0}, 5, {40, 2, 0, 12}, nullptr),
      2u);
  // Both records are taken, so a third registration answers 0 and the first two keep their data.
  EXPECT_EQ(
      scene.RegisterObject("full", RecordKind::kTexturedMesh, {0, 0, 0}, 5, {1, 1, 1, 1}, nullptr),
      0u);
  EXPECT_STREQ(scene.NameOf(1), "m.txt");
  EXPECT_EQ(scene.PlacementOf(1)->ObjectScaling, 3.0f);
  EXPECT_EQ(scene.PlacementOf(2)->ObjectScaling, 1.0f);  // the default placement
  Vertex3D position;
  float radius = 0;
  ASSERT_TRUE(scene.GetObjectPosition(1, position, radius));
  EXPECT_EQ(position.z, 3.0f);
  EXPECT_EQ(radius, 4.0f);
  EXPECT_TRUE(scene.SetObjectPosition(2, {7, 0, 0}, 3));
  ASSERT_TRUE(scene.GetObjectPosition(2, position, radius));
  EXPECT_EQ(position.x, 7.0f);
  EXPECT_EQ(radius, 3.0f);
  // Nothing is loaded yet, and numbers outside 1..capacity name nothing.
  EXPECT_EQ(scene.ObjectOf(1), nullptr);
  EXPECT_EQ(scene.TextureStoreOf(1), nullptr);
  // The number just below the valid range, the one just above it, and the largest unsigned value,
  // which would expose a bound check that overflows.
  for (std::uint32_t bad : {0u, 3u, 0xFFFFFFFFu}) {
    EXPECT_FALSE(scene.IsRegistered(bad));
    EXPECT_FALSE(scene.IsLoaded(bad));
    EXPECT_FALSE(scene.Unload(bad));
    EXPECT_EQ(scene.NameOf(bad), nullptr);
    EXPECT_FALSE(scene.SetObjectPosition(bad, {0, 0, 0}, 1));
  }
  // Unloading a registered record that isn't loaded still answers true; false is kept for numbers
  // that name nothing.
  EXPECT_TRUE(scene.Unload(2));
  EXPECT_EQ(scene.RecordCapacity(), 2u);
  EXPECT_TRUE(scene.IsA("Gyrovista"));
  EXPECT_TRUE(scene.IsA("Object3D"));
  EXPECT_FALSE(scene.IsA("Projector"));
  EXPECT_STREQ(scene.ClassName(), "Gyrovista");
}

TEST(SceneManager, ZeroCapacityHoldsNothing) {
  // The null callback does no harm here, since a scene without records has nothing to load.
  SceneManager scene(0, nullptr, 1, nullptr);
  ASSERT_TRUE(scene.IsValid());
  EXPECT_EQ(
      scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 1, {1, 1, 1, 1}, nullptr),
      0u);
  Viewer viewer;
  Transform3D identity;
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(0), identity), 0u);
}

TEST(SceneManager, RefusesAnUnusableShape) {
  EXPECT_FALSE(SceneManager(1, nullptr, 0, nullptr).IsValid());  // no room to load anything
  EXPECT_FALSE(SceneManager(kMaxSceneRecords + 1, nullptr, 1, nullptr).IsValid());
}

TEST(SceneManager, EachFailedAllocationLeavesAnInvalidDeletableManager) {
  // Fails the first allocation, then the second, and so on, without knowing how many the
  // constructor makes. When fewer than k were attempted, the fault wasn't reached, the manager
  // must be valid, and the loop ends.
  for (int k = 1;; ++k) {
    AllocationFaultScope fault(k);
    // Goes out of scope at the end of each pass, so the destructor also runs on managers that were
    // built only in part.
    SceneManager scene(3, nullptr, 1, nullptr);
    bool valid = scene.IsValid();
    if (fault.Attempts() < k) {
      EXPECT_TRUE(valid);
      break;
    }
    EXPECT_FALSE(valid) << "allocation " << k;
  }
  FakeLoader loader;
  SceneManager scene(1, loader.Callback(), 1, nullptr);
  // Starts after the manager is complete, so the allocation that fails belongs to the
  // registration, which must answer 0 and leave the record free.
  AllocationFaultScope fault(1);
  EXPECT_EQ(
      scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 1, {1, 1, 1, 1}, nullptr),
      0u);
  EXPECT_FALSE(scene.IsRegistered(1));
}

TEST(SceneManager, DestructionUnloadsWhatIsLoaded) {
  FakeLoader loader;
  {
    // The queue of two keeps both objects loaded until the end. The inner block destroys the
    // manager while the loader's log still exists to receive the two unload entries.
    SceneManager scene(2, loader.Callback(), 2, nullptr);
    scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 10, {1, 1, 1, 1}, nullptr);
    scene.RegisterObject("b", RecordKind::kTexturedMesh, {100, 0, 0}, 10, {1, 1, 1, 1}, nullptr);
    Viewer viewer;
    Transform3D identity;
    scene.UpdateCurrent(viewer.At(0), identity);
    scene.UpdateCurrent(viewer.At(100), identity);
    // Discards the load entries, so the final comparison sees the destruction alone.
    loader.Take();
  }
  EXPECT_EQ(loader.Take(), "unload a; unload b; ");
}

TEST(SceneManager, CurrentUnloadedFromOutsideIsLoadedAgainWithItsPriority) {
  FakeLoader loader;
  SceneManager scene(2, loader.Callback(), 1, nullptr);
  scene.RegisterObject("a", RecordKind::kTexturedMesh, {0, 0, 0}, 100, {1, 1, 1, 1}, nullptr);
  scene.RegisterObject("b", RecordKind::kTexturedMesh, {50, 0, 0}, 100, {1, 1, 1, 1}, nullptr);
  Viewer viewer;
  Transform3D identity;
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(140), identity), 2u);
  // Removes the object behind the manager's back while record 2 stays current. At 25 both ranges
  // hold the viewer, so a search from scratch would load a; the expected log shows that b keeps
  // its priority and is loaded again.
  scene.Unload(2);
  loader.Take();
  EXPECT_EQ(scene.UpdateCurrent(viewer.At(25), identity), 2u);
  EXPECT_EQ(loader.Take(), "load b; ");
}

}  // namespace
}  // namespace gyrovue
