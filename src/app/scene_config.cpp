#include "app/scene_config.h"

#include <cstddef>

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

struct FloatSetting {
  std::string_view keyword;
  float Settings::*field;
};

// Stored as read, without a range test.
constexpr FloatSetting kPlainFloats[] = {
    {"objectrotatebias", &Settings::ObjectRotateBias},
    {"objectrotatex", &Settings::ObjectRotateX},
    {"objectrotatey", &Settings::ObjectRotateY},
    {"userinitrotatebias", &Settings::UserInitRotateBias},
    {"textureoptimizeconst", &Settings::TextureOptimizeConst},
    {"userleap", &Settings::UserLeap},
    {"mousexstep", &Settings::MouseXStep},
    {"mouseystep", &Settings::MouseYStep},
    {"kbxstep", &Settings::KbXStep},
    {"kbystep", &Settings::KbYStep},
    {"radarshrink", &Settings::RadarShrink},
    {"generalviewdeg", &Settings::GeneralViewDeg},
    {"fullscreenviewdeg", &Settings::FullScreenViewDeg},
    {"swingdegmax", &Settings::SwingDegMax},
    {"tiltdegmax", &Settings::TiltDegMax},
};

struct PositiveFloatSetting {
  std::string_view keyword;
  float Settings::*field;
  const char* message;  // a format: the refused value fills its gap
};

constexpr PositiveFloatSetting kPositiveFloats[] = {
    {"objectradius", &Settings::ObjectRadius, texts::kIllegalObjectRadius},
    {"objectvisiblerangeradius", &Settings::ObjectVisibleRangeRadius,
     texts::kIllegalObjectVisibleRangeRadius},
    {"objectscaling", &Settings::ObjectScaling, texts::kIllegalObjectScaling},
};

struct IntSetting {
  std::string_view keyword;
  int Settings::*field;
};

constexpr IntSetting kPlainInts[] = {
    {"shadingmethod", &Settings::ShadingMethod},
    {"remarkon", &Settings::RemarkOn},
};

// Each flag is only ever switched one way.
struct FlagSetting {
  std::string_view keyword;
  bool Settings::*field;
  bool value;
};

constexpr FlagSetting kFlags[] = {
    {"limittovisible", &Settings::LimitToVisible, true},
    {"usemousebuttonleap", &Settings::UseMouseButtonLeap, true},
    {"noautolevel", &Settings::AutoLevel, false},
};

template <class Entry, std::size_t N>
const Entry* Find(const Entry (&table)[N], std::string_view keyword) {
  for (const Entry& entry : table) {
    if (entry.keyword == keyword) return &entry;
  }
  return nullptr;
}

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
  // A keyword with a handler of its own; the handler answers false when the read must end with
  // failure.
  struct Command {
    std::string_view keyword;
    bool (SceneConfigReader::*handler)(std::uint32_t line);
  };
  static const Command kCommands[5];

  bool Dispatch(const Token& token);

  void PositiveFloat(const PositiveFloatSetting& setting, std::uint32_t line) {
    float v = 0;
    if (!models::ReadFloat(tokens_, v)) return;
    if (v > 0) {
      settings_.*setting.field = v;
    } else {
      messages_.Report(FillGaps(setting.message, {models::FormatFixed(v)}), line);
    }
  }

  void UnknownCommand(const std::string& keyword, bool overlong, std::uint32_t line) {
    const std::string shown = overlong ? keyword.substr(0, kShownTokenBytes) + "..." : keyword;
    messages_.Report(FillGaps(texts::kUnknownCommand, {PrintableName(shown)}), line);
  }

  bool ObjectsTotal(std::uint32_t line) {
    int n = 0;
    const bool read = models::ReadInt(tokens_, n);
    if (scene_) {
      messages_.Report(texts::kDuplicateObjectsTotal, line);
      return true;
    }
    if (!read) return true;
    if (n >= 0 && static_cast<std::uint64_t>(n) <= scene::kMaxSceneRecords) {
      scene_.reset(
          TryNew<scene::SceneManager>(static_cast<std::uint32_t>(n), loadObject_, 1, nullptr));
      if (scene_ && scene_->IsValid()) return true;
      scene_.reset();
    }
    messages_.Report(texts::kNoArrayEntry, line);
    return false;
  }

  bool ObjectWallsTotal(std::uint32_t line) {
    int n = 0;
    if (!models::ReadInt(tokens_, n)) return true;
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

  // "object" name x y z, or "stroke" name x y z S V N. A line that cannot be read whole is
  // refused: its coordinates or counts would be missing.
  void RecordLine(scene::RecordKind kind, std::uint32_t line) {
    Token name;
    if (!tokens_.Next(name)) {
      messages_.Report(texts::kRegistrationError, line);
      return;
    }
    Vertex3D position;
    models::ModelTableSizes sizes;
    const bool complete = ReadRecordValues(kind, position, sizes);
    if (name.overlong) {
      messages_.Report(FillGaps(texts::kObjectNameTooLong,
                                {PrintableName(name.text.substr(0, kShownTokenBytes))}),
                       line);
      return;
    }
    // A NUL would cut the name short without anyone noticing.
    if (name.text.find('\0') != std::string_view::npos) {
      messages_.Report(FillGaps(texts::kObjectNameHasNul, {PrintableName(name.text)}), line);
      return;
    }
    if (!complete || !scene_) {
      messages_.Report(texts::kRegistrationError, line);
      return;
    }
    const scene::ObjectPlacement placement = CurrentPlacement();
    if (scene_->RegisterObject(std::string(name.text).c_str(), kind, position,
                               settings_.ObjectVisibleRangeRadius, sizes, &placement) == 0) {
      messages_.Report(texts::kRegistrationError, line);
    }
  }

  // The position and, for strokes, the three counts; the table sizes follow from them or from
  // the walls total. Reading stops at the first value that is not a number; that token is read
  // next. False when a value is missing or a count is out of range.
  bool ReadRecordValues(scene::RecordKind kind, Vertex3D& position,
                        models::ModelTableSizes& sizes) {
    bool complete = models::ReadFloat(tokens_, position.x) &&
                    models::ReadFloat(tokens_, position.y) &&
                    models::ReadFloat(tokens_, position.z);
    if (kind == scene::RecordKind::kTexturedMesh) {
      const int w = settings_.ObjectWallsTotal;
      sizes = {2 * w + 2, w + 1, 2 * w + 2, w};
      return complete;
    }
    bool usable = true;
    for (int* count : {&sizes.items, &sizes.vertices, &sizes.normals}) {
      complete = complete && models::ReadInt(tokens_, *count);
      usable = usable && *count >= 0 && *count <= kMaxStrokeCount;
    }
    return complete && usable;
  }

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
  std::unique_ptr<scene::SceneManager>& scene_;
};

const SceneConfigReader::Command SceneConfigReader::kCommands[5] = {
    {"objectstotal", &SceneConfigReader::ObjectsTotal},
    {"objectwallstotal", &SceneConfigReader::ObjectWallsTotal},
    {"shadingparameter", &SceneConfigReader::ShadingParameter},
    {"object", &SceneConfigReader::Object},
    {"stroke", &SceneConfigReader::Stroke},
};

// False only when the read must end with failure.
bool SceneConfigReader::Dispatch(const Token& token) {
  const std::string keyword = AsciiLower(token.text);
  if (!token.overlong) {
    if (const FloatSetting* setting = Find(kPlainFloats, keyword)) {
      models::ReadFloat(tokens_, settings_.*setting->field);
      return true;
    }
    if (const PositiveFloatSetting* setting = Find(kPositiveFloats, keyword)) {
      PositiveFloat(*setting, token.line);
      return true;
    }
    if (const IntSetting* setting = Find(kPlainInts, keyword)) {
      models::ReadInt(tokens_, settings_.*setting->field);
      return true;
    }
    if (const FlagSetting* setting = Find(kFlags, keyword)) {
      settings_.*setting->field = setting->value;
      return true;
    }
    if (const Command* command = Find(kCommands, keyword)) {
      return (this->*command->handler)(token.line);
    }
  }
  UnknownCommand(keyword, token.overlong, token.line);
  return true;
}

}  // namespace

void SceneMessageBoxes::Report(std::string_view text, std::uint32_t /*line*/) {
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
  scene.reset();
  return SceneConfigReader(text, messages, settings, loadObject, scene).Read();
}

bool ReadSceneConfig(FileSource& files, const std::string& path, SceneMessageSink& messages,
                     Settings& settings, const scene::LoadObjectCallback& loadObject,
                     std::unique_ptr<scene::SceneManager>& scene) {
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
  return true;
}

}  // namespace gyrovue::app
