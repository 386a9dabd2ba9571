/*
 * Turns raw bytes into runs of the scene, model and image readers and, in the last target, of the
 * whole viewer, with a MessageChecker looking at the messages that come out. Except for the scene
 * target, the first bytes of an input are a header choosing table sizes, memory, pixel format or
 * camera, and the rest is file content. The two model targets share one world of store and
 * in-memory files, the store target compares pixels across releases, and the whole-scene target
 * writes real files into a folder kept for the life of the process.
 */
#include "fuzz_inputs.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string_view>
#include <system_error>
#include <utility>

#include "app/viewer.h"
#include "foundation/file_source.h"
#include "geometry/lights3d.h"
#include "imaging/flat_memory_manager.h"
#include "imaging/pixmap/jpeg_pixmap_store.h"
#include "models/stroke_model_reader.h"
#include "models/textured_model_reader.h"
#include "platform/headless/headless_window.h"
#include "render/projector.h"

namespace gyrovue::fuzz {
namespace {

namespace fs = std::filesystem;

// These views span whole literals, so a null follows each; kModelName and kObjectName are passed
// on as bare data() pointers and depend on it.
constexpr std::string_view kSceneName = "scene.cfg";
constexpr std::string_view kModelName = "model.mdl";
constexpr std::string_view kImageStem = "image";
constexpr std::string_view kObjectName = "Picture";
constexpr std::string_view kSceneFolder = "scene";
constexpr std::uint64_t kPlentyOfMemory = std::uint64_t{64} << 20;
// Less than most of the sample scene's textures need together, so that the stores release.
constexpr std::uint64_t kShortOfMemory = std::uint64_t{96} << 10;
constexpr std::uint32_t kHandles = 900;
constexpr ColorRGB kBlackPalette[imaging::kPaletteEntries] = {};

struct NamedFile {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The sample scene's image files, read once: models name them as the gallery's do.
const std::vector<NamedFile>& GalleryTextures() {
  // Filled on the first call and shared by reference afterwards, so the folder is read once
  // however many inputs run.
  static const std::vector<NamedFile> textures = [] {
    std::vector<NamedFile> files;
    for (const auto& entry : fs::directory_iterator(GYROVUE_GALLERY)) {
      const std::string ext = entry.path().extension().string();
      // Whatever is not a scene or model file by its ending is taken as a texture.
      if (ext == ".cfg" || ext == ".mdl" || ext == ".stk") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      files.push_back({entry.path().filename().string(),
                       {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()}});
    }
    return files;
  }();
  return textures;
}

std::string_view AsText(Input input) {
  return {reinterpret_cast<const char*>(input.data()), input.size()};
}

// Bytes past the end read as zero, so a short or empty input still makes a full set of choices.
std::uint8_t ByteAt(Input input, std::size_t i) {
  return i < input.size() ? input[i] : 0;
}

// subspan must not start past the end, hence the test; a two-byte input after a header of two is
// simply empty.
Input After(Input input, std::size_t header) {
  return input.size() > header ? input.subspan(header) : Input{};
}

// Bit 1 picks the budget while PixelFormatCode takes bit 0 of the same byte: 0 gives ample memory
// with code 2, and 3 gives the short budget with code 3. The result can be null, which callers
// test.
std::unique_ptr<imaging::ListMemoryManager> MemoryFor(std::uint8_t choice) {
  return imaging::StartMemoryManager(kHandles,
                                     (choice & 2) != 0 ? kShortOfMemory : kPlentyOfMemory);
}

int PixelFormatCode(std::uint8_t choice) {
  return (choice & 1) != 0 ? 3 : 2;
}

// The table sizes a scene file may give an object: the usual ones, small ones that fill up,
// refused ones; the last case leaves the model file out.
struct Shape {
  models::ModelTableSizes sizes;
  bool modelPresent = true;
};

// Only the remainder by 8 counts, so 0 and 8 both give the usual sizes, which is also what an
// empty input gets. Stroke models have no pairs in the usual and small shapes.
Shape ShapeFor(std::uint8_t choice, bool strokes) {
  const models::ModelTableSizes usual =
      strokes ? models::ModelTableSizes{24, 12, 0, 12} : models::ModelTableSizes{62, 31, 62, 30};
  const models::ModelTableSizes small =
      strokes ? models::ModelTableSizes{4, 2, 0, 2} : models::ModelTableSizes{8, 4, 8, 3};
  switch (choice % 8) {
    case 1:
      return {small};
    // Cases 2 to 5 each put -1 in a single table and keep the others usual, so bad sizes are met
    // one table at a time.
    case 2:
      return {{-1, usual.normals, usual.pairs, usual.items}};
    case 3:
      return {{usual.vertices, -1, usual.pairs, usual.items}};
    case 4:
      return {{usual.vertices, usual.normals, -1, usual.items}};
    case 5:
      return {{usual.vertices, usual.normals, usual.pairs, -1}};
    case 6:
      return {usual, false};
    case 7:
      // About five times the usual textured sizes in the same proportions: normals half the
      // vertices, items one fewer than normals. Strokes get these too, pairs included.
      return {{316, 158, 316, 157}};
    default:
      return {usual};
  }
}

// The store and the files of a model target.
struct ModelWorld {
  // Byte 0 chooses the shape, byte 1 the memory and pixel format, and the model text starts at
  // byte 2. The store stays null when there is no memory manager.
  explicit ModelWorld(Input input, bool strokes)
      : shape(ShapeFor(ByteAt(input, 0), strokes)), memory(MemoryFor(ByteAt(input, 1))) {
    for (const NamedFile& texture : GalleryTextures())
      files.Add(std::string(kSceneFolder) + "/" + texture.name, texture.bytes);
    if (shape.modelPresent)
      files.Add(std::string(kSceneFolder) + "/" + std::string(kModelName), After(input, 2));
    // An item count of -1 is raised to 1, so the store is still asked for 2 entries rather than a
    // negative number; 30 items ask for 60. The cap below keeps the doubling within int.
    const int items = std::max(shape.sizes.items, 1);
    if (memory)
      store = std::make_unique<imaging::JpegPixmapStore>(
          static_cast<std::uint32_t>(2 * std::min(items, 1 << 20)), *memory, files,
          [](imaging::JpegStatus, const char*) {});
    if (store) {
      store->SetPixelFormat(imaging::PixelFormatFromCode(PixelFormatCode(ByteAt(input, 1))));
      store->SetPalette(kBlackPalette, 0, 0);
    }
  }

  // Reads every pixel of every image the model registered.
  void TouchTextures() {
    if (!store) return;
    // Ids start at 1, since 0 is the answer of a failed load; ids not in use are skipped.
    for (imaging::ImageId id = 1; id <= store->Capacity(); ++id) {
      if (!store->IsValidID(id)) continue;
      const imaging::PixelHold hold = store->HoldPixels(id);
      if (!hold.Held()) continue;
      volatile std::uint8_t sink = 0;
      // The last byte of each row, padding included, stands for the row: with rowBytes 100, row 2
      // reads offset 299. The volatile sink keeps the compiler from dropping the reads.
      for (int y = 0; y < hold.height; ++y)
        sink = sink ^ hold.pixels[static_cast<std::size_t>(y) * hold.rowBytes + hold.rowBytes - 1];
      store->ReleaseHold(id);
    }
  }

  // Order matters: the store is built from memory and files, and members are destroyed in reverse,
  // so it must stay declared after both.
  Shape shape;
  MemoryFileSource files;
  std::unique_ptr<imaging::ListMemoryManager> memory;
  std::unique_ptr<imaging::JpegPixmapStore> store;
};

// A store whose release step the target can call, as running short of memory would.
class ReleasingStore final : public imaging::JpegPixmapStore {
 public:
  using JpegPixmapStore::JpegPixmapStore;
  // True only when the swap-out was done; RunStore ends its round on false, as there is then no
  // restore to compare.
  bool Release(imaging::ImageId id) { return SwapOut(id).result == imaging::StepResult::kDone; }
};

// The image's pixels row by row, without the padding of its block; empty when not held.
std::vector<std::uint8_t> PixelsOf(imaging::PixmapStore& store, imaging::ImageId id) {
  const imaging::PixelHold hold = store.HoldPixels(id);
  if (!hold.Held()) return {};
  // The visible width, not the stride in hold.rowBytes. Padding is no part of the image, and
  // comparing it could report a change where no pixel differs.
  const auto rowBytes = static_cast<std::size_t>(hold.width) * hold.bytesPerPixel;
  std::vector<std::uint8_t> pixels;
  pixels.reserve(rowBytes * static_cast<std::size_t>(hold.height));
  for (int y = 0; y < hold.height; ++y) {
    const std::uint8_t* row = hold.pixels + static_cast<std::size_t>(y) * hold.rowBytes;
    pixels.insert(pixels.end(), row, row + rowBytes);
  }
  // The hold ends here and the caller keeps a copy, so the image can be released and restored
  // while the earlier pixels remain for comparison.
  store.ReleaseHold(id);
  return pixels;
}

// The choice matters only for kXpc, which uses bits 2 and 3, clear of the memory and format bits:
// 4 gives index 1, ".hpc", and 12 gives index 3, ".hpc" again.
std::string ImageName(ImageFamily family, std::uint8_t choice) {
  static constexpr std::string_view kXpc[] = {".bpc", ".hpc", ".tpc", ".hpc"};
  switch (family) {
    case ImageFamily::kPcx:
      return std::string(kImageStem) + ".pcx";
    case ImageFamily::kXpc:
      return std::string(kImageStem) + std::string(kXpc[(choice >> 2) & 3]);
    case ImageFamily::kJpeg:
      break;
  }
  return std::string(kImageStem) + ".jpg";
}

// A folder of this process's own for the whole-scene target, with the gallery's textures; it
// goes when the process ends.
class OwnFolder {
 public:
  OwnFolder() : path_((fs::temp_directory_path() / "gyrovue-fuzz-XXXXXX").string()) {
    // mkdtemp replaces the X's in place, so from here on path_ names the folder really created.
    if (mkdtemp(path_.data()) == nullptr) std::abort();
    for (const NamedFile& texture : GalleryTextures()) {
      std::ofstream out(path_ + "/" + texture.name, std::ios::binary);
      out.write(reinterpret_cast<const char*>(texture.bytes.data()),
                static_cast<std::streamsize>(texture.bytes.size()));
    }
  }
  ~OwnFolder() {
    // The error_code form reports a failed removal instead of throwing from a destructor.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  // A copy would remove the same folder a second time, while the other still used it.
  OwnFolder(const OwnFolder&) = delete;
  OwnFolder& operator=(const OwnFolder&) = delete;
  const std::string& Path() const { return path_; }

 private:
  std::string path_;
};

const std::string& SceneFolder() {
  static const OwnFolder folder;
  return folder.Path();
}

void WriteFile(const std::string& path, std::string_view bytes) {
  // Truncating matters because every input reuses the same paths: a shorter file must not keep the
  // tail of the last one. The stream closes on return, so the bytes are written out before the
  // viewer opens the file.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

constexpr std::string_view kModelSeparator = "\n%%model\n";
// The records that follow the fuzzed settings: the fuzzed model as a place of walls and, away
// from it, as a place of strokes.
constexpr std::string_view kSceneRecords =
    "\nobjectstotal 3\nobject model.mdl 0 0 0\nstroke model.mdl 0 1200 0 16 32 16\n";

struct Camera {
  Vertex3D position;
  float yaw = 0;
  float pitch = 0;
  bool stillSecondFrame = false;
  bool shortOfMemory = false;
};

// Must match what CameraFor reads: bytes 0 to 3 for the position, 4 for yaw, 5 for pitch and 6 for
// flags.
constexpr std::size_t kCameraBytes = 7;

Camera CameraFor(Input input) {
  const auto coordinate = [&input](std::size_t i) {
    // Low byte first, then read as signed: D0 07 is 2000, giving 100.0. The range is -1638.4 to
    // 1638.35.
    const auto raw = static_cast<std::int16_t>(ByteAt(input, i) | (ByteAt(input, i + 1) << 8));
    return static_cast<float>(raw) * 0.05f;
  };
  Camera camera;
  camera.position = {coordinate(0), coordinate(2), 0};
  // The signed byte gives yaw -384 to 381 and, on the next line, pitch -64 to 63.5.
  camera.yaw = static_cast<float>(static_cast<std::int8_t>(ByteAt(input, 4))) * 3.0f;
  camera.pitch = static_cast<float>(static_cast<std::int8_t>(ByteAt(input, 5))) * 0.5f;
  camera.stillSecondFrame = (ByteAt(input, 6) & 1) != 0;
  camera.shortOfMemory = (ByteAt(input, 6) & 2) != 0;
  return camera;
}

}  // namespace

// Collects the input's own text and the file names made up here, for the checker to be built with.
// A new made-up name that messages can quote belongs in this list too.
std::vector<std::string> QuotedFor(Input input) {
  std::vector<std::string> quoted = {std::string(AsText(input)), std::string(kModelName),
                                     std::string(kSceneName)};
  for (const ImageFamily family : {ImageFamily::kPcx, ImageFamily::kXpc, ImageFamily::kJpeg}) {
    // Steps of 4 walk through bits 2 and 3, reaching each kXpc ending; the other families just
    // repeat their one name.
    for (std::uint8_t choice = 0; choice < 16; choice += 4)
      quoted.push_back(ImageName(family, choice));
  }
  return quoted;
}

// The whole input is the scene file, with no header. The callback refuses every record, so no
// model is read and only the scene reader's own work is exercised.
void RunSceneConfig(Input input, MessageChecker& checker) {
  MemoryFileSource files;
  files.Add(std::string(kSceneName), input);
  CheckedSceneSink sink(checker);
  app::Settings settings;
  std::unique_ptr<scene::SceneManager> scene;
  app::ReadSceneConfig(
      files, std::string(kSceneName), sink, settings,
      [](scene::SceneRecord&) { return scene::LoadResult::kFailed; }, scene);
}

// The group is declared after the world and so destroyed before it, leaving the store alive as
// long as the tables read against it. The reader's result is not looked at: images left in the
// store are touched either way.
void RunTexturedModel(Input input, MessageChecker& checker) {
  ModelWorld world(input, false);
  if (!world.store || !world.store->IsValid()) return;
  CheckedModelSink sink(checker);
  geometry::Lights3D lights(1);
  lights.AddLight(Vertex3D{10000.0f, -1000.0f, 10000.0f}, ColorRGB{127, 127, 127});
  models::ModelTables group;
  const models::ModelReadOptions options{world.files, &sink, kSceneFolder};
  models::ReadTexturedModel(kModelName.data(), world.shape.sizes, group, lights, world.store.get(),
                            PixelFormatCode(ByteAt(input, 1)), true, options);
  world.TouchTextures();
}

// Same header as the textured target, but with the stroke table sizes, no lights and no pass over
// the pixels afterwards.
void RunStrokeModel(Input input, MessageChecker& checker) {
  ModelWorld world(input, true);
  if (!world.store || !world.store->IsValid()) return;
  CheckedModelSink sink(checker);
  models::ModelTables group;
  const models::ModelReadOptions options{world.files, &sink, kSceneFolder};
  models::ReadStrokeModel(kModelName.data(), world.shape.sizes, group, world.store.get(),
                          PixelFormatCode(ByteAt(input, 1)), true, options);
}

// Loads one image, then makes it leave memory twice and come back by two routes, comparing each
// result with the first copy. Byte 0 holds the choices and the image file follows.
void RunStore(ImageFamily family, Input input, MessageChecker& checker) {
  const std::uint8_t choice = ByteAt(input, 0);
  const std::string name = ImageName(family, choice);
  MemoryFileSource files;
  files.Add(name, After(input, 1));
  const std::unique_ptr<imaging::ListMemoryManager> memory = MemoryFor(choice);
  if (!memory) return;
  ReleasingStore store(4, *memory, files, [](imaging::JpegStatus, const char*) {});
  if (!store.IsValid()) return;
  store.SetPixelFormat(imaging::PixelFormatFromCode(PixelFormatCode(choice)));
  store.SetPalette(kBlackPalette, 0, 0);
  const Vertex3D corners[4] = {{0, 0, 100}, {0, 0, 0}, {100, 0, 0}, {100, 0, 100}};
  const imaging::ImageId id = store.LoadFile(name.c_str(), kObjectName.data(), corners,
                                             imaging::ImageKind::kUnknown, false);
  if (id == 0) {
    // As the model reader shows a refusal.
    checker.Check(Writer::kModelReader,
                  "\a[" + name + "]:ERROR:" + std::string(store.LastMessage()) + "\a!! ");
    return;
  }
  const std::vector<std::uint8_t> first = PixelsOf(store, id);
  // With no pixels to compare against, or an image that will not leave memory, the round ends
  // without a complaint.
  if (first.empty() || !store.Release(id)) return;
  // Offers the store an idle restore before the pixels are asked for. An empty copy afterwards is
  // no failure, as the image may not be held again; only differing pixels are.
  store.SwapInOne();
  const std::vector<std::uint8_t> idle = PixelsOf(store, id);
  if (!idle.empty() && idle != first) checker.Fail(name + ": the idle restore changed the pixels");
  // Released again, this time with no SwapInOne, so the hold inside PixelsOf has to bring the
  // image back.
  if (!store.Release(id)) return;
  const std::vector<std::uint8_t> accessed = PixelsOf(store, id);
  if (!accessed.empty() && accessed != first)
    checker.Fail(name + ": a restore on access changed the pixels");
}

void RunWholeScene(Input input, MessageChecker& checker) {
  const Camera camera = CameraFor(input);
  const std::string_view rest = AsText(After(input, kCameraBytes));
  // Only the first separator splits. In "a\n%%model\nb" it is found at 1 and is 9 long, so the
  // settings are "a" and the model starts at 10, "b". Without one, substr takes all the rest as
  // settings and the model file is empty.
  const std::size_t split = rest.find(kModelSeparator);
  const std::string_view settings = rest.substr(0, split);
  const std::string_view model = split == std::string_view::npos
                                     ? std::string_view{}
                                     : rest.substr(split + kModelSeparator.size());
  const std::string& folder = SceneFolder();
  // The records begin with a newline, so settings that stop in mid-line do not swallow the first
  // of them.
  WriteFile(folder + "/" + std::string(kSceneName),
            std::string(settings) + std::string(kSceneRecords));
  WriteFile(folder + "/" + std::string(kModelName), model);

  platform::headless::HeadlessWindow window;
  CheckedModelSink sink(checker);
  app::ViewerOptions options;
  options.textureMemoryBytes = camera.shortOfMemory ? kShortOfMemory : kPlentyOfMemory;
  options.modelMessages = &sink;
  options.splashFolder = folder;
  // Two draw threads: the bands are exercised, and an input costs two thread starts rather than
  // one per core (under the sanitizers that cost dwarfs the frames).
  options.drawThreads = 2;
  {
    // The inner block destroys the viewer before the message boxes are read, so any shown while it
    // closes are checked too; the window and sink outlive it.
    app::Viewer viewer(window, options);
    if (viewer.StartViewer(platform::SizeChoice::kSmall) &&
        viewer.OpenScene(folder + "/" + std::string(kSceneName))) {
      render::Projector& projector = *viewer.MainProjector();
      projector.SetPosition(camera.position);
      projector.Yaw(camera.yaw);
      projector.Pitch(camera.pitch);
      viewer.DrawFrame(false);
      viewer.DrawFrame(camera.stillSecondFrame);
      // At most four idle steps, fewer once one answers false, which bounds the time an input
      // takes.
      for (int turn = 0; turn < 4 && viewer.IdleStep(); ++turn) {
      }
    }
  }
  // Reached even when the viewer did not start or the scene did not open, since the boxes of those
  // failures need checking as well.
  for (const platform::headless::MessageBoxRecord& box : window.MessageBoxes()) {
    if (box.caption != "ERROR") checker.Fail("a message box captioned " + box.caption);
    checker.Check(Writer::kBox, box.text);
  }
}

}  // namespace gyrovue::fuzz
