#include "app/model_outline.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "app/check_text.h"
#include "foundation/ascii.h"
#include "models/text_tokens.h"

namespace gyrovue::app {
namespace {

using models::Token;

constexpr int kColourValues = 6;
// The model reader takes larger texture coordinates for unreadable ones.
constexpr int kMaxTexCoord = 1 << 24;
constexpr std::uint32_t kNoLine = std::numeric_limits<std::uint32_t>::max();
constexpr std::string_view kDropsTheRest =
    "; the reading stops here, dropping the rest of the file";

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

std::string Described(const Found& found) {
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
    while (!outline_.stop && tokens_.Next(token)) {
      if (models::IsComment(token)) {
        tokens_.SkipLine();
        continue;
      }
      Record(token);
    }
    return std::move(outline_);
  }

 private:
  struct WallLines {
    std::vector<std::uint32_t> lines;
    std::string keyword;
    WallKind kind = WallKind::kUntextured;
  };

  void Record(const Token& token) {
    const std::string_view word = token.text;
    if (EqualsIgnoringAsciiCase(word, "texture")) {
      Texture(token.line);
    } else if (EqualsIgnoringAsciiCase(word, "notexture")) {
      current_ = -1;
    } else if (!models::IsTextureFlagKeyword(word)) {
      Wall(token);
    }
  }

  // As the readers take a number: a token that is not one is left to be read next.
  template <class Number, class Parse>
  bool TakeNumber(Number& out, Found& found, const char* expected, Parse parse) {
    Token token;
    found = Found{};
    found.expected = expected;
    if (!tokens_.Next(token)) return false;
    if (!token.overlong && parse(token.text, out)) {
      lines_.push_back(token.line);
      return true;
    }
    tokens_.PushBack(token);
    found.end = false;
    found.text = std::string(token.text);
    found.line = token.line;
    return false;
  }

  bool TakeInt(int& out, Found& found) {
    return TakeNumber(out, found, "a whole number", [](std::string_view text, int& value) {
      return models::ParseInt(text, value);
    });
  }

  bool TakeFloat(float& out, Found& found) {
    return TakeNumber(out, found, "a number", [](std::string_view text, float& value) {
      return models::ParseFloat(text, value);
    });
  }

  // As the reader takes a name: a token too long to keep, or with a NUL in it, is no name.
  bool TakeName(std::string& out, Found& found) {
    Token token;
    found = Found{};
    found.expected = "a name";
    if (!tokens_.Next(token)) return false;
    found.end = false;
    found.text = std::string(token.text);
    found.line = token.line;
    if (token.overlong || token.text.find('\0') != std::string_view::npos) return false;
    out.assign(token.text);
    return true;
  }

  void Stop(std::uint32_t line, std::string message) {
    outline_.stop = OutlineStop{line, std::move(message)};
  }

  void Texture(std::uint32_t line);
  bool TextureObject(OutlineTexture& texture, Found& found);
  void Wall(const Token& token);
  bool WallValues(OutlineWall& wall, Found& found);
  bool TexCoord(Found& found);
  void WallStop(const OutlineWall& wall, const Found& found);

  models::TokenReader tokens_;
  ModelOutline outline_;
  int current_ = -1;
  // The lines of the values of the wall being read, and of the last wall read whole.
  std::vector<std::uint32_t> lines_;
  std::optional<WallLines> lastWall_;
};

void Outliner::Texture(std::uint32_t line) {
  OutlineTexture texture;
  texture.line = line;
  Found found;
  if (!TakeName(texture.name, found)) {
    Stop(line, "the texture record has no usable file name" +
                   std::string(found.end ? ": the file ends first" : "") +
                   std::string(kDropsTheRest));
    return;
  }
  Token part;
  if (!tokens_.Next(part)) {
    Stop(line,
         "the texture record ends with the file, before \"object NAME a b c d\" or "
         "\"noobject\"");
    return;
  }
  if (EqualsIgnoringAsciiCase(part.text, "object")) {
    texture.hasObject = true;
    if (!TextureObject(texture, found)) {
      Stop(line, "\"object\" takes a name and four whole numbers a b c d, and " + Described(found) +
                     std::string(kDropsTheRest));
      return;
    }
  } else if (!EqualsIgnoringAsciiCase(part.text, "noobject")) {
    Stop(line, "after the texture's file name comes \"object NAME a b c d\" or \"noobject\", not " +
                   Quoted(part.text) + std::string(kDropsTheRest));
    return;
  }
  outline_.textures.push_back(std::move(texture));
  current_ = static_cast<int>(outline_.textures.size()) - 1;
}

bool Outliner::TextureObject(OutlineTexture& texture, Found& found) {
  if (!TakeName(texture.objectName, found)) return false;
  for (int* value : {&texture.a, &texture.b, &texture.c, &texture.d}) {
    if (!TakeInt(*value, found)) return false;
  }
  return true;
}

void Outliner::Wall(const Token& token) {
  OutlineWall wall;
  wall.line = token.line;
  wall.keyword = std::string(token.text);
  wall.kind = models::WallModeOf(token.text);
  wall.texture = current_;
  if (wall.kind == WallKind::kUntextured)
    outline_.untexturedWords.emplace_back(wall.line, wall.keyword);
  lines_.assign(1, token.line);
  Found found;
  if (!WallValues(wall, found)) {
    WallStop(wall, found);
    return;
  }
  lastWall_ = WallLines{lines_, wall.keyword, wall.kind};
  outline_.walls.push_back(std::move(wall));
}

bool Outliner::WallValues(OutlineWall& wall, Found& found) {
  int colour = 0;
  for (int k = 0; k < kColourValues; ++k) {
    if (!TakeInt(colour, found)) return false;
  }
  for (Vertex3D& corner : wall.corners) {
    float normal = 0;
    if (!TakeFloat(corner.x, found) || !TakeFloat(corner.y, found) || !TakeFloat(corner.z, found)) {
      return false;
    }
    for (int k = 0; k < 3; ++k) {
      if (!TakeFloat(normal, found)) return false;
    }
    if (wall.kind == WallKind::kUntextured) continue;
    if (!TexCoord(found)) return false;
    if (wall.kind == WallKind::kSeparateSides && !TexCoord(found)) return false;
  }
  return true;
}

bool Outliner::TexCoord(Found& found) {
  int u = 0, v = 0;
  if (!TakeInt(u, found) || !TakeInt(v, found)) return false;
  for (const int value : {u, v}) {
    if (value < -kMaxTexCoord || value > kMaxTexCoord) {
      found = Found{};
      found.end = false;
      found.outOfRange = true;
      found.text = std::to_string(value);
      found.line = lines_.back();
      return false;
    }
  }
  return true;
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
  if (found.end) {
    Stop(wall.line, who + " is cut short by the end of the file, so it is dropped");
    return;
  }
  Stop(wall.line, who + " cannot be read: " + Described(found) +
                      "; the reading stops there, dropping it and the rest of the file");
}

}  // namespace

ModelOutline OutlineTexturedModel(std::string_view text) {
  return Outliner(text).Run();
}

}  // namespace gyrovue::app
