/*
 * Builds a textured polygon object from a model file's text. ReadTexturedModel makes the tables
 * and the mesh, then ReadTexturedModelText runs a TexturedModelReader over the tokens. Texture and
 * flag records only change the reader's state; each wall record is then read whole, gets its
 * texture through TextureFor and is added to the mesh under that state. The value readers at
 * namespace level also take an optional trace, which notes the line of each value read and what
 * kind was expected where reading failed.
 */
#include "models/textured_model_reader.h"

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "foundation/allocation.h"
#include "foundation/ascii.h"
#include "foundation/path_resolution.h"
#include "geometry/lights3d.h"
#include "geometry/texture_polygons3d.h"
#include "imaging/pixmap/pixmap_store.h"
#include "models/read_progress.h"
#include "models/text_tokens.h"
#include "platform/texts.h"

namespace gyrovue::models {

namespace {

// The corner arrays are handed to ObjectRectangleCorners, which reads and writes four elements, so
// this must not be smaller than four.
constexpr int kCorners = kWallCorners;

constexpr std::string_view kNoMemoryText = texts::kNoManagerMemory;
// The store's text when it could not make room for a JPEG file's compressed bytes.
constexpr std::string_view kNoJpegMemoryText = texts::kNoJpegDataMemory;

using Record = TexturedRecord;

// One row of the keyword table. A row fills in only the fields its kind of record uses; for
// example "shading" clears kTextureUnshaded because set keeps its default of false, while
// "noshading" sets the same flag.
struct RecordKeyword {
  std::string_view keyword;
  Record record;
  WallMode mode = WallMode::kUntextured;  // kWall: the sides its texture covers
  geometry::TextureFlags flag{};          // kFlag: the texture flag of the walls that follow it
  bool set = false;                       // kFlag: set it, or clear it
};

// In the order the format lists them.
constexpr RecordKeyword kRecordKeywords[] = {
    {.keyword = "texture", .record = Record::kTexture},
    {.keyword = "notexture", .record = Record::kNoTexture},
    {.keyword = "shading", .record = Record::kFlag, .flag = geometry::kTextureUnshaded},
    {.keyword = "noshading",
     .record = Record::kFlag,
     .flag = geometry::kTextureUnshaded,
     .set = true},
    {.keyword = "zeroopaque", .record = Record::kFlag, .flag = geometry::kTextureZeroTransparent},
    {.keyword = "zerotransparent",
     .record = Record::kFlag,
     .flag = geometry::kTextureZeroTransparent,
     .set = true},
    {.keyword = "flash", .record = Record::kFlag, .flag = geometry::kTextureFlash, .set = true},
    {.keyword = "texturerectangle", .record = Record::kWall, .mode = WallMode::kBothSides},
    {.keyword = "singletexturerectangle", .record = Record::kWall, .mode = WallMode::kFrontOnly},
    {.keyword = "singlebacktexturerectangle", .record = Record::kWall, .mode = WallMode::kBackOnly},
    {.keyword = "doubletexturerectangle",
     .record = Record::kWall,
     .mode = WallMode::kSeparateSides},
};

// Derived from the table at compile time, so a keyword added there shows up here too. It has
// static storage, which lets TexturedModelKeywords return a span over it.
constexpr auto kRecordKeywordWords = [] {
  std::array<std::string_view, std::size(kRecordKeywords)> words{};
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = kRecordKeywords[i].keyword;
  return words;
}();

// Any word that is no keyword starts a wall without texture.
constexpr RecordKeyword kUntexturedWall{.keyword = "", .record = Record::kWall};

// Never fails: a word outside the table yields the untextured wall. A misspelt "textur brick.bmp"
// therefore starts a wall, "brick.bmp" is refused as its first colour value, and the reading ends
// there. The returned reference is to static data.
const RecordKeyword& RecordOf(std::string_view keyword) {
  for (const RecordKeyword& entry : kRecordKeywords) {
    if (EqualsIgnoringAsciiCase(keyword, entry.keyword)) return entry;
  }
  return kUntexturedWall;
}

// The value just read, or what it should have been when it could not be.
bool Traced(bool read, ValueTrace::Kind kind, const TokenReader& text, ValueTrace* trace) {
  if (trace == nullptr) return read;
  // The line is asked for only after a success. A token refused as a number has been pushed back,
  // and Line() holds only while the last token is not pushed back.
  if (read)
    trace->lines.push_back(text.Line());
  else
    trace->failed = kind;
  return read;
}

bool TracedInt(TokenReader& text, int& out, ValueTrace* trace) {
  return Traced(ReadInt(text, out), ValueTrace::Kind::kWholeNumber, text, trace);
}

bool TracedFloat(TokenReader& text, float& out, ValueTrace* trace) {
  return Traced(ReadFloat(text, out), ValueTrace::Kind::kNumber, text, trace);
}

// Three whole numbers, each limited to 0..255: -5 becomes 0 and 300 becomes 255. A number that
// does not fit an int is not limited but refused, which fails the colour.
bool ReadColour(TokenReader& text, ColorRGB& out, ValueTrace* trace) {
  int channels[3];
  for (int& channel : channels) {
    if (!TracedInt(text, channel, trace)) return false;
    // 256 must stay bright rather than wrap to black.
    channel = channel < 0 ? 0 : (channel > 255 ? 255 : channel);
  }
  MakeColorRGB(static_cast<std::uint8_t>(channels[0]), static_cast<std::uint8_t>(channels[1]),
               static_cast<std::uint8_t>(channels[2]), out);
  return true;
}

// Both limits are included.
bool InRange(int coordinate) {
  return coordinate >= -kMaxTexCoord && coordinate <= kMaxTexCoord;
}

// Both numbers are consumed before the range is checked, so a trace has the lines of both. When
// both are out of range, u is the one reported.
bool ReadTexCoord(TokenReader& text, geometry::TexCoord& out, ValueTrace* trace) {
  if (!TracedInt(text, out.u, trace) || !TracedInt(text, out.v, trace)) return false;
  if (InRange(out.u) && InRange(out.v)) return true;
  if (trace != nullptr) {
    trace->outOfRange = true;
    trace->outOfRangeValue = InRange(out.u) ? out.v : out.u;
  }
  return false;
}

// The && chain fixes the file order, position before normal, and stops at the first value that is
// not a number.
bool ReadCorner(TokenReader& text, Vertex3D& p, Vector3D& n, ValueTrace* trace) {
  return TracedFloat(text, p.x, trace) && TracedFloat(text, p.y, trace) &&
         TracedFloat(text, p.z, trace) && TracedFloat(text, n.x, trace) &&
         TracedFloat(text, n.y, trace) && TracedFloat(text, n.z, trace);
}

// Only a missing name counts as a failure in the trace. One that is too long or holds a NUL was
// still consumed, and the status tells the caller not to use it.
NameStatus TracedName(TokenReader& text, std::string& out, ValueTrace* trace) {
  const NameStatus status = ReadName(text, out);
  Traced(status != NameStatus::kMissing, ValueTrace::Kind::kName, text, trace);
  return status;
}

// The four numbers are read even when the name is unusable, so that they are not left behind to be
// taken for records. With kBadObject, objectStatus tells whether the name or a number was at
// fault.
TextureRecordEnd ReadObjectValues(TokenReader& text, TextureValues& out, ValueTrace* trace) {
  out.objectStatus = TracedName(text, out.objectName, trace);
  if (out.objectStatus == NameStatus::kMissing) return TextureRecordEnd::kBadObject;
  for (int* value : {&out.a, &out.b, &out.c, &out.d}) {
    if (!TracedInt(text, *value, trace)) return TextureRecordEnd::kBadObject;
  }
  return TextureRecordEnd::kRead;
}

// Holds the state that carries over from record to record: the current texture and the flags. It
// keeps references and a path view, so all of them must outlive the reader.
class TexturedModelReader {
 public:
  TexturedModelReader(TokenReader& text, geometry::TexturePolygons3D& mesh,
                      imaging::PixmapStore* store, std::string_view path,
                      const TextureLookup& lookup, ModelLoadError& error, ProgressReport& progress)
      : text_(text),
        mesh_(mesh),
        store_(store),
        path_(path),
        lookup_(lookup),
        error_(error),
        progress_(progress) {}

  // False when the progress report stopped the reading.
  bool ReadAll() {
    if (!progress_.Start()) return false;
    Token token;
    while (text_.Next(token)) {
      if (IsComment(token)) {
        text_.SkipLine();
        continue;
      }
      // A bad record ends the reading but not in failure: the walls added so far stay, the final
      // report is sent and the result is true.
      if (!ReadRecord(token)) break;
      if (!progress_.Record(text_.Position())) return false;
    }
    progress_.Finish();
    return true;
  }

 private:
  // False when the reading ends here.
  bool ReadRecord(const Token& token) {
    const RecordKeyword& entry = RecordOf(token.text);
    switch (entry.record) {
      case Record::kTexture:
        return ReadTextureRecord(token.line);
      case Record::kNoTexture:
        // Only the switch is turned off. The old values stay in texture_ but are not looked at
        // until another texture record replaces them.
        hasTexture_ = false;
        return true;
      case Record::kFlag:
        if (entry.set)
          flags_ |= entry.flag;
        else
          flags_ &= ~entry.flag;
        return true;
      case Record::kWall:
        break;
    }
    return ReadPolygonRecord(entry.mode, token.line);
  }

  // Makes a texture current for the walls that follow; no file is opened here. The four rectangle
  // numbers are zeroed when no named object applies, because texture_ is reused and would
  // otherwise keep those of an earlier record. TextureOfWall takes the zeros to mean that there is
  // no rectangle.
  bool ReadTextureRecord(std::uint32_t line) {
    const TextureRecordEnd end = ReadTextureValues(text_, texture_);
    if (end == TextureRecordEnd::kNoFileName) return false;
    // A file name that cannot be used leaves the walls that follow untextured, like a file the
    // store refuses; the rest of the record is read all the same, so the later walls stay.
    ReportUnusable(texture_.fileStatus, texture_.fileName, line);
    hasTexture_ = texture_.fileStatus == NameStatus::kRead;
    // hasObject has to be asked first: without an object part, objectStatus may still be that of
    // an earlier record. A missing name has no text to show.
    if (texture_.hasObject && texture_.objectStatus != NameStatus::kMissing)
      ReportUnusable(texture_.objectStatus, texture_.objectName, line);
    // Comes after the messages, so that an unusable name is reported even when the rest of the
    // record ends the reading.
    if (end != TextureRecordEnd::kRead) return false;
    // Without a usable name the texture covers its walls without a named rectangle.
    if (!texture_.hasObject || texture_.objectStatus != NameStatus::kRead)
      texture_.a = texture_.b = texture_.c = texture_.d = 0;
    return true;
  }

  void ReportUnusable(NameStatus status, const std::string& name, std::uint32_t line) {
    if (status == NameStatus::kTooLong) messages::NameTooLong(lookup_.messages, line, path_, name);
    if (status == NameStatus::kHasNul) messages::NameHasNul(lookup_.messages, line, path_, name);
  }

  // Reads all values before touching the mesh, so a record cut short adds no polygon. A texture
  // that cannot be loaded is no reason to stop: the wall is added with texture 0.
  bool ReadPolygonRecord(WallMode mode, std::uint32_t line) {
    WallValues wall;
    if (!ReadWallValues(text_, mode, wall)) return false;
    const std::uint32_t texture = mode != WallMode::kUntextured ? TextureOfWall(wall, line) : 0;
    // The wall gets a copy of the flags before flash is cleared, so flash serves one wall while
    // the other flags stay in force. After "flash" and two walls only the first has it, and an
    // untextured wall uses it up as well.
    const geometry::TextureFlags flags = flags_;
    flags_ &= ~geometry::kTextureFlash;
    const std::uint32_t index = mesh_.AddPolygonVertices(wall.positions, wall.normals, kCorners,
                                                         wall.front, wall.back, false, true);
    // Index 0 means that the polygon was not stored; the reading ends with the walls before it.
    if (index == 0) {
      messages::ModelTableFull(lookup_.messages, line, path_);
      return false;
    }
    SetTexture(index, mode, texture, wall, flags);
    return true;
  }

  // Maps the wall's mode to a texture and coordinates for the front and the back; a side given
  // texture 0 stays without one. An untextured wall makes no call, so its flags are not passed on
  // either.
  void SetTexture(std::uint32_t index, WallMode mode, std::uint32_t texture, const WallValues& wall,
                  geometry::TextureFlags flags) {
    switch (mode) {
      case WallMode::kBothSides:
        mesh_.SetPolygonTexture(index, kCorners, texture, texture, wall.frontCoords,
                                wall.frontCoords, flags, std::nullopt);
        break;
      case WallMode::kFrontOnly:
        mesh_.SetPolygonTexture(index, kCorners, texture, 0, wall.frontCoords, wall.frontCoords,
                                flags, std::nullopt);
        break;
      case WallMode::kBackOnly:
        // The file gives this mode a single set of coordinates, which ReadWallValues has copied
        // from frontCoords to backCoords.
        mesh_.SetPolygonTexture(index, kCorners, 0, texture, wall.backCoords, wall.backCoords,
                                flags, std::nullopt);
        break;
      case WallMode::kSeparateSides:
        mesh_.SetPolygonTexture(index, kCorners, texture, texture, wall.frontCoords,
                                wall.backCoords, flags, std::nullopt);
        break;
      case WallMode::kUntextured:
        break;
    }
  }

  // Runs for each textured wall, because the named rectangle is placed relative to that wall's own
  // corners. If either extent is zero or the corners cannot be worked out, the file is loaded
  // without object name and rectangle.
  std::uint32_t TextureOfWall(const WallValues& wall, std::uint32_t line) {
    if (!hasTexture_) return 0;
    Vertex3D corners[kCorners];
    const TextureValues& t = texture_;
    const bool named =
        t.c != 0 && t.d != 0 && ObjectRectangleCorners(wall.positions, t.a, t.b, t.c, t.d, corners);
    // The corners are filled in only when named is true, so they are passed on only then.
    return TextureFor(t.fileName.c_str(), named ? t.objectName.c_str() : nullptr,
                      named ? corners : nullptr, store_, lookup_, line, error_);
  }

  TokenReader& text_;
  geometry::TexturePolygons3D& mesh_;
  imaging::PixmapStore* store_;
  std::string_view path_;
  const TextureLookup& lookup_;
  ModelLoadError& error_;
  ProgressReport& progress_;

  // False as well when the last texture record had an unusable file name.
  bool hasTexture_ = false;
  TextureValues texture_;
  geometry::TextureFlags flags_;
};

}  // namespace

// Reads two colours, then for each corner a position, a normal and the coordinates the mode asks
// for. With four corners that makes 6 + 4 * 6 = 30 numbers untextured, 6 + 4 * 8 = 38 with one set
// of coordinates and 6 + 4 * 10 = 46 with separate sides. On false, out is filled only in part.
bool ReadWallValues(TokenReader& tokens, WallMode mode, WallValues& out, ValueTrace* trace) {
  if (!ReadColour(tokens, out.front, trace) || !ReadColour(tokens, out.back, trace)) return false;
  for (int k = 0; k < kCorners; ++k) {
    if (!ReadCorner(tokens, out.positions[k], out.normals[k], trace)) return false;
    // The coordinates stay as they were in out; SetTexture does not use them for this mode.
    if (mode == WallMode::kUntextured) continue;
    if (!ReadTexCoord(tokens, out.frontCoords[k], trace)) return false;
    if (mode == WallMode::kSeparateSides) {
      if (!ReadTexCoord(tokens, out.backCoords[k], trace)) return false;
    } else {
      out.backCoords[k] = out.frontCoords[k];
    }
  }
  return true;
}

// Reads the file name, then the word "object" with its name and four numbers, or "noobject". The
// result tells where the record broke off. The part word gets no entry in the trace's lines.
TextureRecordEnd ReadTextureValues(TokenReader& tokens, TextureValues& out, ValueTrace* trace) {
  out.fileStatus = TracedName(tokens, out.fileName, trace);
  if (out.fileStatus == NameStatus::kMissing) return TextureRecordEnd::kNoFileName;
  // The caller may reuse out from record to record, so an earlier object part must not linger.
  out.hasObject = false;
  Token part;
  if (!tokens.Next(part)) return TextureRecordEnd::kNoPart;
  if (EqualsIgnoringAsciiCase(part.text, "object")) {
    out.hasObject = true;
    return ReadObjectValues(tokens, out, trace);
  }
  if (EqualsIgnoringAsciiCase(part.text, "noobject")) return TextureRecordEnd::kRead;
  out.unknownPart.assign(part.text);
  return TextureRecordEnd::kUnknownPart;
}

// A word outside the table gives kWall, just as the reader treats it.
TexturedRecord TexturedRecordOf(std::string_view keyword) {
  return RecordOf(keyword).record;
}

std::span<const std::string_view> TexturedModelKeywords() {
  return kRecordKeywordWords;
}

// Records that are not walls also answer kUntextured, so this tells something only for words whose
// record is kWall.
WallMode WallModeOf(std::string_view keyword) {
  return RecordOf(keyword).mode;
}

// Places a rectangle on an upright wall: a and b are the offsets from corner 0 along the wall and
// in height, c and d the extents. For a wall (0,0,0), (0,0,300), (400,300,300), (400,300,0) the
// length is 500 and the direction (0.8, 0.6). With a=100, b=50, c=200, d=100 the result runs from
// (80,60,50) to (240,180,150).
bool ObjectRectangleCorners(const Vertex3D wall[4], int a, int b, int c, int d, Vertex3D out[4]) {
  const Vertex3D& c0 = wall[0];
  // The neighbour of corner 0 at another height. When corner 1 lies level with corner 0, the
  // wall's corners start along the horizontal edge and corner 3 is taken instead.
  const Vertex3D& c1 = wall[1].z == c0.z ? wall[3] : wall[1];
  const Vertex3D& c2 = wall[2];
  const float dz = c1.z - c0.z;
  const float dx = c2.x - c0.x;
  const float dy = c2.y - c0.y;
  const float length = SquareRoot(dx * dx + dy * dy);
  // Refuses walls without height or without horizontal length. Writing !(length > 0) catches NaN
  // too, which length <= 0 would let through.
  if (dz == 0 || !std::isfinite(dz) || !(length > 0) || !std::isfinite(length)) return false;
  const float hx = dx / length;
  const float hy = dy / length;
  // Either 1 or -1, so that heights count from corner 0 towards the opposite edge: with dz = -300,
  // an offset of 50 lies at c0.z - 50.
  const float s = dz / std::fabs(dz);
  const float along0 = static_cast<float>(a);
  // Added as floats, since the sum of two large ints could overflow.
  const float along1 = static_cast<float>(a) + static_cast<float>(c);
  const float up0 = static_cast<float>(b);
  const float up1 = static_cast<float>(b) + static_cast<float>(d);
  Vertex3D corners[4] = {
      {c0.x + hx * along0, c0.y + hy * along0, c0.z + s * up0},
      {c0.x + hx * along0, c0.y + hy * along0, c0.z + s * up1},
      {c0.x + hx * along1, c0.y + hy * along1, c0.z + s * up1},
      {c0.x + hx * along1, c0.y + hy * along1, c0.z + s * up0},
  };
  // Huge offsets or positions can still overflow a float. The caller's array is written only after
  // this check, so it is unchanged on false.
  for (const Vertex3D& corner : corners)
    if (!IsFinite(corner)) return false;
  for (int k = 0; k < 4; ++k)
    out[k] = corners[k];
  return true;
}

// Answers the store's id for the texture, or 0 when there is none. Without a store or a file name
// it answers 0 silently; a refused load is reported with the store's own text. The error is only
// ever raised here, so a later success does not hide an earlier lack of memory.
std::uint32_t TextureFor(const char* fileName, const char* objectName, const Vertex3D* corners,
                         imaging::PixmapStore* store, const TextureLookup& lookup,
                         std::uint32_t line, ModelLoadError& error) {
  if (store == nullptr || fileName == nullptr) return 0;
  // The scene's folder comes before the model's own.
  const std::string folders[] = {std::string(lookup.sceneFolder), std::string(lookup.modelFolder)};
  const std::string resolved = ResolveFileName(lookup.files, fileName, folders, lookup.listings);
  const std::uint32_t id =
      store->LoadFile(resolved.c_str(), objectName, corners, imaging::ImageKind::kUnknown, false);
  if (id != 0) return id;
  // Fetched right after the failed load, while it still speaks of this file; null is turned into
  // an empty reason.
  const char* storeText = store->LastMessage();
  const std::string_view reason = storeText != nullptr ? storeText : "";
  messages::TextureError(lookup.messages, line, fileName, reason);
  // Lack of memory is recognised only by the store's exact wording, so these constants must stay
  // equal to the texts the store gives.
  if (reason == kNoMemoryText || reason == kNoJpegMemoryText) error = ModelLoadError::kNoMemory;
  return 0;
}

bool ReadTexturedModelText(std::string_view text, geometry::TexturePolygons3D& mesh,
                           imaging::PixmapStore* store, std::string_view path,
                           const TextureLookup& lookup, ModelLoadError& error,
                           const ReadProgress* progress) {
  // The reader holds references to the tokens and the report, so both are locals that last for the
  // whole call.
  TokenReader tokens(text);
  ProgressReport report(progress, path, text.size());
  return TexturedModelReader(tokens, mesh, store, path, lookup, error, report).ReadAll();
}

ModelLoadResult ReadTexturedModel(const char* path, const ModelTableSizes& sizes,
                                  ModelTables& group, geometry::Lights3D& lights,
                                  imaging::PixmapStore* store, int shadingFormat, bool singleSided,
                                  const ModelReadOptions& options) {
  ModelLoadResult result;
  ModelMessageSink& sink = SinkOf(options);
  const std::string_view shownPath = path != nullptr ? path : "";
  if (!CreateModelTables(sizes, group, shownPath, sink, result.error)) return result;

  // A negative count asks for more polygons than any table may hold.
  const std::uint32_t capacity =
      sizes.items < 0 ? ~std::uint32_t{0} : static_cast<std::uint32_t>(sizes.items);
  auto* mesh =
      TryNew<geometry::TexturePolygons3D>(capacity, kCorners, *group.vertices, *group.normals,
                                          *group.pairs, lights, store, shadingFormat);
  // Handed to the group before the check, so that an invalid mesh is destroyed with it.
  group.object.reset(mesh);
  if (mesh == nullptr || !mesh->IsValid()) {
    messages::CannotCreateTexturePolygons(sink, shownPath);
    result.error = ModelLoadError::kNoMemory;
    return result;
  }
  mesh->SetShadingParameters(geometry::kSceneShadingDefaults);
  // Otherwise the mesh keeps the setting it was made with.
  if (singleSided) mesh->SetTwoSided(false);

  std::string resolved;
  FileBytes bytes;
  const FileReadStatus read = ReadModelFile(shownPath, options, bytes, resolved);
  if (read != FileReadStatus::kRead) {
    messages::ModelOpenError(sink, shownPath);
    result.error = ErrorOfUnreadFile(read);
    return result;
  }
  // Taken from the resolved name rather than the given path, because the model may have been found
  // in the scene's folder, and its textures are looked up beside it.
  const std::string modelFolder = FolderOf(resolved);
  const TextureLookup lookup{options.files, sink, options.sceneFolder, modelFolder,
                             options.listings};
  // The error goes in by reference: a texture without memory sets kNoMemory while the status can
  // still become kRead.
  const bool finished = ReadTexturedModelText(bytes.Text(), *mesh, store, shownPath, lookup,
                                              result.error, options.progress);
  result.status = finished ? ModelReadStatus::kRead : ModelReadStatus::kStopped;
  return result;
}

}  // namespace gyrovue::models
