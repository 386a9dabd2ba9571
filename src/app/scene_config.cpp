#include "app/scene_config.h"

#include <string_view>

#include "app/text_tokens.h"
#include "foundation/allocation.h"
#include "foundation/path_resolution.h"
#include "platform/window.h"

namespace gyrovue::app {
namespace {

constexpr const char* kCaption = "ERROR";
constexpr const char* kRegistrationError =
    "Object registation error: ObjectsTotal too small or out of memory\n";
constexpr const char* kNoArrayEntry = "No array entry for objects.\n";
constexpr const char* kTooManyErrors = "Too many errors in this file; the rest are not shown.\n";
// How much of an overlong token a message shows.
constexpr std::size_t kShownTokenBytes = 64;

// A file that is not a scene file at all would otherwise bury the user in modal boxes, one per
// token.
class MessageReporter {
 public:
  explicit MessageReporter(platform::Window& window) : window_(window) {}

  void Show(const std::string& text) {
    if (shown_ < kMaxMessageBoxesPerFile) {
      window_.ShowMessageBox(text, kCaption);
    } else if (shown_ == kMaxMessageBoxesPerFile) {
      window_.ShowMessageBox(kTooManyErrors, kCaption);
    } else {
      return;
    }
    ++shown_;
  }

 private:
  platform::Window& window_;
  int shown_ = 0;
};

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
  const char* message;  // followed by the refused value
};

constexpr PositiveFloatSetting kPositiveFloats[] = {
    {"objectradius", &Settings::ObjectRadius, "Illegal ObjectRadius: "},
    {"objectvisiblerangeradius", &Settings::ObjectVisibleRangeRadius,
     "Illegal ObjectVisibleRangeRadius: "},
    {"objectscaling", &Settings::ObjectScaling, "Illegal ObjectScaling: "},
};

struct IntSetting {
  std::string_view keyword;
  int Settings::*field;
};

constexpr IntSetting kPlainInts[] = {
    {"shadingmethod", &Settings::ShadingMethod},
    {"remarkon", &Settings::RemarkOn},
};

class SceneConfigReader {
 public:
  SceneConfigReader(std::FILE* file, platform::Window& window, Settings& settings,
                    const scene::LoadObjectCallback& loadObject,
                    std::unique_ptr<scene::SceneManager>& scene)
      : tokens_(file),
        reporter_(window),
        settings_(settings),
        loadObject_(loadObject),
        scene_(scene) {}

  int Read() {
    Token token;
    while (tokens_.Next(token)) {
      if (token.text.size() >= 2 && token.text[0] == '/' && token.text[1] == '/') {
        // The whole line, however long: no part of a comment is ever read as a command.
        tokens_.SkipLine();
        continue;
      }
      if (!Dispatch(token)) return 0;
    }
    return 1;
  }

 private:
  // A value is one whole token; one that is not a number is left to be read as the next token.
  bool ReadFloat(float& out) {
    Token token;
    if (!tokens_.Next(token)) return false;
    if (!token.tooLong && ParseFloat(token.text, out)) return true;
    tokens_.PushBack(std::move(token));
    return false;
  }

  bool ReadInt(int& out) {
    Token token;
    if (!tokens_.Next(token)) return false;
    if (!token.tooLong && ParseInt(token.text, out)) return true;
    tokens_.PushBack(std::move(token));
    return false;
  }

  // False only when the read must end with failure.
  bool Dispatch(const Token& token) {
    const std::string keyword = AsciiLower(token.text);
    if (!token.tooLong) {
      for (const FloatSetting& setting : kPlainFloats) {
        if (keyword == setting.keyword) {
          ReadFloat(settings_.*setting.field);
          return true;
        }
      }
      for (const PositiveFloatSetting& setting : kPositiveFloats) {
        if (keyword == setting.keyword) {
          float v = 0;
          if (!ReadFloat(v)) return true;
          if (v > 0) {
            settings_.*setting.field = v;
          } else {
            reporter_.Show(setting.message + FormatFixed(v) + "\n");
          }
          return true;
        }
      }
      for (const IntSetting& setting : kPlainInts) {
        if (keyword == setting.keyword) {
          ReadInt(settings_.*setting.field);
          return true;
        }
      }
      if (keyword == "objectstotal") return ObjectsTotal();
      if (keyword == "objectwallstotal") {
        ObjectWallsTotal();
        return true;
      }
      if (keyword == "shadingparameter") {
        // Those read before the first unreadable one apply.
        geometry::ShadingParameters& p = settings_.ShadingParameters;
        for (float* parameter :
             {&p.ambient, &p.diffuse, &p.specular, &p.ambientIntensity, &p.specularExponent}) {
          if (!ReadFloat(*parameter)) break;
        }
        return true;
      }
      if (keyword == "limittovisible") {
        settings_.LimitToVisible = true;
        return true;
      }
      if (keyword == "usemousebuttonleap") {
        settings_.UseMouseButtonLeap = true;
        return true;
      }
      if (keyword == "noautolevel") {
        settings_.AutoLevel = false;
        return true;
      }
      if (keyword == "object") {
        RecordLine(scene::RecordKind::kTexturedMesh);
        return true;
      }
      if (keyword == "stroke") {
        RecordLine(scene::RecordKind::kStrokes);
        return true;
      }
    }
    std::string shown = keyword;
    if (token.tooLong) shown = keyword.substr(0, kShownTokenBytes) + "...";
    reporter_.Show("Unknown command: " + PrintableName(shown) + "\n");
    return true;
  }

  bool ObjectsTotal() {
    int n = 0;
    bool read = ReadInt(n);
    if (scene_) {
      reporter_.Show("Duplicate \"ObjectsTotal\" not allowed, discarded.\n");
      return true;
    }
    if (!read) return true;
    if (n >= 0 && static_cast<std::uint64_t>(n) <= scene::kMaxSceneRecords) {
      scene_.reset(
          TryNew<scene::SceneManager>(static_cast<std::uint32_t>(n), loadObject_, 1, nullptr));
      if (scene_ && scene_->IsValid()) return true;
      scene_.reset();
    }
    reporter_.Show(kNoArrayEntry);
    return false;
  }

  void ObjectWallsTotal() {
    int n = 0;
    if (!ReadInt(n)) return;
    if (n > 0 && n <= kMaxObjectWallsTotal) {
      settings_.ObjectWallsTotal = n;
    } else {
      reporter_.Show("Illegal ObjectWallsTotal: " + std::to_string(n) + "\n");
    }
  }

  // "object" name x y z, or "stroke" name x y z S V N. A line that cannot be read whole is
  // refused: its coordinates or counts would be missing.
  void RecordLine(scene::RecordKind kind) {
    Token name;
    if (!tokens_.Next(name)) {
      reporter_.Show(kRegistrationError);
      return;
    }
    // A NUL would cut the name short without anyone noticing.
    bool usable = !name.tooLong && name.text.find('\0') == std::string::npos;
    Vertex3D position;
    // Reading stops at the first value that is not a number; that token is read next.
    bool complete = ReadFloat(position.x) && ReadFloat(position.y) && ReadFloat(position.z);
    int counts[3] = {0, 0, 0};  // strokes, vertices, normals
    if (kind == scene::RecordKind::kStrokes) {
      for (int& count : counts) {
        complete = complete && ReadInt(count);
        usable = usable && count >= 0 && count <= kMaxStrokeCount;
      }
    }
    complete = complete && usable;
    if (!complete || !scene_) {
      reporter_.Show(kRegistrationError);
      return;
    }

    models::ModelTableSizes sizes;
    if (kind == scene::RecordKind::kTexturedMesh) {
      const int w = settings_.ObjectWallsTotal;
      sizes = {2 * w + 2, w + 1, 2 * w + 2, w};
    } else {
      sizes = {counts[1], counts[2], 0, counts[0]};
    }
    scene::ObjectPlacement placement;
    placement.ObjectRadius = settings_.ObjectRadius;
    placement.ObjectRotateBias = settings_.ObjectRotateBias;
    placement.ObjectScaling = settings_.ObjectScaling;
    placement.ObjectRotateX = settings_.ObjectRotateX;
    placement.ObjectRotateY = settings_.ObjectRotateY;
    if (scene_->RegisterObject(name.text.c_str(), kind, position,
                               settings_.ObjectVisibleRangeRadius, sizes, &placement) == 0) {
      reporter_.Show(kRegistrationError);
    }
  }

  TokenReader tokens_;
  MessageReporter reporter_;
  Settings& settings_;
  const scene::LoadObjectCallback& loadObject_;
  std::unique_ptr<scene::SceneManager>& scene_;
};

}  // namespace

int ReadSceneConfig(const std::string& path, platform::Window& window, Settings& settings,
                    const scene::LoadObjectCallback& loadObject,
                    std::unique_ptr<scene::SceneManager>& scene) {
  settings.ResetObjectValues();
  scene.reset();
  FileHandle file = OpenRegularFile(path);
  if (!file) {
    window.ShowMessageBox("Cannot open config tile (" + PrintableName(path) + ").\n", kCaption);
    return 0;
  }
  return SceneConfigReader(file.get(), window, settings, loadObject, scene).Read();
}

}  // namespace gyrovue::app
