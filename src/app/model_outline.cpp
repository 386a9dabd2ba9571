/*
 * Walks a textured model text record by record and builds an outline of its textures and walls,
 * with the place and reason if reading ends early. Run hands each word to Record, which passes
 * texture and wall words on to Texture and Wall; these pull their values from the same token
 * reader, so each record must be consumed exactly before the next begins. Texture leaves the index
 * of the texture in force in current_, and Wall stores it with each wall. A record that cannot be
 * read sets outline_.stop, which ends the loop. For walls, WallStop first compares the counts of
 * values per line, so that the message can point at the line that caused the trouble instead of
 * the one where it surfaced.
 */
#include "app/model_outline.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/check_text.h"
#include "models/text_tokens.h"
#include "models/textured_model_reader.h"

namespace gyrovue::app {
namespace {

using models::Token;

using models::kMaxTexCoord;

constexpr int kColourValues = 6;
// Larger than any line compared with it, so passing it as `before` lets FindOddLine judge every
// line.
constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kDropsTheRest =
    "; the reading stops here, dropping the rest of the file";

// Position and normal take 3 + 3 numbers, and each u v pair adds 2: 6 without texture, 8 with one
// pair, 10 with separate sides. CornerLayout spells out the same layouts and is printed beside
// this count, so the two must change together.
int NumbersPerCorner(WallKind kind) {
  switch (kind) {
    case WallKind::kUntextured:
      return 6;
    case WallKind::kSeparateSides:
      return 10;
    default:
      return 8;
  }
}

std::string_view CornerLayout(WallKind kind) {
  switch (kind) {
    case WallKind::kUntextured:
      return "x y z, normal x y z";
    case WallKind::kSeparateSides:
      return "x y z, normal x y z, front u v, back u v";
    default:
      return "x y z, normal x y z, u v";
  }
}

// What stood where a value should have been.
struct Found {
  bool end = true;  // the text ended
  std::string text;
  std::uint32_t line = kNoLine;
  const char* expected = "a number";
  bool outOfRange = false;  // a texture coordinate that was read but is too large
};

const char* ExpectedOf(models::ValueTrace::Kind kind) {
  switch (kind) {
    case models::ValueTrace::Kind::kWholeNumber:
      return "a whole number";
    case models::ValueTrace::Kind::kName:
      return "a name";
    case models::ValueTrace::Kind::kNumber:
      break;
  }
  return "a number";
}

std::string Described(const Found& found) {
  // The end is tested first because `line` is then still kNoLine and would print as 4294967295.
  if (found.end) return "the file ends where " + std::string(found.expected) + " should be";
  if (found.outOfRange) {
    return "line " + std::to_string(found.line) + " has the texture coordinate " + found.text +
           ", beyond " + std::to_string(kMaxTexCoord);
  }
  return "line " + std::to_string(found.line) + " has " + Quoted(found.text) + " where " +
         found.expected + " should be";
}

// A line whose count of values stands out in a wall's record: colours after the word that starts
// it, then one line per corner, as model files are written. `lines` holds the line of that word
// and of each value read; lines from `before` on are not judged.
struct OddLine {
  std::uint32_t line = 0;
  int count = 0;
};

std::optional<OddLine> FindOddLine(const std::vector<std::uint32_t>& lines, int perCorner,
                                   std::uint32_t before) {
  std::vector<OddLine> counts;
  for (const std::uint32_t line : lines) {
    if (counts.empty() || counts.back().line != line)
      counts.push_back({line, 1});
    else
      ++counts.back().count;
  }
  // Counts are judged only if the first line holds the word and its six colours, 7 in all. A wall
  // laid out otherwise, say all on one line, gives no answer, because its line counts say nothing
  // about its corners.
  if (counts.empty() || counts.front().count != 1 + kColourValues) return std::nullopt;
  for (std::size_t i = 1; i < counts.size() && counts[i].line < before; ++i) {
    if (counts[i].count != perCorner) return counts[i];
  }
  return std::nullopt;
}

class Outliner {
 public:
  explicit Outliner(std::string_view text) : tokens_(text) {}

  ModelOutline Run() {
    Token token;
    // `stop` is tested before Next, so no further word is taken once a record has failed.
    while (!outline_.stop && tokens_.Next(token)) {
      if (models::IsComment(token)) {
        tokens_.SkipLine();
        continue;
      }
      Record(token);
    }
    // Moves the result out of the member, so Run is good for one call per Outliner.
    return std::move(outline_);
  }

 private:
  struct WallLines {
    std::vector<std::uint32_t> lines;
    std::string keyword;
    WallKind kind = WallKind::kUntextured;
  };

  void Record(const Token& token) {
    switch (models::TexturedRecordOf(token.text)) {
      case models::TexturedRecord::kTexture:
        Texture(token.line);
        break;
      case models::TexturedRecord::kNoTexture:
        current_ = -1;
        break;
      case models::TexturedRecord::kFlag:
        break;
      case models::TexturedRecord::kWall:
        Wall(token);
        break;
    }
  }

  // What stands where the value that `trace` could not read should have been.
  Found FoundAfter(const models::ValueTrace& trace) {
    Found found;
    found.expected = ExpectedOf(trace.failed);
    // The value was read and is already past the reader, so it comes from the trace; the next
    // token would be the wrong one to report. Its line is the last one the trace recorded.
    if (trace.outOfRange) {
      found.end = false;
      found.outOfRange = true;
      found.text = std::to_string(trace.outOfRangeValue);
      found.line = trace.lines.back();
      return found;
    }
    Token token;
    if (!tokens_.Next(token)) return found;
    // Put back, so that looking at the token does not consume it.
    tokens_.PushBack(token);
    found.end = false;
    found.text = std::string(token.text);
    found.line = token.line;
    return found;
  }

  // Only records the stop; the caller must still return, and a second call would replace the first
  // message.
  void Stop(std::uint32_t line, std::string message) {
    outline_.stop = OutlineStop{line, std::move(message)};
  }

  void Texture(std::uint32_t line);
  void Wall(const Token& token);
  void WallStop(const OutlineWall& wall, const Found& found);

  models::TokenReader tokens_;
  ModelOutline outline_;
  // Index into outline_.textures, or -1 for none. An index stays valid when the vector grows,
  // where a pointer would not.
  int current_ = -1;
  // The lines of the values of the wall being read, and of the last wall read whole.
  std::vector<std::uint32_t> lines_;
  std::optional<WallLines> lastWall_;
};

void Outliner::Texture(std::uint32_t line) {
  models::TextureValues values;
  models::ValueTrace trace;
  switch (models::ReadTextureValues(tokens_, values, &trace)) {
    case models::TextureRecordEnd::kNoFileName:
      Stop(line, "the texture record has no usable file name: the file ends first" +
                     std::string(kDropsTheRest));
      return;
    case models::TextureRecordEnd::kNoPart:
      Stop(line,
           "the texture record ends with the file, before \"object NAME a b c d\" or "
           "\"noobject\"");
      return;
    case models::TextureRecordEnd::kBadObject:
      Stop(line, "\"object\" takes a name and four whole numbers a b c d, and " +
                     Described(FoundAfter(trace)) + std::string(kDropsTheRest));
      return;
    case models::TextureRecordEnd::kUnknownPart:
      Stop(line,
           "after the texture's file name comes \"object NAME a b c d\" or \"noobject\", not " +
               Quoted(values.unknownPart) + std::string(kDropsTheRest));
      return;
    case models::TextureRecordEnd::kRead:
      break;
  }
  // The reader reports a name it cannot use and leaves the walls that follow untextured, or the
  // texture without its rectangle.
  if (values.fileStatus != models::NameStatus::kRead) {
    current_ = -1;
    return;
  }
  OutlineTexture texture;
  texture.line = line;
  texture.name = std::move(values.fileName);
  // An object whose name could not be used counts as none, and a to d then stay 0.
  texture.hasObject = values.hasObject && values.objectStatus == models::NameStatus::kRead;
  if (texture.hasObject) {
    texture.objectName = std::move(values.objectName);
    texture.a = values.a;
    texture.b = values.b;
    texture.c = values.c;
    texture.d = values.d;
  }
  outline_.textures.push_back(std::move(texture));
  // Taken after the push, so the first texture gives 0.
  current_ = static_cast<int>(outline_.textures.size()) - 1;
}

void Outliner::Wall(const Token& token) {
  OutlineWall wall;
  wall.line = token.line;
  wall.keyword = std::string(token.text);
  wall.kind = models::WallModeOf(token.text);
  wall.texture = current_;
  if (wall.kind == WallKind::kUntextured)
    outline_.untexturedWords.emplace_back(wall.line, wall.keyword);
  models::WallValues values;
  models::ValueTrace trace;
  const bool read = models::ReadWallValues(tokens_, wall.kind, values, &trace);
  // The starting word's line goes in front of the value lines; FindOddLine counts on it when it
  // expects 7 on the first line.
  lines_.assign(1, token.line);
  lines_.insert(lines_.end(), trace.lines.begin(), trace.lines.end());
  // lastWall_ is still the wall before this one here, which is what WallStop needs; it is replaced
  // only after a whole read.
  if (!read) {
    WallStop(wall, FoundAfter(trace));
    return;
  }
  std::copy(std::begin(values.positions), std::end(values.positions), std::begin(wall.corners));
  // Copies the keyword, so it has to come before `wall` is moved into the outline.
  lastWall_ = WallLines{lines_, wall.keyword, wall.kind};
  outline_.walls.push_back(std::move(wall));
}

void Outliner::WallStop(const OutlineWall& wall, const Found& found) {
  const std::string stopsAt =
      found.end ? "at the end of the file" : "on line " + std::to_string(found.line);
  float number = 0;
  // A number where a record should begin: the wall before it took fewer numbers than were written.
  if (lastWall_ && models::ParseFloat(wall.keyword, number)) {
    const int perCorner = NumbersPerCorner(lastWall_->kind);
    if (const auto odd = FindOddLine(lastWall_->lines, perCorner, kNoLine)) {
      Stop(odd->line, "this corner line holds " + std::to_string(odd->count) + " numbers where a " +
                          Quoted(lastWall_->keyword) + " wall takes " + std::to_string(perCorner) +
                          " (" + std::string(CornerLayout(lastWall_->kind)) +
                          "), so what follows is read out of step; the reading stops " + stopsAt +
                          ", dropping the rest of the file");
      return;
    }
  }
  const int perCorner = NumbersPerCorner(wall.kind);
  const std::string kindName =
      wall.kind == WallKind::kUntextured ? "an untextured" : "a " + Quoted(wall.keyword);
  // The line where reading failed is left out, since it was taken only in part and its count would
  // look short. At the end of the file nothing more can follow, so the last line is judged too.
  if (const auto odd = FindOddLine(lines_, perCorner, found.end ? kNoLine : found.line)) {
    Stop(odd->line, "this corner line holds " + std::to_string(odd->count) + " numbers where " +
                        kindName + " wall takes " + std::to_string(perCorner) + " (" +
                        std::string(CornerLayout(wall.kind)) + "), so the wall on line " +
                        std::to_string(wall.line) + " cannot be read; the reading stops " +
                        stopsAt + ", dropping it and the rest of the file");
    return;
  }
  const std::string who = wall.kind == WallKind::kUntextured
                              ? "the untextured wall that " + Quoted(wall.keyword) + " starts"
                              : "the " + Quoted(wall.keyword) + " wall";
  // Reached when no line count stands out, for instance when the file ends after two complete
  // corner lines.
  if (found.end) {
    Stop(wall.line, who + " is cut short by the end of the file, so it is dropped");
    return;
  }
  Stop(wall.line, who + " cannot be read: " + Described(found) +
                      "; the reading stops there, dropping it and the rest of the file");
}

}  // namespace

// Each text gets a fresh Outliner, so no texture in force or last wall carries over from another
// file.
ModelOutline OutlineTexturedModel(std::string_view text) {
  return Outliner(text).Run();
}

}  // namespace gyrovue::app
