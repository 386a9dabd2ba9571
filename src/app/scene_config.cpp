/*
 * Turns the text of a scene file into settings and a filled scene manager. Each keyword token is
 * looked up in one table, whose action either stores a setting or runs a handler; both take their
 * values from the same token reader, so the place in the text is state they share. Record lines
 * use the settings in force where they stand and need a scene manager made by an earlier
 * "objectstotal". Faults in single lines go to the message sink and reading goes on; only a scene
 * manager that cannot be made ends it early.
 */
#include "app/scene_config.h"

#include <array>
#include <cstddef>
#include <variant>

#include "foundation/allocation.h"
#include "foundation/ascii.h"
#include "foundation/file_source.h"
#include "foundation/fill_gaps.h"
#include "foundation/path_resolution.h"
#include "models/text_tokens.h"
#include "platform/texts.h"
#include "platform/window.h"

namespace gyrovue::app {
namespace {

using models::Token;
using models::TokenReader;

// How much of an overlong token a message shows.
constexpr std::size_t kShownTokenBytes = 64;

// Declared ahead because Command points to its member functions, while the class itself takes an
// Action.
class SceneConfigReader;

// What a keyword does with what follows it.
struct PlainFloat {  // a number stored as read, without a range test
  // A pointer to member names the setting without an object, so the table can be constant and
  // still serve whichever Settings the reader was given.
  float Settings::*field;
};
struct PositiveFloat {  // a number stored when above 0, otherwise refused with `message`
  float Settings::*field;
  const char* message;  // a format: the refused value fills its gap
};
struct PlainInt {
  int Settings::*field;
};
struct Switch {  // no value: each flag is only ever switched one way
  bool Settings::*field;
  bool value;
};
struct Command {  // false when the read must end with failure
  // The line passed is the keyword's, so messages about its values name that line.
  bool (SceneConfigReader::*handler)(std::uint32_t line);
};
using Action = std::variant<PlainFloat, PositiveFloat, PlainInt, Switch, Command>;

struct SceneKeyword {
  std::string_view keyword;
  Action action;
};

// Reads one text once. Apart from the token reader it holds only references, so the caller's
// objects must outlive it, and settings stored before a failure stay stored.
class SceneConfigReader {
 public:
  SceneConfigReader(std::string_view text, SceneMessageSink& messages, Settings& settings,
                    const scene::LoadObjectCallback& loadObject,
                    std::unique_ptr<scene::SceneManager>& scene)
      : tokens_(text),
        messages_(messages),
        settings_(settings),
        loadObject_(loadObject),
        scene_(scene) {}

  bool Read() {
    Token token;
    while (tokens_.Next(token)) {
      // Only a token standing where a keyword is expected gets this test; values are taken inside
      // the handlers.
      if (models::IsComment(token)) {
        // The whole line, however long: no part of a comment is ever read as a command.
        tokens_.SkipLine();
        continue;
      }
      if (!Dispatch(token)) return false;
    }
    return true;
  }

 private:
  bool Dispatch(const Token& token);
  bool Apply(const Action& action, std::uint32_t line);

  // An unreadable value returns without a message here; zero and negative values are reported with
  // the number filled in.
  void ReadPositive(const PositiveFloat& setting, std::uint32_t line) {
    float v = 0;
    if (!models::ReadFloat(tokens_, v)) return;
    // Written as "above 0" so that a NaN, for which the comparison is false, is refused too.
    if (v > 0) {
      settings_.*setting.field = v;
    } else {
      messages_.Report(FillGaps(setting.message, {models::FormatFixed(v)}), line);
    }
  }

  // `keyword` arrives already in lower case, so the message shows it that way and not as the file
  // spells it.
  void UnknownCommand(const std::string& keyword, bool overlong, std::uint32_t line) {
    const std::string shown = overlong ? keyword.substr(0, kShownTokenBytes) + "..." : keyword;
    messages_.Report(FillGaps(texts::kUnknownCommand, {PrintableName(shown)}), line);
  }

 public:
  // The keywords with a handler of their own.
  bool ObjectsTotal(std::uint32_t line) {
    int n = 0;
    // The count is read before the duplicate test, so that a repeated "objectstotal" still uses up
    // its number instead of leaving it to be taken for a command.
    const bool read = models::ReadInt(tokens_, n);
    // The first scene manager wins: replacing it here would throw away the records already
    // registered in it.
    if (scene_) {
      messages_.Report(texts::kDuplicateObjectsTotal, line);
      return true;
    }
    // Without a readable count no scene manager is made, yet reading goes on; record lines that
    // follow are then refused with kNoScene.
    if (!read) return true;
    messages_.ObjectsTotal(n, line);
    // The sign is tested first, so the cast never sees a negative number.
    if (n >= 0 && static_cast<std::uint64_t>(n) <= scene::kMaxSceneRecords) {
      scene_.reset(
          TryNew<scene::SceneManager>(static_cast<std::uint32_t>(n), loadObject_, 1, nullptr));
      // Two failures are caught here: no object at all, and one that was made but reports itself
      // unusable.
      if (scene_ && scene_->IsValid()) return true;
      // Empties the pointer so that the caller never finds an unusable scene manager beside a
      // false result.
      scene_.reset();
    }
    messages_.Report(texts::kNoArrayEntry, line);
    return false;
  }

  bool ObjectWallsTotal(std::uint32_t line) {
    int n = 0;
    if (!models::ReadInt(tokens_, n)) return true;
    // Accepts 1 to kMaxObjectWallsTotal. A refused count leaves the earlier value in force for the
    // records that follow.
    if (n > 0 && n <= kMaxObjectWallsTotal) {
      settings_.ObjectWallsTotal = n;
    } else {
      messages_.Report(FillGaps(texts::kIllegalObjectWallsTotal, {std::to_string(n)}), line);
    }
    return true;
  }

  bool ShadingParameter(std::uint32_t /*line*/) {
    // Those read before the first unreadable one apply.
    geometry::ShadingParameters& p = settings_.ShadingParameters;
    // The list order is the order of the values in the file. With two numbers and then a word,
    // ambient and diffuse are stored, the third read ends the loop, and the last two are not
    // tried.
    for (float* parameter :
         {&p.ambient, &p.diffuse, &p.specular, &p.ambientIntensity, &p.specularExponent}) {
      if (!models::ReadFloat(tokens_, *parameter)) break;
    }
    return true;
  }

  bool Object(std::uint32_t line) {
    RecordLine(scene::RecordKind::kTexturedMesh, line);
    return true;
  }

  bool Stroke(std::uint32_t line) {
    RecordLine(scene::RecordKind::kStrokes, line);
    return true;
  }

 private:
  // "object" name x y z, or "stroke" name x y z S V N. A line that cannot be read whole is
  // refused: its coordinates or counts would be missing.
  void RecordLine(scene::RecordKind kind, std::uint32_t line) {
    // Every way out of this method hands the sink one ObjectLine call; each refusal adds a message
    // after it.
    SceneObjectLine object;
    object.line = line;
    object.kind = kind;
    object.rangeRadius = settings_.ObjectVisibleRangeRadius;
    Token name;
    if (!tokens_.Next(name)) {
      // The file ended after the keyword, so the name stays empty.
      Refuse(object, scene_ ? SceneObjectOutcome::kIncomplete : SceneObjectOutcome::kNoScene);
      return;
    }
    object.name = name.text;
    // The values are read before the name is judged, so a refused name takes its numbers with it
    // and they are not reported as unknown commands.
    const bool complete = ReadRecordValues(kind, object.position, object.sizes);
    if (name.overlong) {
      messages_.ObjectLine(With(object, SceneObjectOutcome::kNameRefused));
      messages_.Report(FillGaps(texts::kObjectNameTooLong,
                                {PrintableName(name.text.substr(0, kShownTokenBytes))}),
                       line);
      return;
    }
    // A NUL would cut the name short without anyone noticing.
    if (name.text.find('\0') != std::string_view::npos) {
      messages_.ObjectLine(With(object, SceneObjectOutcome::kNameRefused));
      messages_.Report(FillGaps(texts::kObjectNameHasNul, {PrintableName(name.text)}), line);
      return;
    }
    if (!scene_ || !complete) {
      // A missing scene manager outranks missing values: a line with both faults is given
      // kNoScene.
      Refuse(object, scene_ ? SceneObjectOutcome::kIncomplete : SceneObjectOutcome::kNoScene);
      return;
    }
    const scene::ObjectPlacement placement = CurrentPlacement();
    // The name is a view without a promised terminator, so a string is made for the C-style
    // parameter. A result of 0 means the record was not taken.
    if (scene_->RegisterObject(std::string(name.text).c_str(), kind, object.position,
                               object.rangeRadius, object.sizes, &placement) == 0) {
      Refuse(object, SceneObjectOutcome::kNotRegistered);
      return;
    }
    // `outcome` still has its default, kRegistered.
    messages_.ObjectLine(object);
  }

  // Takes the line by value, so the caller's object keeps its own outcome.
  static SceneObjectLine With(SceneObjectLine object, SceneObjectOutcome outcome) {
    object.outcome = outcome;
    return object;
  }

  void Refuse(const SceneObjectLine& object, SceneObjectOutcome outcome) {
    messages_.ObjectLine(With(object, outcome));
    messages_.Report(texts::kRegistrationError, object.line);
  }

  // The position and, for strokes, the three counts; the table sizes follow from them or from
  // the walls total. Reading stops at the first value that is not a number; that token is read
  // next. False when a value is missing or a count is out of range.
  bool ReadRecordValues(scene::RecordKind kind, Vertex3D& position,
                        models::ModelTableSizes& sizes) {
    // The && chain stops at the first coordinate that fails, leaving the later ones unread.
    bool complete = models::ReadFloat(tokens_, position.x) &&
                    models::ReadFloat(tokens_, position.y) &&
                    models::ReadFloat(tokens_, position.z);
    if (kind == scene::RecordKind::kTexturedMesh) {
      const int w = settings_.ObjectWallsTotal;
      // With the default of 30 walls this gives {62, 31, 62, 30}. The largest accepted walls total
      // gives 2,000,002, well inside an int.
      sizes = {2 * w + 2, w + 1, 2 * w + 2, w};
      return complete;
    }
    bool usable = true;
    for (int* count : {&sizes.items, &sizes.vertices, &sizes.normals}) {
      // Once a value is missing nothing more is read, but a count out of range does not stop the
      // loop: for "5 -1 7" all three are consumed and the line is then refused.
      complete = complete && models::ReadInt(tokens_, *count);
      usable = usable && *count >= 0 && *count <= kMaxStrokeCount;
    }
    return complete && usable;
  }

  // Built anew for each record line, so two records with an "objectscaling" between them get
  // different scalings.
  scene::ObjectPlacement CurrentPlacement() const {
    scene::ObjectPlacement placement;
    placement.ObjectRadius = settings_.ObjectRadius;
    placement.ObjectRotateBias = settings_.ObjectRotateBias;
    placement.ObjectScaling = settings_.ObjectScaling;
    placement.ObjectRotateX = settings_.ObjectRotateX;
    placement.ObjectRotateY = settings_.ObjectRotateY;
    return placement;
  }

  TokenReader tokens_;
  SceneMessageSink& messages_;
  Settings& settings_;
  const scene::LoadObjectCallback& loadObject_;
  // The caller's own pointer. Being empty is how the handlers know that no "objectstotal" has
  // succeeded yet.
  std::unique_ptr<scene::SceneManager>& scene_;
};

// Every keyword of a scene file, in the order the format has always listed them.
constexpr SceneKeyword kSceneKeywords[] = {
    {"objectstotal", Command{&SceneConfigReader::ObjectsTotal}},
    {"objectradius", PositiveFloat{&Settings::ObjectRadius, texts::kIllegalObjectRadius}},
    {"objectvisiblerangeradius",
     PositiveFloat{&Settings::ObjectVisibleRangeRadius, texts::kIllegalObjectVisibleRangeRadius}},
    {"objectscaling", PositiveFloat{&Settings::ObjectScaling, texts::kIllegalObjectScaling}},
    {"objectrotatebias", PlainFloat{&Settings::ObjectRotateBias}},
    {"objectrotatex", PlainFloat{&Settings::ObjectRotateX}},
    {"objectrotatey", PlainFloat{&Settings::ObjectRotateY}},
    {"objectwallstotal", Command{&SceneConfigReader::ObjectWallsTotal}},
    {"shadingmethod", PlainInt{&Settings::ShadingMethod}},
    {"shadingparameter", Command{&SceneConfigReader::ShadingParameter}},
    {"userinitrotatebias", PlainFloat{&Settings::UserInitRotateBias}},
    {"textureoptimizeconst", PlainFloat{&Settings::TextureOptimizeConst}},
    {"userleap", PlainFloat{&Settings::UserLeap}},
    {"limittovisible", Switch{&Settings::LimitToVisible, true}},
    {"mousexstep", PlainFloat{&Settings::MouseXStep}},
    {"mouseystep", PlainFloat{&Settings::MouseYStep}},
    {"usemousebuttonleap", Switch{&Settings::UseMouseButtonLeap, true}},
    {"kbxstep", PlainFloat{&Settings::KbXStep}},
    {"kbystep", PlainFloat{&Settings::KbYStep}},
    {"remarkon", PlainInt{&Settings::RemarkOn}},
    {"radarshrink", PlainFloat{&Settings::RadarShrink}},
    {"generalviewdeg", PlainFloat{&Settings::GeneralViewDeg}},
    {"fullscreenviewdeg", PlainFloat{&Settings::FullScreenViewDeg}},
    {"swingdegmax", PlainFloat{&Settings::SwingDegMax}},
    {"tiltdegmax", PlainFloat{&Settings::TiltDegMax}},
    {"noautolevel", Switch{&Settings::AutoLevel, false}},
    {"object", Command{&SceneConfigReader::Object}},
    {"stroke", Command{&SceneConfigReader::Stroke}},
};

// Derived from the table at compile time, so the published word list cannot drift from what the
// reader accepts.
constexpr auto kSceneKeywordWords = [] {
  std::array<std::string_view, std::size(kSceneKeywords)> words{};
  for (std::size_t i = 0; i < words.size(); ++i)
    words[i] = kSceneKeywords[i].keyword;
  return words;
}();

// False only when the read must end with failure.
bool SceneConfigReader::Dispatch(const Token& token) {
  // Makes keywords match in any letter case; entries in the table must therefore be lower case or
  // they would never be found.
  const std::string keyword = AsciiLower(token.text);
  // An overlong token skips the search, so it is never taken for a keyword on the strength of the
  // part that was kept.
  if (!token.overlong) {
    for (const SceneKeyword& entry : kSceneKeywords) {
      if (entry.keyword == keyword) return Apply(entry.action, token.line);
    }
  }
  UnknownCommand(keyword, token.overlong, token.line);
  return true;
}

bool SceneConfigReader::Apply(const Action& action, std::uint32_t line) {
  if (const auto* setting = std::get_if<PlainFloat>(&action)) {
    // The result is ignored on purpose of the flow: a value that cannot be read gives no message
    // here, and reading carries on.
    models::ReadFloat(tokens_, settings_.*setting->field);
  } else if (const auto* positive = std::get_if<PositiveFloat>(&action)) {
    ReadPositive(*positive, line);
  } else if (const auto* number = std::get_if<PlainInt>(&action)) {
    models::ReadInt(tokens_, settings_.*number->field);
  } else if (const auto* flag = std::get_if<Switch>(&action)) {
    settings_.*flag->field = flag->value;
  } else {
    // The one remaining alternative, so std::get cannot throw. Commands alone can pass back false
    // and end the read.
    return (this->*std::get<Command>(action).handler)(line);
  }
  return true;
}

}  // namespace

std::span<const std::string_view> SceneKeywords() {
  return kSceneKeywordWords;
}

void SceneMessageBoxes::Report(std::string_view text, std::uint32_t /*line*/) {
  // Calls 1 to 20 show their own text, call 21 shows the closing notice, and later ones show
  // nothing; `shown_` then rests at 21.
  if (shown_ < kMaxMessageBoxesPerFile) {
    window_.ShowMessageBox(std::string(text), texts::kErrorCaption);
  } else if (shown_ == kMaxMessageBoxesPerFile) {
    window_.ShowMessageBox(texts::kTooManySceneErrors, texts::kErrorCaption);
  } else {
    return;
  }
  ++shown_;
}

bool ReadSceneConfigText(std::string_view text, SceneMessageSink& messages, Settings& settings,
                         const scene::LoadObjectCallback& loadObject,
                         std::unique_ptr<scene::SceneManager>& scene) {
  settings.ResetObjectValues();
  // Needed before reading, not just for tidiness: a scene manager left from the previous file
  // would make the first "objectstotal" count as a duplicate.
  scene.reset();
  return SceneConfigReader(text, messages, settings, loadObject, scene).Read();
}

bool ReadSceneConfig(FileSource& files, const std::string& path, SceneMessageSink& messages,
                     Settings& settings, const scene::LoadObjectCallback& loadObject,
                     std::unique_ptr<scene::SceneManager>& scene) {
  // Done here as well as in ReadSceneConfigText, so that a file that cannot be opened also leaves
  // default object values and no scene.
  settings.ResetObjectValues();
  scene.reset();
  FileBytes bytes;
  if (files.Read(path, bytes) != FileReadStatus::kRead) {
    messages.Report(FillGaps(texts::kCannotOpenConfig, {PrintableName(path)}), 0);
    return false;
  }
  if (!ReadSceneConfigText(bytes.Text(), messages, settings, loadObject, scene)) return false;
  // An empty, cut short or foreign file would otherwise open nothing without a word.
  if (!scene) messages.Report(texts::kNoScene, 0);
  // True even when `scene` is empty, so a caller must test the pointer as well as the result.
  return true;
}

}  // namespace gyrovue::app
