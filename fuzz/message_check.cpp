/*
 * Decides whether a message from the readers or the viewer is one that may be written. A checker
 * is first given the texts a message may quote and keeps them in the shapes the readers print.
 * Each message then comes to Check, directly or through one of the two sinks, and is refused for a
 * NUL byte or its length before it is compared with the fixed texts. Matching is a recursive walk
 * over the pattern, where each gap must hold a number, a store text or a piece of the quoted
 * texts. What fits is remembered by table position; what does not goes to Fail, which aborts or
 * collects.
 */
#include "message_check.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

#include "foundation/ascii.h"
#include "foundation/path_resolution.h"
#include "platform/texts.h"

namespace gyrovue::fuzz {
namespace {

// A form's position here is the index that Seen() reports, so reordering the table changes what
// those indices mean.
constexpr MessageForm kForms[] = {
    {Writer::kSceneReader, texts::kCannotOpenConfig},
    {Writer::kSceneReader, texts::kDuplicateObjectsTotal},
    {Writer::kSceneReader, texts::kNoArrayEntry},
    {Writer::kSceneReader, texts::kIllegalObjectRadius},
    {Writer::kSceneReader, texts::kIllegalObjectVisibleRangeRadius},
    {Writer::kSceneReader, texts::kIllegalObjectScaling},
    {Writer::kSceneReader, texts::kIllegalObjectWallsTotal},
    {Writer::kSceneReader, texts::kRegistrationError},
    {Writer::kSceneReader, texts::kUnknownCommand},
    {Writer::kSceneReader, texts::kObjectNameTooLong},
    {Writer::kSceneReader, texts::kObjectNameHasNul},
    {Writer::kSceneReader, texts::kNoScene},
    {Writer::kSceneReader, texts::kTooManySceneErrors},
    {Writer::kModelReader, texts::kCannotCreateVertexTable},
    {Writer::kModelReader, texts::kCannotCreateNormalTable},
    {Writer::kModelReader, texts::kCannotCreatePairTable},
    {Writer::kModelReader, texts::kCannotCreateTexturePolygons},
    {Writer::kModelReader, texts::kCannotCreateStrokes},
    {Writer::kModelReader, texts::kModelOpenError},
    {Writer::kModelReader, texts::kStrokeOpenError},
    {Writer::kModelReader, texts::kModelTableFull},
    {Writer::kModelReader, texts::kStrokeTableFull},
    {Writer::kModelReader, texts::kTextureError},
    {Writer::kModelReader, texts::kStrokeReadError},
    {Writer::kModelReader, texts::kNameEngageError},
    {Writer::kModelReader, texts::kRelativeRegisterError},
    {Writer::kModelReader, texts::kUnknownStrokeToken},
    {Writer::kModelReader, texts::kModelNameTooLong},
    {Writer::kModelReader, texts::kModelNameHasNul},
    {Writer::kModelReader, texts::kTooManyModelMessages},
    {Writer::kModelReader, texts::kTooManyModelMessagesMidLine},
    {Writer::kViewer, texts::kPixmapTableError},
    {Writer::kViewer, texts::kCannotStartScreen},
    {Writer::kViewer, texts::kCannotStartMemoryManager},
    {Writer::kViewer, texts::kCannotCreateLights},
    {Writer::kViewer, texts::kCannotInitProjector},
};

// What a texture store answers when it refuses an image; the texture error line quotes it.
constexpr std::string_view kStoreTexts[] = {
    texts::kCannotBeSwappedOut,
    texts::kCannotAccessMemory,
    texts::kCannotAccessImageForConversion,
    texts::kCannotOpenJpegFile,
    texts::kCannotOpenFile,
    texts::kCannotRecordFileName,
    texts::kPcxHeaderError,
    texts::kPictureLoadError,
    texts::kXpcHeaderLoadError,
    texts::kImageFileTooLarge,
    texts::kJpegEndsEarly,
    texts::kJpegReadError,
    texts::kJpegDecoderFailed,
    texts::kJpegFileTooLarge,
    texts::kJpegImageTooLarge,
    texts::kJpegTooLargeForTextures,
    texts::kMemoryNotEnough,
    texts::kNoPaletteToExtend,
    texts::kNoPaletteToGenerate,
    texts::kNoManagerMemory,
    texts::kNoJpegDataMemory,
    texts::kNoConversionMemory,
    texts::kNoSuchKind,
    texts::kNot256ColourPcx,
    texts::kStoreTableFull,
    texts::kXpcHeaderError,
};

// Looks at the characters and not at the shape: "-12" passes for either kind, "1.5" only for 'f',
// while "1e+20", "nan" and an empty text are refused.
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
    shown_.push_back(PrintableName(text));
    // Lower-casing comes before escaping, so that it changes the letters of the text itself and
    // not those an escape may contain.
    shown_.push_back(PrintableName(AsciiLower(text)));
  }
}

// Any substring counts, since a reader may quote one word out of the whole input.
bool MessageChecker::Quoted(std::string_view text) const {
  for (const std::string& shown : shown_) {
    if (shown.find(text) != std::string::npos) return true;
  }
  return false;
}

// Every kind but 's' is held to a number. An 's' gap may also be empty, which is settled before
// the searches so that it holds even when nothing was given to quote.
bool MessageChecker::GapAllowed(char kind, std::string_view gap) const {
  if (kind != 's') return IsNumber(kind, gap);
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
  if (gap == std::string_view::npos) return pattern == message;
  // A message shorter than the prefix fails here as well, which keeps the substr(gap) below within
  // range.
  if (message.substr(0, gap) != pattern.substr(0, gap)) return false;
  // A gap is exactly two characters, '%' and its kind, so a pattern with a width or a "%%" would
  // be misread.
  const char kind = pattern[gap + 1];
  const std::string_view rest = pattern.substr(gap + 2);
  const std::string_view after = message.substr(gap);
  if (rest.empty()) return GapAllowed(kind, after);
  // The fixed text up to the next gap must follow (no two gaps touch); a quoted name may hold
  // that text too, so every place it appears is tried.
  const std::string_view next = rest.substr(0, rest.find('%'));
  // With pattern "a %s: %d" and message "a x: y: 7", the first ": " leaves "y: 7", which is no
  // number; the second gives the gap "x: y" and the number 7. The recursion starts at the fixed
  // text itself, so its prefix test compares that text again.
  for (std::size_t at = after.find(next); at != std::string_view::npos;
       at = after.find(next, at + 1)) {
    if (GapAllowed(kind, after.substr(0, at)) && Matches(rest, after.substr(at))) return true;
  }
  return false;
}

bool MessageChecker::Check(Writer writer, std::string_view message) {
  std::string problem;
  if (message.find('\0') != std::string_view::npos) {
    problem = "a NUL byte";
  } else if (message.size() > kMaxMessageBytes) {
    problem = "too long";
  } else {
    for (std::size_t i = 0; i < std::size(kForms); ++i) {
      // A kBox caller cannot tell which of two writers spoke, so forms of the scene reader and the
      // viewer both fit.
      const bool fits = kForms[i].writer == writer ||
                        (writer == Writer::kBox && kForms[i].writer != Writer::kModelReader);
      if (fits && Matches(kForms[i].pattern, message)) {
        // The search ends at the first fitting form, so a message that fits two is counted for the
        // earlier one only.
        seen_.insert(i);
        return true;
      }
    }
    problem = "no fixed text of its writer";
  }
  // At most 200 bytes are quoted, so that an overlong message does not swell the report.
  Fail(problem + " in the message \"" + std::string(message.substr(0, 200)) + "\"");
  return false;
}

// With a fatal checker this does not return, so Check gives false only when problems are being
// collected.
void MessageChecker::Fail(std::string problem) {
  if (fatal_) {
    std::fprintf(stderr, "check: %s\n", problem.c_str());
    std::abort();
  }
  problems_.push_back(std::move(problem));
}

// The result can be dropped because Fail has already kept the problem or ended the process,
// depending on how the checker was made.
void CheckedModelSink::Write(std::string_view bytes, std::uint32_t /*line*/) {
  checker_.Check(Writer::kModelReader, bytes);
}

void CheckedSceneSink::Report(std::string_view text, std::uint32_t /*line*/) {
  checker_.Check(Writer::kSceneReader, text);
}

}  // namespace gyrovue::fuzz
