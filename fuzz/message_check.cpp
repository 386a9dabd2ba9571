/*
 * Judges a message by matching it whole against a table of patterns with gaps, where each gap must
 * hold a number or a text already known. The constructor prepares the quotable texts, the sinks
 * hand each message to Check, and Check walks the table through Matches, which asks GapAllowed
 * about each gap it tries. A match records its table index, while a refusal goes to Fail, which
 * stops the process or collects the problem. A checker therefore gathers its results over all the
 * messages it is given.
 */
#include "message_check.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/ascii.h"
#include "foundation/path_resolution.h"

namespace gyrovue::fuzz {
namespace {

// Seen() reports positions in this table, so its order is visible to callers. Check records the
// first entry that fits, and the fixed text is compared to the last byte, which is why texts that
// differ only in a colon or a leading newline have entries of their own.
constexpr MessageForm kForms[] = {
    {Writer::kSceneReader, "Cannot open config tile (%s).\n"},
    {Writer::kSceneReader, "Duplicate \"ObjectsTotal\" not allowed, discarded.\n"},
    {Writer::kSceneReader, "No array entry for objects.\n"},
    {Writer::kSceneReader, "Illegal ObjectRadius: %f\n"},
    {Writer::kSceneReader, "Illegal ObjectVisibleRangeRadius: %f\n"},
    {Writer::kSceneReader, "Illegal ObjectScaling: %f\n"},
    {Writer::kSceneReader, "Illegal ObjectWallsTotal: %d\n"},
    {Writer::kSceneReader, "Object registation error: ObjectsTotal too small or out of memory\n"},
    {Writer::kSceneReader, "Unknown command: %s\n"},
    {Writer::kSceneReader, "Object name too long: %s...\n"},
    {Writer::kSceneReader, "Object name holds a NUL byte: %s\n"},
    {Writer::kSceneReader, "No \"ObjectsTotal\" in this file: there is no scene to show.\n"},
    {Writer::kSceneReader, "Too many errors in this file; the rest are not shown.\n"},
    {Writer::kModelReader, "Cannot create vertex3Dtable for %s. (memory?)\n\r"},
    {Writer::kModelReader, "Cannot create vertex3Dtable for Normals (memory?) [%s]\n\r"},
    {Writer::kModelReader, "Cannot create VertexNormal3Dtable (memory?) [%s]\n\r"},
    {Writer::kModelReader, "Cannot create TexturePolygons3D (memory?) [%s]\n\r"},
    {Writer::kModelReader, "Cannot create Strokes3D (memory?) [%s]\n\r"},
    {Writer::kModelReader, "[%s]: OPEN ERROR\n\r"},
    {Writer::kModelReader, "[%s] OPEN ERROR\n\r"},
    {Writer::kModelReader, "  \a[%s]: Table Full\a                "},
    {Writer::kModelReader, "  \a[%s] Table Full\a                "},
    {Writer::kModelReader, "\a[%s]:ERROR:%s\a!! "},
    {Writer::kModelReader, "  \aStroke [%s] Read Error\a                "},
    {Writer::kModelReader, "[%s]: Name %s engage error.\r\n"},
    {Writer::kModelReader, " [%s] Relative %s & %s register error.\r\n"},
    {Writer::kModelReader, "[%s]: What is \"%s\"? "},
    {Writer::kModelReader, "[%s]: Name %s... is too long, not used.\r\n"},
    {Writer::kModelReader, "[%s]: Name %s holds a NUL byte, not used.\r\n"},
    {Writer::kModelReader, "Too many messages from this model file; the rest are not shown.\n"},
    {Writer::kModelReader, "\nToo many messages from this model file; the rest are not shown.\n"},
    {Writer::kViewer, "Error Generate Pixmap Table.\n"},
    {Writer::kViewer, "Cannot start screen.\n"},
    {Writer::kViewer, "Cannot even start convential memory manager.\n"},
    {Writer::kViewer, "Cannot create Lights3D (may be out of memory).\n"},
    {Writer::kViewer, "Error Initializing Main Projector.\n"},
};

// What a texture store answers when it refuses an image; the texture error line quotes it.
constexpr std::string_view kStoreTexts[] = {
    "Can not be swapped out.",
    "Cannot Access Memory?",
    "Cannot access image for conv.",
    "Cannot open JPEG file.",
    "Cannot open file",
    "Cannot record file name",
    "Error loading PCX header",
    "Error loading picture",
    "Error loading xPC image header",
    "Image file too large",
    "JPEG data ends before half of the image",
    "JPEG data read error",
    "JPEG decorder decoding errror",
    "JPEG file too large",
    "JPEG image too large",
    "JPEG image too large for texture memory",
    "Memory Not Enough.",
    "No Palette to extend pseudo-color image",
    "No Palette to generate pseudo-color image",
    "No available memory from memory manager",
    "No memory for JPEG data",
    "No memory for converted image",
    "No such kind",
    "Not 256-color PCX",
    "Table full",
    "xPC: Header Error",
};

// Looks at the characters, not at their order: digits and minus signs pass, and a point only for
// 'f'. So "-1.50" fits %f but not %d, and "inf" or "nan" fits neither.
bool IsNumber(char kind, std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    const bool digit = c >= '0' && c <= '9';
    if (!digit && c != '-' && !(kind == 'f' && c == '.')) return false;
  }
  return true;
}

}  // namespace

std::span<const MessageForm> MessageForms() {
  return kForms;
}

MessageChecker::MessageChecker(std::vector<std::string> quoted, bool fatal) : fatal_(fatal) {
  // As the readers show them: keywords lower-cased, control bytes escaped.
  for (const std::string& text : quoted) {
    // Each text is kept twice, as given and lower-cased. Lower-casing comes before PrintableName,
    // so it cannot alter characters that the escaping adds.
    shown_.push_back(PrintableName(text));
    shown_.push_back(PrintableName(AsciiLower(text)));
  }
}

// Any run of bytes inside one prepared text counts, so a single word out of the input passes. A
// run that would need the end of one text and the start of another does not.
bool MessageChecker::Quoted(std::string_view text) const {
  for (const std::string& shown : shown_) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

bool MessageChecker::GapAllowed(char kind, std::string_view gap) const {
  if (kind != 's') return IsNumber(kind, gap);
  // An empty name leaves nothing between the fixed pieces; that is accepted for %s, while an empty
  // number is refused by IsNumber.
  if (gap.empty()) return true;
  for (const std::string_view text : kStoreTexts) {
    if (gap == text) return true;
  }
  // A long word is shown cut, with three dots.
  if (gap.ends_with("...") && Quoted(gap.substr(0, gap.size() - 3))) return true;
  return Quoted(gap);
}

// The pattern's fixed pieces in order, each gap standing for any text that GapAllowed takes.
bool MessageChecker::Matches(std::string_view pattern, std::string_view message) const {
  const std::size_t gap = pattern.find('%');
  // With no gap left the remainder must be equal, so extra bytes after the last fixed piece are
  // refused.
  if (gap == std::string_view::npos) return pattern == message;
  // A message shorter than the fixed prefix fails here too, which keeps the later
  // message.substr(gap) within range.
  if (message.substr(0, gap) != pattern.substr(0, gap)) return false;
  const char kind = pattern[gap + 1];
  const std::string_view rest = pattern.substr(gap + 2);
  const std::string_view after = message.substr(gap);
  if (rest.empty()) return GapAllowed(kind, after);
  // The fixed text up to the next gap must follow (no two gaps touch); a quoted name may hold
  // that text too, so every place it appears is tried.
  const std::string_view next = rest.substr(0, rest.find('%'));
  // With the pattern "[%s]: OPEN ERROR" and the message "[a]: OPEN ERROR", `after` starts at "a"
  // and the fixed piece is found at 1. GapAllowed then gets "a", and the recursion compares the
  // rest from "]" on, fixed piece included.
  for (std::size_t at = after.find(next); at != std::string_view::npos;
       at = after.find(next, at + 1)) {
    if (GapAllowed(kind, after.substr(0, at)) && Matches(rest, after.substr(at))) return true;
  }
  return false;
}

// False comes back only from a collecting checker, as a fatal one does not return from Fail. A
// message of 65536 bytes still passes the length test, one of 65537 does not.
bool MessageChecker::Check(Writer writer, std::string_view message) {
  std::string problem;
  if (message.find('\0') != std::string_view::npos) {
    problem = "a NUL byte";
  } else if (message.size() > kMaxMessageBytes) {
    problem = "too long";
  } else {
    for (std::size_t i = 0; i < std::size(kForms); ++i) {
      // No table entry has kBox as its writer, so the plain comparison alone would refuse every
      // message box.
      const bool fits = kForms[i].writer == writer ||
                        (writer == Writer::kBox && kForms[i].writer != Writer::kModelReader);
      if (fits && Matches(kForms[i].pattern, message)) {
        seen_.insert(i);
        return true;
      }
    }
    problem = "no fixed text of its writer";
  }
  // The quote is cut at 200 bytes, since a message refused for its length has more than 64 KiB.
  Fail(problem + " in the message \"" + std::string(message.substr(0, 200)) + "\"");
  return false;
}

void MessageChecker::Fail(std::string problem) {
  if (fatal_) {
    std::fprintf(stderr, "check: %s\n", problem.c_str());
    std::abort();
  }
  problems_.push_back(std::move(problem));
}

// The result of Check can be dropped, because a refusal has already gone through Fail.
void CheckedModelSink::Write(std::string_view bytes, std::uint32_t /*line*/) {
  checker_.Check(Writer::kModelReader, bytes);
}

void CheckedSceneSink::Report(std::string_view text, std::uint32_t /*line*/) {
  checker_.Check(Writer::kSceneReader, text);
}

}  // namespace gyrovue::fuzz
