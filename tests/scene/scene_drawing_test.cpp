// Drawing the object the viewer is in and loading scene objects with the real readers and stores.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>

#include "../support/sample_scene.h"
#include "../support/temp_dir.h"
#include "foundation/allocation.h"
#include "foundation/file_source.h"
#include "geometry/lights3d.h"
#include "imaging/list_memory_manager.h"
#include "models/model_messages.h"
#include "platform/headless/headless_window.h"
#include "render/projector.h"
#include "scene/load_scene_object.h"
#include "scene/scene_manager.h"

namespace gyrovue {

using scene::LoadObjectCallback;
using scene::LoadResult;
using scene::LoadSceneObject;
using scene::ObjectPlacement;
using scene::RecordKind;
using scene::SceneLoadContext;
using scene::SceneManager;
using scene::SceneObjectLoader;
using scene::SceneRecord;

using geometry::Lights3D;

using render::Projector;

namespace {

namespace fs = std::filesystem;

// One wall in the plane y = 0, 300 wide and 200 high, whose texture carries the rectangle
// "Pic": 10 along, 20 down, 100 wide, 50 high, so its corners are (10, 0, 180), (10, 0, 130),
// (110, 0, 130) and (110, 0, 180) in model coordinates.
constexpr const char* kWallModel =
    "texture pic.pcx object Pic 10 20 100 50\n"
    "texturerectangle 200 200 200 100 100 100\n"
    "  0 0 200 0 -1 0 0 0\n"
    "  0 0 0 0 -1 0 0 15\n"
    "  300 0 0 0 -1 0 15 15\n"
    "  300 0 200 0 -1 0 15 0\n";
// The order matters: the corner test compares entry k with screenCorners[k]. With z pointing up,
// the wall's top at 200 less 20 gives 180, and a further 50 down gives 130.
const Vertex3D kRectangle[4] = {{10, 0, 180}, {10, 0, 130}, {110, 0, 130}, {110, 0, 180}};

// Builds a record by hand so that LoadSceneObject can be called without a manager. The name is
// copied with its closing zero into an array the record owns; the sizes are left to the caller,
// who sets them before loading.
SceneRecord RecordFor(RecordKind kind, const char* name) {
  SceneRecord record;
  record.kind = kind;
  const std::size_t n = std::strlen(name) + 1;
  record.name = std::make_unique<char[]>(n);
  std::memcpy(record.name.get(), name, n);
  return record;
}

// Each test gets a fresh folder, window, message sink and load context, so reports counted in one
// test can't come from another. The disk files, memory manager and readers behind the context are
// the real ones.
class SceneDrawing : public ::testing::Test {
 protected:
  // The camera starts at the origin with x to the right, z up and its view along +y, which is why
  // the tests put their objects at positive y. The context receives the addresses of fixture
  // members, and the folder must be filled before a scene is drawn, because a model is read when
  // the viewer first enters its range.
  SceneDrawing()
      : memory_(900),
        lights_(1),
        projector_({1, 0, 0}, {0, 0, 1}, {0, 1, 0}, {0, 0, 0}, 10, 239, 179, 240, 180) {
    lights_.AddLight({10000, -1000, 10000}, {127, 127, 127});
    projector_.SetViewScale(103.5224f, 103.5224f);
    context_.files = &disk_;
    context_.memoryManager = &memory_;
    context_.lights = &lights_;
    context_.window = &window_;
    context_.modelMessages = &messages_;
    // The picture takes the name that the model text asks for, so the wall finds its texture in
    // the same folder as wall.mdl.
    fs::copy_file(test_support::GalleryFolder() + "/stone.pcx", folder_.File("pic.pcx"));
    folder_.Write("wall.mdl", kWallModel);
    context_.sceneFolder = folder_.Path();
  }

  // The queue capacity of 1 lets one object be loaded at a time. Validity is checked with EXPECT
  // because an ASSERT can't be used in a function that returns a value. A test that wants other
  // context values sets them before its loader is built.
  std::unique_ptr<SceneManager> MakeScene(std::uint32_t capacity) {
    auto scene = std::make_unique<SceneManager>(capacity, SceneObjectLoader(context_), 1, nullptr);
    EXPECT_TRUE(scene->IsValid());
    return scene;
  }

  // One frame's worth of the scene manager's work, as the frame cycle drives it.
  void DrawOnce(SceneManager& scene) {
    // The order of calls matters. GetTotals looks for the viewer's object through the view and
    // loads it, so SetView has to come first, and BeginFrame needs those totals before Draw adds
    // the items. The view is cleared before this local transform goes out of scope.
    Transform3D outer;
    scene.SetView(projector_, outer);
    const ItemTotals totals = scene.GetTotals();
    // A failing ASSERT leaves just this helper, with the frame not ended and the view still set;
    // the calling test carries on.
    ASSERT_TRUE(projector_.BeginFrame(totals.items, totals.vertices, totals.verticesPerItem,
                                      totals.colorBytesPerItem));
    scene.Draw(projector_, outer);
    projector_.EndFrame();
    scene.ClearView();
  }

  SystemFileSource disk_;
  imaging::ListMemoryManager memory_;
  Lights3D lights_;
  Projector projector_;
  platform::headless::HeadlessWindow window_;
  models::StringSink messages_;
  // Holds plain pointers to the members above, so a test may swap one, as the memory file tests
  // do, provided the replacement outlives the loads that use it.
  SceneLoadContext context_;
  test_support::TempDir folder_;
};

// The placement's second number turns about z, the third scales, and the fourth and fifth turn
// about x and y, as the expected corners of the cases show.
struct PlacementCase {
  const char* what;
  ObjectPlacement placement;
  Vertex3D position;
  Vertex3D firstCorner;  // where model point (10, 0, 180) lands in the world
};

TEST_F(SceneDrawing, RectangleCornersArePlacedInOrderAndProjected) {
  // Each expected corner is model point (10, 0, 180) turned or scaled, then moved. About x it
  // becomes (10, -180, 0), and adding (0, 300, 0) gives (10, 120, 0). About x and then y it
  // becomes (0, -180, -10), which lands at (0, 120, -10). Scaling by 2 gives (20, 0, 360), and the
  // move by (100, 300, 0) makes (120, 300, 360).
  const PlacementCase cases[] = {
      {"as modelled", {}, {0, 300, 0}, {10, 300, 180}},
      // x first: (x, y, z) -> (x, -z, y).
      {"rotated about x", {400, 0, 1, 90, 0}, {0, 300, 0}, {10, 120, 0}},
      // then y: (x, y, z) -> (z, y, -x); together (y, -z, -x).
      {"about x, then y", {400, 0, 1, 90, 90}, {0, 300, 0}, {0, 120, -10}},
      // z last: (x, y, z) -> (-y, x, z).
      {"about z", {400, 90, 1, 0, 0}, {0, 300, 0}, {0, 310, 180}},
      // The scale applies before the move.
      {"scaled and moved", {400, 0, 2, 0, 0}, {100, 300, 0}, {120, 300, 360}},
  };
  for (const PlacementCase& c : cases) {
    SCOPED_TRACE(c.what);
    auto scene = MakeScene(1);
    // A radius of 1000 keeps the viewer at the origin inside the range in each case; the farthest
    // centre, (100, 300, 0), is about 316 away.
    ASSERT_EQ(scene->RegisterObject("wall.mdl", RecordKind::kTexturedMesh, c.position, 1000,
                                    {16, 16, 16, 4}, &c.placement),
              1u);
    // The wall is loaded and its rectangle gets screen corners during this frame, so the store
    // can't be asked for before it.
    DrawOnce(*scene);
    imaging::JpegPixmapStore* store = scene->TextureStoreOf(1);
    ASSERT_NE(store, nullptr);
    imaging::ObjectRectangle* rectangle = store->Rectangle(1);
    ASSERT_NE(rectangle, nullptr);
    // ProjectPoint overwrites its argument, so it works on a copy. Afterwards x and y are pixel
    // positions, and a z above zero is taken to mean that the corner lies in front of the viewer.
    Vertex3D expected = c.firstCorner;
    projector_.ProjectPoint(expected, nullptr);
    EXPECT_NEAR(rectangle->screenCorners[0].x, expected.x, 1e-2);
    EXPECT_NEAR(rectangle->screenCorners[0].y, expected.y, 1e-2);
    EXPECT_EQ(scene->RectangleInView(1, 1), expected.z > 0 ? 1 : 0);
  }
}

TEST_F(SceneDrawing, ScreenCornersOfARectangleInFrontAreItsPixelPositions) {
  auto scene = MakeScene(1);
  // The move centres the rectangle near the line of sight: x runs from 10 - 60 = -50 to 110 - 60 =
  // 50, and z from 130 - 150 = -20 to 180 - 150 = 30, at a distance of 300. That keeps it on the
  // screen for the bounds checked below.
  ASSERT_EQ(scene->RegisterObject("wall.mdl", RecordKind::kTexturedMesh, {-60, 300, -150}, 1000,
                                  {16, 16, 16, 4}, nullptr),
            1u);
  DrawOnce(*scene);
  imaging::ObjectRectangle* rectangle = scene->TextureStoreOf(1)->Rectangle(1);
  ASSERT_NE(rectangle, nullptr);
  for (int k = 0; k < 4; ++k) {
    // Without a placement there is no turn or scale, so the world position is the model corner
    // plus the object's position.
    Vertex3D world{kRectangle[k].x - 60, 300, kRectangle[k].z - 150};
    projector_.ProjectPoint(world, nullptr);
    EXPECT_NEAR(rectangle->screenCorners[k].x, world.x, 1e-2) << k;
    EXPECT_NEAR(rectangle->screenCorners[k].y, world.y, 1e-2) << k;
  }
  // Laid out the way picking reads them: 0 top-left, 1 below it, 2 to the right.
  const Vertex3D* s = rectangle->screenCorners;
  // Pixel y grows downwards, so the upper corner 0 has the smaller y although its z in the model
  // is the larger one.
  EXPECT_LT(s[0].x, s[2].x);
  EXPECT_LT(s[0].y, s[1].y);
  EXPECT_GT(s[0].x, 0);
  EXPECT_LT(s[2].x, 480);
  EXPECT_EQ(scene->RectangleInView(1, 1), 1);

  // Turned round, the rectangle is behind the viewer: its corners are no pixel positions.
  projector_.Yaw(180);
  // Turning leaves the viewer's position alone, so the wall is still the current object and is
  // drawn again; just its rectangle stops counting as in view.
  DrawOnce(*scene);
  EXPECT_EQ(scene->RectangleInView(1, 1), 0);
}

TEST_F(SceneDrawing, TexturedObjectsGetTheViewDirectionInTheirOwnAxesStrokesNone) {
  auto scene = MakeScene(2);
  // A quarter turn about z carries the model's x axis onto world +y. A view along +y is therefore
  // (1, 0, 0) in the object's own axes, which differs from the same direction in world axes.
  const ObjectPlacement turned{400, 90, 1, 0, 0};
  ASSERT_EQ(scene->RegisterObject("wall.mdl", RecordKind::kTexturedMesh, {0, 300, 0}, 500,
                                  {16, 16, 16, 4}, &turned),
            1u);
  const std::string compass = test_support::GalleryFolder() + "/compass.stk";
  // The compass is centred 5000 away with a radius of 500, so the first frame can't pick it and
  // loads the wall alone.
  ASSERT_EQ(scene->RegisterObject(compass.c_str(), RecordKind::kStrokes, {0, 5000, 0}, 500,
                                  {24, 12, 0, 12}, nullptr),
            2u);
  DrawOnce(*scene);
  ASSERT_EQ(scene->CurrentIndex(), 1u);
  // The camera looks along +y; the object's x axis points there after the quarter turn.
  const Vector3D d = scene->TextureStoreOf(1)->ViewDirection();
  EXPECT_NEAR(d.x, 1, 1e-5);
  EXPECT_NEAR(d.y, 0, 1e-5);
  EXPECT_NEAR(d.z, 0, 1e-5);

  // The viewer moves to the compass and also turns. Without the turn the view would still be along
  // (0, 1, 0), the value expected of an untouched store, and the check couldn't tell whether the
  // direction had been written.
  projector_.SetPosition({0, 5000, 0});
  projector_.Yaw(90);
  DrawOnce(*scene);
  ASSERT_EQ(scene->CurrentIndex(), 2u);
  ASSERT_TRUE(scene->IsLoaded(2));
  ASSERT_NE(scene->TextureStoreOf(2), nullptr);
  const Vector3D untouched = scene->TextureStoreOf(2)->ViewDirection();
  EXPECT_EQ(untouched.x, 0);
  EXPECT_EQ(untouched.y, 1);
  EXPECT_EQ(untouched.z, 0);
  EXPECT_EQ(messages_.text, "");
}

TEST_F(SceneDrawing, WalkingIntoTheNextPlaceUnloadsTheFirstBeforeReadingTheSecond) {
  context_.sceneFolder = test_support::GalleryFolder();
  // The callback has to question the manager it is passed to, which doesn't exist yet when the
  // lambda is written. The pointer is filled in right after construction, before the first frame
  // can cause a load.
  SceneManager* shared = nullptr;
  std::string log;
  const LoadObjectCallback load = SceneObjectLoader(context_);
  SceneManager scene(
      4,
      [&](SceneRecord& record) {
        log.append(record.name.get()).append(" with");
        // Writes the numbers of the records still loaded at the moment a load begins. An old
        // object unloaded too late would show up as "with 1 loaded" in the second entry.
        for (std::uint32_t i = 1; i <= 3; ++i) {
          if (shared->IsLoaded(i)) log.append(" ").append(std::to_string(i));
        }
        log.append(" loaded; ");
        return load(record);
      },
      1, nullptr);
  shared = &scene;
  const int w = 157;
  const char* places[] = {"entrance.mdl", "gallery.mdl", "garden.mdl"};
  for (int k = 0; k < 3; ++k) {
    // The centres lie at y = 150, 600 and 1050 with a radius of 330, so the first two ranges run
    // from -180 to 480 and from 270 to 930. The viewer at 450 is in both of them; at 650 it has
    // left the first and hasn't reached the third, which starts at 720.
    ASSERT_EQ(scene.RegisterObject(places[k], RecordKind::kTexturedMesh,
                                   {0, 150.0f + 450.0f * static_cast<float>(k), 0}, 330,
                                   {2 * w + 2, w + 1, 2 * w + 2, w}, nullptr),
              static_cast<std::uint32_t>(k + 1));
  }
  DrawOnce(scene);
  EXPECT_EQ(scene.CurrentIndex(), 1u);
  // 650 ahead: in both the first and the second range; the first keeps the viewer.
  projector_.SetPosition({0, 450, 0});
  DrawOnce(scene);
  EXPECT_EQ(scene.CurrentIndex(), 1u);
  projector_.SetPosition({0, 650, 0});
  DrawOnce(scene);
  EXPECT_EQ(scene.CurrentIndex(), 2u);
  // Two entries for three frames: staying in the first place while inside the second's range reads
  // nothing. The gap between "with" and "loaded" shows that no record was loaded at either time.
  EXPECT_EQ(log, "entrance.mdl with loaded; gallery.mdl with loaded; ");
  EXPECT_FALSE(scene.IsLoaded(1));
  EXPECT_TRUE(scene.IsLoaded(2));
  EXPECT_EQ(messages_.text, "");
}

TEST_F(SceneDrawing, AnObjectWhoseModelIsMissingIsFreedAtFirstEntry) {
  auto scene = MakeScene(2);
  ASSERT_EQ(scene->RegisterObject("missing.mdl", RecordKind::kTexturedMesh, {0, 0, 0}, 100,
                                  {16, 16, 16, 4}, nullptr),
            1u);
  ASSERT_EQ(scene->RegisterObject("wall.mdl", RecordKind::kTexturedMesh, {0, 50, 0}, 100,
                                  {16, 16, 16, 4}, nullptr),
            2u);
  // The viewer at the origin is in both ranges. Record 1 is tried first, its load fails and frees
  // it, and the same search goes on to record 2, so a single frame is enough to reach the wall.
  DrawOnce(*scene);
  EXPECT_FALSE(scene->IsRegistered(1));
  EXPECT_EQ(scene->CurrentIndex(), 2u);
  EXPECT_NE(messages_.text.find("missing.mdl"), std::string::npos) << messages_.text;
  EXPECT_TRUE(window_.MessageBoxes().empty());
  // Later visits find nothing there and read nothing again.
  messages_.text.clear();
  // At y = -90 the viewer is 90 from the missing object's centre, within its 100, but 140 from the
  // wall's. A record that was still registered would be tried again here and would report the
  // missing file a second time.
  projector_.SetPosition({0, -90, 0});
  DrawOnce(*scene);
  EXPECT_EQ(scene->CurrentIndex(), 0u);
  EXPECT_EQ(messages_.text, "");
}

TEST_F(SceneDrawing, AStoreThatCannotBeMadeIsReportedOnceAndTheObjectDropped) {
  auto scene = MakeScene(1);
  ASSERT_EQ(scene->RegisterObject("wall.mdl", RecordKind::kTexturedMesh, {0, 0, 0}, 100,
                                  {16, 16, 16, 4}, nullptr),
            1u);
  {
    // The store is the first thing a load allocates.
    AllocationFaultScope fault(1);
    // The fault covers this frame alone. The scene is built and the wall registered before it
    // starts, because registration allocates as well and would otherwise take the failure.
    DrawOnce(*scene);
  }
  ASSERT_EQ(window_.MessageBoxes().size(), 1u);
  EXPECT_EQ(window_.MessageBoxes()[0].text, "Error Generate Pixmap Table.\n");
  EXPECT_EQ(window_.MessageBoxes()[0].caption, "ERROR");
  EXPECT_FALSE(scene->IsRegistered(1));
  // Allocation works again by now, so the count staying at 1 and the dropped record together show
  // that no second attempt was reported.
  DrawOnce(*scene);
  EXPECT_EQ(window_.MessageBoxes().size(), 1u);
}

TEST_F(SceneDrawing, LoadAnswersFollowWhatFailed) {
  // The vertex total is the one size that varies, because it alone decides between a load that
  // fits and one that runs out of memory for the same readable file.
  struct Case {
    const char* what;
    RecordKind kind;
    const char* name;
    int verticesTotal;
    LoadResult answer;
  };
  // kOutOfMemory must stay distinct from kFailed: the manager answers the former by unloading
  // something and trying again, and the latter by freeing the record. The value 2 is cast in to
  // stand outside the kinds the loader handles.
  const Case cases[] = {
      {"a readable model", RecordKind::kTexturedMesh, "wall.mdl", 16, LoadResult::kLoaded},
      {"a missing model", RecordKind::kTexturedMesh, "nothing.mdl", 16, LoadResult::kFailed},
      {"tables too large", RecordKind::kTexturedMesh, "wall.mdl", 2'000'000'000,
       LoadResult::kOutOfMemory},
      {"an unknown kind", static_cast<RecordKind>(2), "wall.mdl", 16, LoadResult::kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SceneRecord record = RecordFor(c.kind, c.name);
    record.sizes = {c.verticesTotal, 16, 16, 4};
    EXPECT_EQ(LoadSceneObject(record, context_), c.answer);
    // The flag and the object have to agree with the answer; after a failure the record holds no
    // half-built object.
    EXPECT_EQ(record.loaded, c.answer == LoadResult::kLoaded);
    EXPECT_EQ(record.object != nullptr, c.answer == LoadResult::kLoaded);
  }
}

TEST_F(SceneDrawing, ModelsAreReadFromTheSourceOfTheContext) {
  MemoryFileSource files;
  // The stored name differs in case from the "floor.mdl" asked for below, so the load succeeds
  // only if the lookup ignores case. The read counts are then asked for under the stored spelling.
  files.Add("scene/Floor.MDL",
            "floor 1 2 3 4 5 6  0 0 0 0 0 1  10 0 0 0 0 1  10 10 0 0 0 1  0 10 0 0 0 1\n");
  files.Add("scene/frame.stk", "stroke 0 0 0 1 0 0 0 0 1\n");
  context_.files = &files;
  context_.sceneFolder = "scene";
  SceneRecord mesh = RecordFor(RecordKind::kTexturedMesh, "floor.mdl");
  mesh.sizes = {16, 16, 16, 4};
  EXPECT_EQ(LoadSceneObject(mesh, context_), LoadResult::kLoaded);
  SceneRecord strokes = RecordFor(RecordKind::kStrokes, "frame.stk");
  strokes.sizes = {8, 8, 0, 2};
  EXPECT_EQ(LoadSceneObject(strokes, context_), LoadResult::kLoaded);
  EXPECT_EQ(files.Reads("scene/Floor.MDL"), 1);
  EXPECT_EQ(files.Reads("scene/frame.stk"), 1);
  EXPECT_EQ(messages_.text, "");

  // With no source at all a load must answer kFailed, even for the name that was read a moment
  // ago.
  context_.files = nullptr;
  SceneRecord unread = RecordFor(RecordKind::kStrokes, "frame.stk");
  EXPECT_EQ(LoadSceneObject(unread, context_), LoadResult::kFailed);
}

// Memory files whose folder listings are counted.
class CountedListings final : public FileSource {
 public:
  using FileSource::Read;
  // Overriding this overload would hide the base class's other Read overloads, hence the
  // using-declaration above it.
  FileReadStatus Read(const std::string& path, FileBytes& out, std::uint64_t maxBytes) override {
    return files.Read(path, out, maxBytes);
  }
  EntryKind Kind(const std::string& path) override { return files.Kind(path); }
  bool List(const std::string& folder, std::vector<std::string>& names) override {
    // Counted before the call is passed on, so a listing that fails counts too. A folder asked for
    // the first time starts from zero.
    ++lists[folder];
    return files.List(folder, names);
  }

  MemoryFileSource files;
  std::map<std::string, int> lists;
};

// Every missing texture of a load is looked up in the same folders, which that load lists once;
// the next load lists them again and finds what has arrived since.
TEST_F(SceneDrawing, ALoadListsEachFolderOnceAndTheNextLoadAgain) {
  CountedListings source;
  const std::string wall =
      "texturerectangle 10 20 30 40 50 60 0 0 200 0 -1 0 0 100 0 0 0 0 -1 0 10 110 "
      "300 0 0 0 -1 0 20 120 300 0 200 0 -1 0 30 130\n";
  std::string model;
  // Three missing textures call for three lookups, which makes a listing per texture show up as a
  // count of 3. The three rectangles have 12 vertices together, within the 16 given to the record.
  for (const char* texture : {"gone1.pcx", "gone2.pcx", "gone3.pcx"})
    model += std::string("texture ") + texture + " noobject\n" + wall;
  source.files.Add("scene/Box.MDL", model);
  context_.files = &source;
  context_.sceneFolder = "scene";

  SceneRecord first = RecordFor(RecordKind::kTexturedMesh, "box.mdl");
  first.sizes = {16, 16, 16, 4};
  // Missing textures don't make the load fail; the mesh is still built.
  EXPECT_EQ(LoadSceneObject(first, context_), LoadResult::kLoaded);
  EXPECT_EQ(source.lists, (std::map<std::string, int>{{"", 1}, {"scene", 1}}));

  // The name again differs in case from the model's "gone2.pcx". The content can't be decoded, and
  // yet the load succeeds; the single read counted at the end proves that the new file was found.
  source.files.Add("scene/GONE2.pcx", "not a picture");
  SceneRecord second = RecordFor(RecordKind::kTexturedMesh, "box.mdl");
  second.sizes = {16, 16, 16, 4};
  EXPECT_EQ(LoadSceneObject(second, context_), LoadResult::kLoaded);
  // The counts add up over both loads, so 2 means one listing of each folder per load.
  EXPECT_EQ(source.lists, (std::map<std::string, int>{{"", 2}, {"scene", 2}}));
  EXPECT_EQ(source.files.Reads("scene/GONE2.pcx"), 1);
}

}  // namespace
// Each model file read may write a limited number of lines, counted afresh for every load; a
// context without a limit passes every one on.
TEST_F(SceneDrawing, EachLoadWritesAtMostTheContextsLimitOfReaderLines) {
  MemoryFileSource files;
  std::string words;
  // 300 unknown words bring 300 lines, well over the 200 that the context lets through when the
  // test leaves its limit alone.
  for (int k = 0; k < 300; ++k)
    words += "word ";
  files.Add("words.stk", words);
  context_.files = &files;
  context_.sceneFolder = "";
  const std::string what = "[words.stk]: What is \"word\"? ";
  std::string twoHundred;
  for (int k = 0; k < 200; ++k)
    twoHundred += what;
  const std::string limited =
      twoHundred + "\nToo many messages from this model file; the rest are not shown.\n";
  // Both loads share one context and one sink. If the count ran on from the first load, the second
  // would add no reader lines; instead the whole limited text appears twice.
  for (int load = 0; load < 2; ++load) {
    SceneRecord strokes = RecordFor(RecordKind::kStrokes, "words.stk");
    strokes.sizes = {8, 8, 0, 2};
    EXPECT_EQ(LoadSceneObject(strokes, context_), LoadResult::kLoaded);
  }
  EXPECT_EQ(messages_.text, limited + limited);

  messages_.text.clear();
  context_.modelMessageLimit = 0;
  SceneRecord strokes = RecordFor(RecordKind::kStrokes, "words.stk");
  strokes.sizes = {8, 8, 0, 2};
  EXPECT_EQ(LoadSceneObject(strokes, context_), LoadResult::kLoaded);
  // Comparing the length is enough here: 300 lines of 29 characters make 8700, and a closing
  // notice or a dropped line would change that.
  EXPECT_EQ(messages_.text.size(), 300 * what.size());
}

}  // namespace gyrovue
