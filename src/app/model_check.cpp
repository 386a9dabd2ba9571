/*
 * Finds what is wrong with the model files a scene names by running the model readers and judging
 * what they write and how many table slots they fill. Each distinct object gets a trial read with
 * its own table sizes; when a table fills up, a second read with sizes estimated from the file's
 * text measures the need. Messages without a line number and those about sizes land on the scene
 * file's line, the rest on the model file's. One memory replays an object's problems for later
 * placements, another lets a file's own findings through once.
 */
#include "app/model_check.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "app/check_text.h"
#include "app/scene_config.h"
#include "foundation/allocation.h"
#include "foundation/path_resolution.h"
#include "foundation/slot_table.h"
#include "geometry/lights3d.h"
#include "geometry/strokes3d.h"
#include "geometry/texture_polygons3d.h"
#include "models/stroke_model_reader.h"
#include "models/text_tokens.h"
#include "models/textured_model_reader.h"

namespace gyrovue::app {

struct ModelChecker::ModelFile {
  std::string resolved;  // the name as it resolved from the scene's folder
  FileBytes bytes;
  bool firstTime = false;  // no object before this one named the file
};

namespace {

using scene::RecordKind;

// Every record of a stroke file has a keyword and at least one value; a stroke has nine.
constexpr std::int64_t kTokensPerStroke = 10;
constexpr std::int64_t kCornersPerWall = 4;

class LineSink final : public models::ModelMessageSink {
 public:
  void Write(std::string_view bytes, std::uint32_t line) override {
    lines.push_back({line, std::string(bytes)});
  }
  std::vector<ReaderLine> lines;
};

// What one reading of a model made: the reader's lines, the slots the model took in each table,
// and the line of the record a full table dropped (0 for none).
struct ReadUse {
  // False for any reader status but kRead; the lines and slot counts are filled in either way.
  bool read = false;
  std::vector<ReaderLine> lines;
  models::ModelTableSizes used;
  std::uint32_t fullAt = 0;
};

// Lets the message function itself write the text, so that ReadObject can recognise a full table
// by comparing whole strings, with no second copy of the wording to keep in step.
std::string TableFullText(RecordKind kind, std::uint32_t line, std::string_view name) {
  LineSink sink;
  if (kind == RecordKind::kTexturedMesh)
    models::messages::ModelTableFull(sink, line, name);
  else
    models::messages::StrokeTableFull(sink, line, name);
  return sink.lines.front().text;
}

int Slots(const std::unique_ptr<VertexTable>& table) {
  return table ? static_cast<int>(table->Count()) : 0;
}

models::ModelTableSizes UsedSlots(const models::ModelTables& group) {
  models::ModelTableSizes used;
  used.vertices = Slots(group.vertices);
  used.normals = Slots(group.normals);
  used.pairs = group.pairs ? static_cast<int>(group.pairs->Count()) : 0;
  // The qualified call takes SlotTable's own count, whatever Count a mesh class may declare.
  if (auto* mesh = dynamic_cast<geometry::ColorPolygons3D*>(group.object.get()))
    used.items = static_cast<int>(mesh->SlotTable::Count());
  if (auto* strokes = dynamic_cast<geometry::Strokes3D*>(group.object.get())) {
    used.items = static_cast<int>(strokes->Count());
    used.pairs = 0;  // strokes take no pairs; the reader gives them one slot all the same
  }
  return used;
}

// The clamp is done in 64 bits before the cast, so a huge estimate is cut to the table limit
// instead of wrapping. An estimate of 0 still gives one slot.
int Capped(std::int64_t slots) {
  return static_cast<int>(
      std::clamp<std::int64_t>(slots, 1, static_cast<std::int64_t>(SlotTable::kMaxCapacity)));
}

// Room for every wall the outline saw, each with corners of its own.
models::ModelTableSizes LargeMeshSizes(const ModelOutline& outline) {
  // An outline of 3 walls gives 4 polygon slots and 4 * 4 + 2 = 18 each of vertices, normals and
  // pairs; an empty outline still gets room for one wall.
  const auto walls = static_cast<std::int64_t>(outline.walls.size()) + 1;
  const int corners = Capped(kCornersPerWall * walls + 2);
  return {corners, corners, corners, Capped(walls)};
}

// Bounds the strokes by counting tokens instead of parsing them: 95 tokens can hold at most 9
// whole strokes, so 95 / 10 + 1 = 10 strokes are allowed for, with 20 vertices, 10 normals and the
// single pair slot.
models::ModelTableSizes LargeStrokeSizes(std::string_view text) {
  models::TokenReader tokens(text);
  models::Token token;
  std::int64_t count = 0;
  while (tokens.Next(token))
    ++count;
  const std::int64_t strokes =
      std::min<std::int64_t>(count / kTokensPerStroke + 1, geometry::Strokes3D::kMaxStrokes);
  return {Capped(2 * strokes), Capped(strokes), 1, Capped(strokes)};
}

// The smallest "objectwallstotal" whose tables (2W + 2 vertices, W + 1 normals, 2W + 2 pairs,
// W polygons) hold what a model took.
std::int64_t WallsNeeded(const models::ModelTableSizes& used) {
  // Solves 2W + 2 >= slots for the smallest W, rounding up: 9 slots give (9 - 1) / 2 = 4, and 2 *
  // 4 + 2 = 10 holds them, while 8 slots give 3.
  const auto half = [](int slots) { return slots <= 2 ? 0 : (std::int64_t{slots} - 1) / 2; };
  // The tightest table decides. With 3 polygons, 10 vertices, 5 normals and 12 pairs the
  // candidates are 3, 4, 4 and 5, so the answer is 5; the leading 1 keeps an empty model from
  // asking for 0.
  return std::max<std::int64_t>(
      {1, used.items, half(used.vertices), used.normals - 1, half(used.pairs)});
}

const char* ReasonOf(FileReadStatus status) {
  switch (status) {
    case FileReadStatus::kMissing:
      return "no such file";
    case FileReadStatus::kNotRegular:
      return "not a regular file";
    case FileReadStatus::kTooLarge:
      return "larger than any model file may be";
    case FileReadStatus::kNoMemory:
      return "no memory to read it";
    default:
      return "it cannot be read";
  }
}

std::string StrokeLineText(const std::string& text) {
  std::string line = ConsoleTextAsLine(text);
  const std::string_view question = "What is \"";
  const std::size_t start = line.find(question);
  // The word sits between the question's opening and the last two characters of the line, so "What
  // is "strok"?" yields strok. A line too short for both is returned as it is, since the unsigned
  // subtraction below would otherwise wrap.
  if (start == std::string::npos || line.size() < start + question.size() + 2) return line;
  const std::string word =
      line.substr(start + question.size(), line.size() - start - question.size() - 2);
  const std::string_view nearest =
      NearestWord(word, models::StrokeModelKeywords(), TypoDistance(word));
  if (!nearest.empty()) line += " (did you mean " + std::string(nearest) + "?)";
  return line;
}

// Only exact multiples are shortened, so no rounded figure is shown: 4194304 becomes "4 MiB", but
// 5000000 stays "5000000 bytes".
std::string ByteCount(std::uint64_t bytes) {
  constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
  if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
  return std::to_string(bytes) + " bytes";
}

// What is wrong with the object rectangle `texture` gives `wall`; "" when nothing is.
std::string RectangleFault(const OutlineWall& wall, const OutlineTexture& texture) {
  const std::string which = "the object rectangle " + Quoted(texture.objectName) +
                            " of the texture on line " + std::to_string(texture.line);
  const Vertex3D* c = wall.corners;
  Vertex3D placed[4];
  if (models::ObjectRectangleCorners(c, texture.a, texture.b, texture.c, texture.d, placed)) {
    // Corner 1 gives the vertical direction unless it is level with corner 0; then corner 3 does.
    // With d = 2, a corner 1 at height -3 and a corner 0 at 0 pass, while a corner 1 at height 3
    // is a fault.
    const Vertex3D& up = c[1].z == c[0].z ? c[3] : c[1];
    // The pointer must be below its first corner and above its second on the screen.
    if ((up.z > c[0].z) != (texture.d > 0)) return "";
    return which + " runs up from its first corner on this wall, so the pointer never finds it " +
           "in an upright view: with a height d " + (texture.d > 0 ? "above" : "below") +
           " 0, the wall's corner 1 must lie " + (texture.d > 0 ? "below" : "above") +
           " its corner 0";
  }
  // From here on the placement has failed, and the tests only look for the reason. The last
  // message is the fallback when neither of the two corner tests explains it.
  const std::string unplaced =
      which + " cannot be placed on this wall, so the texture is registered without it: ";
  if (c[2].x == c[0].x && c[2].y == c[0].y)
    return unplaced + "corners 0 and 2 are one above the other, and nothing gives its way along";
  if (c[1].z == c[0].z && c[3].z == c[0].z)
    return unplaced + "corners 0, 1 and 3 are at one height, and nothing says which way is up";
  return unplaced + "its corners would lie beyond what a float holds";
}

// Reads the object's model with the reader the viewer loads it with, without textures. A mesh
// needs `lights`.
ReadUse ReadObject(RecordKind kind, const std::string& name, const models::ModelTableSizes& sizes,
                   geometry::Lights3D* lights, const models::ModelReadOptions& options) {
  // The caller's options are copied so that the messages can go to a local sink. The lights are
  // dereferenced for a mesh only, which is why a stroke file can be read with a null pointer.
  LineSink sink;
  models::ModelReadOptions withSink = options;
  withSink.messages = &sink;
  models::ModelTables group;
  const models::ModelLoadResult result =
      kind == RecordKind::kTexturedMesh
          ? models::ReadTexturedModel(name.c_str(), sizes, group, *lights, nullptr,
                                      geometry::kShadingFormatRgb, true, withSink)
          : models::ReadStrokeModel(name.c_str(), sizes, group, nullptr,
                                    geometry::kShadingFormatRgb, true, withSink);
  ReadUse use;
  use.read = result.status == models::ModelReadStatus::kRead;
  // Counted here because the tables belong to the local group and go with it when this function
  // returns.
  use.used = UsedSlots(group);
  for (ReaderLine& line : sink.lines) {
    if (line.line != 0 && line.text == TableFullText(kind, line.line, name))
      use.fullAt = line.line;
    else
      use.lines.push_back(std::move(line));
  }
  return use;
}

// What a model read with tables large enough took, as the walls total it needs.
std::string WallsNeededText(const ReadUse& large, int largeWalls) {
  // If even the large tables filled up or the read failed, the slot counts are no measure of the
  // whole file, so only a lower bound is given.
  if (!large.read || large.fullAt != 0) return "more than " + std::to_string(largeWalls);
  const std::int64_t needed = WallsNeeded(large.used);
  std::string text = std::to_string(needed);
  if (needed > kMaxObjectWallsTotal)
    text += ", more than objectwallstotal may be (" + std::to_string(kMaxObjectWallsTotal) + ")";
  return text;
}

// The same for a stroke file, as the three counts of its "stroke" line.
std::string StrokeCountsNeededText(const ReadUse& large, int largeStrokes) {
  if (!large.read || large.fullAt != 0)
    return "more than " + std::to_string(largeStrokes) + " strokes";
  const models::ModelTableSizes& used = large.used;
  // Strokes, vertices, normals, in the order CheckStrokes prints the given counts: 12 strokes with
  // 24 vertices and 12 normals read "12 24 12".
  std::string text = std::to_string(used.items) + " " + std::to_string(used.vertices) + " " +
                     std::to_string(used.normals);
  if (std::max({used.items, used.vertices, used.normals}) > kMaxStrokeCount)
    text += ", more than a stroke count may be (" + std::to_string(kMaxStrokeCount) + ")";
  return text;
}

}  // namespace

// The folder is taken from the member sceneFile_, not from the parameter, which has been moved
// from by then. This relies on sceneFile_ being declared before sceneFolder_ in the class.
ModelChecker::ModelChecker(FileSource& files, std::string sceneFile, const CheckOptions& options,
                           FindingList& findings)
    : files_(files),
      sceneFile_(std::move(sceneFile)),
      sceneFolder_(FolderOf(sceneFile_)),
      options_(options),
      findings_(findings),
      textures_(files),
      lights_(TryNew<geometry::Lights3D>(1u)) {
  // Lights that were made but are not valid are dropped too, so CheckMesh has just one null test
  // to make.
  if (lights_ && lights_->IsValid() == 0) lights_.reset();
}

// Defined here, where Lights3D is a complete type: the header only declares it, and the unique_ptr
// needs the full type to delete it.
ModelChecker::~ModelChecker() = default;

void ModelChecker::ObjectProblem(const CheckedObject& object, std::string message) {
  // Recorded before the message is moved into the findings. The pointer is set only while Check
  // runs CheckFirst.
  if (problemsOfObject_ != nullptr) problemsOfObject_->push_back(message);
  findings_.Problem(sceneFile_, object.sceneLine, std::move(message));
}

// Tables or an object that could not be made concern the object's line, not the file.
void ModelChecker::SetUpFindings(const CheckedObject& object,
                                 const std::vector<ReaderLine>& lines) {
  for (const ReaderLine& line : lines) {
    if (line.line == 0) ObjectProblem(object, ConsoleTextAsLine(line.text));
  }
}

void ModelChecker::Check(const CheckedObject& object) {
  // Scenes place one model many times: what concerns an object's line is the same for each.
  const ObjectKey key{object.kind,          object.name,        object.sizes.vertices,
                      object.sizes.normals, object.sizes.pairs, object.sizes.items};
  const auto known = problemsOfObjects_.find(key);
  if (known != problemsOfObjects_.end()) {
    for (const std::string& message : known->second)
      findings_.Problem(sceneFile_, object.sceneLine, message);
    return;
  }
  // Indexing creates the entry even when no problem follows, so an object without problems is
  // remembered as well. A std::map does not move its elements, so the pointer stays good during
  // the check.
  problemsOfObject_ = &problemsOfObjects_[key];
  CheckFirst(object);
  problemsOfObject_ = nullptr;
}

void ModelChecker::CheckFirst(const CheckedObject& object) {
  ModelFile model;
  const models::ModelReadOptions options{files_, nullptr, sceneFolder_};
  const FileReadStatus status =
      models::ReadModelFile(object.name, options, model.bytes, model.resolved);
  if (status != FileReadStatus::kRead) {
    LineSink sink;
    if (object.kind == RecordKind::kTexturedMesh)
      models::messages::ModelOpenError(sink, object.name);
    else
      models::messages::StrokeOpenError(sink, object.name);
    ObjectProblem(object,
                  ConsoleTextAsLine(sink.lines.front().text) + " (" + ReasonOf(status) + ")");
    return;
  }
  findings_.NameFile(model.resolved);
  // Keyed by the resolved name, so differently written names that resolve alike count as one file.
  // A file that could not be read has returned above and is not marked as listed.
  model.firstTime = listed_.insert(model.resolved).second;
  if (object.kind == RecordKind::kTexturedMesh)
    CheckMesh(object, model);
  else
    CheckStrokes(object, model);
}

void ModelChecker::CheckMesh(const CheckedObject& object, const ModelFile& model) {
  if (!lights_) {
    ObjectProblem(object, "no memory to check " + Quoted(object.name));
    return;
  }
  const ModelOutline outline = OutlineTexturedModel(model.bytes.Text());
  const models::ModelReadOptions options{files_, nullptr, sceneFolder_};
  const ReadUse asGiven =
      ReadObject(RecordKind::kTexturedMesh, object.name, object.sizes, lights_.get(), options);
  SetUpFindings(object, asGiven.lines);
  // The second read serves only to work out the size to recommend; the file's own findings below
  // still come from the first.
  if (asGiven.fullAt != 0) {
    const models::ModelTableSizes largeSizes = LargeMeshSizes(outline);
    const ReadUse large =
        ReadObject(RecordKind::kTexturedMesh, object.name, largeSizes, lights_.get(), options);
    ObjectProblem(object, "objectwallstotal " + std::to_string(object.sizes.items) +
                              " is too small for " + object.name + ": it needs " +
                              WallsNeededText(large, largeSizes.items) +
                              "; as it is, the walls from line " + std::to_string(asGiven.fullAt) +
                              " of " + model.resolved + " on are dropped");
  }
  // Later objects with other sizes stop here: their size problems are reported above, but the
  // file's own lines would be the same again.
  if (!model.firstTime) return;
  for (const ReaderLine& line : asGiven.lines) {
    if (line.line != 0) findings_.Problem(model.resolved, line.line, ConsoleTextAsLine(line.text));
  }
  MeshFindings(model, outline);
}

void ModelChecker::CheckStrokes(const CheckedObject& object, const ModelFile& model) {
  const models::ModelReadOptions options{files_, nullptr, sceneFolder_};
  ReadUse read =
      ReadObject(RecordKind::kStrokes, object.name, object.sizes, lights_.get(), options);
  SetUpFindings(object, read.lines);
  // SetUpFindings has already seen the first read, and the message below needs its line number, so
  // both must come before the larger read replaces it.
  if (read.fullAt != 0) {
    const models::ModelTableSizes& given = object.sizes;
    const models::ModelTableSizes largeSizes = LargeStrokeSizes(model.bytes.Text());
    ReadUse large =
        ReadObject(RecordKind::kStrokes, object.name, largeSizes, lights_.get(), options);
    ObjectProblem(object, "the stroke counts " + std::to_string(given.items) + " " +
                              std::to_string(given.vertices) + " " + std::to_string(given.normals) +
                              " are too small for " + object.name + ": it needs " +
                              StrokeCountsNeededText(large, largeSizes.items) +
                              "; as it is, the strokes from line " + std::to_string(read.fullAt) +
                              " of " + model.resolved + " on are dropped");
    // The rest of the file, read whole, says what else is wrong.
    if (large.read && large.fullAt == 0) read = std::move(large);
  }
  if (!model.firstTime) return;
  for (const ReaderLine& line : read.lines) {
    if (line.line != 0) findings_.Problem(model.resolved, line.line, StrokeLineText(line.text));
  }
}

void ModelChecker::MeshFindings(const ModelFile& model, const ModelOutline& outline) {
  if (outline.stop) findings_.Problem(model.resolved, outline.stop->line, outline.stop->message);
  // Any unknown word may start an untextured wall, so this is a note and not a problem, and a word
  // with no keyword within distance 2 is passed over in silence.
  for (const auto& [line, word] : outline.untexturedWords) {
    const std::string_view nearest = NearestWord(word, models::TexturedModelKeywords(), 2);
    if (nearest.empty()) continue;
    findings_.Note(model.resolved, line,
                   Quoted(word) + " is no keyword, so it starts an untextured wall; did you mean " +
                       Quoted(nearest) + "?");
  }
  TextureFindings(model, outline);
  RectangleFindings(model, outline);
}

void ModelChecker::TextureFindings(const ModelFile& model, const ModelOutline& outline) {
  const std::string folders[] = {sceneFolder_, FolderOf(model.resolved)};
  std::set<std::string> judged;
  for (const OutlineTexture& texture : outline.textures) {
    const std::string path = ResolveFileName(files_, texture.name, folders);
    // A texture named on several lines is reported at the first of them only. The set is local, so
    // another model file using the same texture gets its own finding.
    if (!judged.insert(path).second) continue;
    const TextureVerdict& verdict = textures_.Judge(path);
    if (!verdict.knownKind) {
      findings_.Problem(model.resolved, texture.line,
                        Quoted(texture.name) + " is not a kind of texture the viewer loads: it " +
                            "takes .pcx, .bpc, .hpc, .tpc and .jpg files");
    } else if (!verdict.loaded) {
      LineSink sink;
      models::messages::TextureError(sink, texture.line, texture.name, verdict.storeMessage);
      findings_.Problem(model.resolved, texture.line, ConsoleTextAsLine(sink.lines.front().text));
    } else if (verdict.PixelBytes() > options_.textureMemoryBytes) {
      findings_.Note(model.resolved, texture.line,
                     Quoted(texture.name) + " takes " + std::to_string(verdict.PixelBytes()) +
                         " bytes at 2 a texel (" + std::to_string(verdict.width) + " x " +
                         std::to_string(verdict.height) + "), more than the texture memory of " +
                         ByteCount(options_.textureMemoryBytes) +
                         ", so the viewer cannot load it and its walls show their colours");
    }
  }
}

void ModelChecker::RectangleFindings(const ModelFile& model, const ModelOutline& outline) {
  for (const OutlineTexture& texture : outline.textures) {
    // An empty rectangle is a fault of the texture whatever wall carries it, so it is reported
    // once, on the texture's line. When both c and d are 0, only the width is named.
    if (!texture.hasObject || (texture.c != 0 && texture.d != 0)) continue;
    findings_.Problem(model.resolved, texture.line,
                      "the object rectangle " + Quoted(texture.objectName) + " has no " +
                          (texture.c == 0 ? "width (c is 0)" : "height (d is 0)") +
                          ", so the texture is registered without it and it cannot be pointed at");
  }
  // Whether a rectangle with a size can be placed depends on the corners of the wall, so one
  // texture may give a finding on several walls. Rectangles reported above are skipped, which also
  // means RectangleFault never sees d = 0.
  for (const OutlineWall& wall : outline.walls) {
    if (wall.kind == WallKind::kUntextured || wall.texture < 0) continue;
    const OutlineTexture& texture = outline.textures[static_cast<std::size_t>(wall.texture)];
    if (!texture.hasObject || texture.c == 0 || texture.d == 0) continue;
    std::string fault = RectangleFault(wall, texture);
    if (!fault.empty()) findings_.Problem(model.resolved, wall.line, std::move(fault));
  }
}

}  // namespace gyrovue::app
