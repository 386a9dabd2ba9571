#include "app/scene_check.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <map>
#include <memory>
#include <utility>

#include "app/check_findings.h"
#include "app/check_text.h"
#include "app/model_check.h"
#include "app/scene_config.h"
#include "foundation/ascii.h"
#include "models/text_tokens.h"
#include "platform/texts.h"
#include "scene/scene_manager.h"

namespace gyrovue::app {
namespace {

using scene::RecordKind;

const std::string_view kRegistrationError = WithoutLineEnd(texts::kRegistrationError);
const std::string_view kUnknownCommand = BeforeFirstGap(texts::kUnknownCommand);
// Where the viewer stands when a scene opens.
constexpr Vertex3D kStart{0.0f, 0.0f, 0.0f};
constexpr std::size_t kNearestShown = 3;
// Which places a walk reaches is worked out pair by pair; beyond this many it would take long.
constexpr std::size_t kMaxPlacesForWalks = 5000;

struct SceneLine {
  std::uint32_t line = 0;
  std::string text;  // as one line
};

class SceneLines final : public SceneMessageSink {
 public:
  void Report(std::string_view text, std::uint32_t line) override {
    lines.push_back({line, ConsoleTextAsLine(text)});
  }
  std::vector<SceneLine> lines;
};

// An "object" or "stroke" line as the reader meets it.
struct RecordLine {
  std::uint32_t line = 0;
  RecordKind kind = RecordKind::kFree;
  bool beforeObjectsTotal = false;
};

// The scene file's record lines, and the "objectstotal" that makes the scene manager, with the
// place of its value in the text.
struct SceneOutline {
  std::vector<RecordLine> records;
  bool hasObjectsTotal = false;
  std::uint32_t objectsTotalLine = 0;
  int objectsTotal = 0;
  std::size_t valueOffset = 0;
  std::size_t valueSize = 0;
};

// Follows the tokens as the reader does: a comment drops its line, a record line's name is taken
// whatever it reads like, and every other value is read as a token of its own (numbers are never
// keywords, and a word that is not a number is read again as a keyword, as the reader does).
SceneOutline OutlineSceneFile(std::string_view text) {
  SceneOutline outline;
  models::TokenReader tokens(text);
  models::Token token;
  while (tokens.Next(token)) {
    if (models::IsComment(token)) {
      tokens.SkipLine();
      continue;
    }
    if (token.overlong) continue;
    const std::string word = AsciiLower(token.text);
    if (word == "object" || word == "stroke") {
      outline.records.push_back(
          {token.line, word == "object" ? RecordKind::kTexturedMesh : RecordKind::kStrokes,
           !outline.hasObjectsTotal});
      if (!tokens.Next(token)) break;
    } else if (word == "objectstotal" && !outline.hasObjectsTotal) {
      const std::uint32_t line = token.line;
      if (!tokens.Next(token)) break;
      tokens.PushBack(token);
      int count = 0;
      if (token.overlong || !models::ParseInt(token.text, count)) continue;
      outline.hasObjectsTotal = true;
      outline.objectsTotalLine = line;
      outline.objectsTotal = count;
      outline.valueOffset = static_cast<std::size_t>(token.text.data() - text.data());
      outline.valueSize = token.text.size();
    }
  }
  return outline;
}

// The record number each record line got, 0 for a line the reader refused (it said so on that
// line).
std::vector<std::uint32_t> RecordNumbers(const SceneOutline& outline,
                                         const std::vector<SceneLine>& messages) {
  std::map<std::uint32_t, int> refusals;
  for (const SceneLine& message : messages) {
    if (message.text == kRegistrationError) ++refusals[message.line];
  }
  std::vector<std::uint32_t> numbers;
  std::uint32_t next = 0;
  for (const RecordLine& record : outline.records) {
    int& refused = refusals[record.line];
    if (refused > 0) {
      --refused;
      numbers.push_back(0);
    } else {
      numbers.push_back(++next);
    }
  }
  return numbers;
}

// A registered scene object with its scene-file line.
struct Place {
  std::uint32_t line = 0;
  std::string name;
  Vertex3D position;
  float radius = 0;
  float radiusSquared = 0;
};

bool Holds(const Place& place, const Vertex3D& point) {
  Vector3D d;
  Difference(point, place.position, d);
  return Dot(d, d) <= place.radiusSquared;
}

double Distance(const Vertex3D& a, const Vertex3D& b) {
  const double dx = double{a.x} - b.x, dy = double{a.y} - b.y, dz = double{a.z} - b.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Ranges meet where a viewer could stand in both: a point on a range's sphere is inside it.
bool Meet(const Place& a, const Place& b) {
  return Distance(a.position, b.position) <= double{a.radius} + b.radius;
}

class SceneChecker {
 public:
  SceneChecker(FileSource& files, const std::string& scenePath, const CheckOptions& options)
      : files_(files), scenePath_(scenePath), options_(options) {
    findings_.NameFile(scenePath_);
  }

  std::vector<Finding> Run();

 private:
  void ReaderFindings();
  void RegistrationFindings(const std::vector<std::uint32_t>& numbers);
  std::vector<std::uint32_t> EnlargedRecordNumbers() const;
  std::string RefusalReason(const RecordLine& record, std::size_t neededRoom) const;
  void CollectPlaces(const std::vector<std::uint32_t>& numbers);
  void StartFindings();
  void WalkFindings(const std::vector<std::size_t>& holders);

  FileSource& files_;
  const std::string& scenePath_;
  CheckOptions options_;
  FindingList findings_;
  SceneLines messages_;
  std::unique_ptr<scene::SceneManager> scene_;
  FileBytes text_;
  SceneOutline outline_;
  std::vector<Place> places_;
};

std::vector<Finding> SceneChecker::Run() {
  Settings settings;
  if (files_.Read(scenePath_, text_) != FileReadStatus::kRead) {
    // The reader says so in its own words.
    ReadSceneConfig(files_, scenePath_, messages_, settings, scene::LoadObjectCallback{}, scene_);
    for (const SceneLine& message : messages_.lines)
      findings_.Problem(scenePath_, message.line, message.text);
    if (messages_.lines.empty()) findings_.Problem(scenePath_, 0, "the file cannot be read");
    return findings_.Ordered();
  }
  const bool read =
      ReadSceneConfigText(text_.Text(), messages_, settings, scene::LoadObjectCallback{}, scene_);
  outline_ = OutlineSceneFile(text_.Text());
  ReaderFindings();
  const std::vector<std::uint32_t> numbers = RecordNumbers(outline_, messages_.lines);
  RegistrationFindings(numbers);
  if (read && !scene_) {
    findings_.Problem(
        scenePath_, 0,
        "the file has no \"objectstotal\" line, so the viewer opens no scene from it");
  } else if (scene_ && outline_.records.empty()) {
    findings_.Problem(scenePath_, 0,
                      "the file has no \"object\" or \"stroke\" line, so the viewer shows nothing");
  }
  if (!scene_) return findings_.Ordered();
  CollectPlaces(numbers);
  StartFindings();
  ModelChecker models(files_, scenePath_, options_, findings_);
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] == 0) continue;
    const scene::SceneRecord* record = scene_->RecordOf(numbers[i]);
    if (record == nullptr || !record->name) continue;
    models.Check(
        CheckedObject{record->kind, record->name.get(), record->sizes, outline_.records[i].line});
  }
  return findings_.Ordered();
}

// What the reader said, as it said it, but for the refused record lines (said with their reason
// later) and with the keyword that an unknown word was likely meant to be.
void SceneChecker::ReaderFindings() {
  for (const SceneLine& message : messages_.lines) {
    if (message.text == kRegistrationError) continue;
    std::string text = message.text;
    if (text.rfind(kUnknownCommand, 0) == 0) {
      const std::string word = text.substr(kUnknownCommand.size());
      const std::string_view nearest = NearestWord(word, SceneKeywords(), TypoDistance(word));
      if (!nearest.empty()) text += " (did you mean " + std::string(nearest) + "?)";
    }
    findings_.Problem(scenePath_, message.line, std::move(text));
  }
}

void SceneChecker::RegistrationFindings(const std::vector<std::uint32_t>& numbers) {
  const bool refusedAny = std::find(numbers.begin(), numbers.end(), 0u) != numbers.end();
  const bool full =
      scene_ && refusedAny && std::count_if(numbers.begin(), numbers.end(), [](std::uint32_t n) {
                                return n != 0;
                              }) == static_cast<std::ptrdiff_t>(scene_->RecordCapacity());
  // Read once more with room for every line: the lines it then takes were refused for want of it.
  const std::vector<std::uint32_t> enlarged = full ? EnlargedRecordNumbers() : numbers;
  const auto needed = static_cast<std::size_t>(
      std::count_if(enlarged.begin(), enlarged.end(), [](std::uint32_t n) { return n != 0; }));
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (numbers[i] != 0) continue;
    const bool forRoom = i < enlarged.size() && enlarged[i] != 0;
    findings_.Problem(scenePath_, outline_.records[i].line,
                      std::string(kRegistrationError) + " (" +
                          RefusalReason(outline_.records[i], forRoom ? needed : 0) + ")");
  }
}

std::vector<std::uint32_t> SceneChecker::EnlargedRecordNumbers() const {
  const std::string_view text = text_.Text();
  const std::size_t room = std::min<std::size_t>(outline_.records.size(), scene::kMaxSceneRecords);
  const std::string enlarged = std::string(text.substr(0, outline_.valueOffset)) +
                               std::to_string(room) +
                               std::string(text.substr(outline_.valueOffset + outline_.valueSize));
  SceneLines messages;
  Settings settings;
  std::unique_ptr<scene::SceneManager> scene;
  ReadSceneConfigText(enlarged, messages, settings, scene::LoadObjectCallback{}, scene);
  // Without memory for that, no line is known to want room.
  if (!scene) return std::vector<std::uint32_t>(outline_.records.size(), 0);
  return RecordNumbers(outline_, messages.lines);
}

// `neededRoom` is the "objectstotal" the file needs when the line was refused for want of room,
// 0 when it was refused for something else.
std::string SceneChecker::RefusalReason(const RecordLine& record, std::size_t neededRoom) const {
  if (neededRoom != 0) {
    return "\"objectstotal\" on line " + std::to_string(outline_.objectsTotalLine) + " is " +
           std::to_string(outline_.objectsTotal) + "; the file needs " + std::to_string(neededRoom);
  }
  if (record.beforeObjectsTotal) {
    return outline_.hasObjectsTotal ? "the line comes before \"objectstotal\""
                                    : "the file has no \"objectstotal\"";
  }
  if (record.kind == RecordKind::kTexturedMesh)
    return "an \"object\" line takes a file name and three numbers x y z";
  return "a \"stroke\" line takes a file name, three numbers x y z and three counts from 0 to " +
         std::to_string(kMaxStrokeCount);
}

void SceneChecker::CollectPlaces(const std::vector<std::uint32_t>& numbers) {
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    const scene::SceneRecord* record = numbers[i] != 0 ? scene_->RecordOf(numbers[i]) : nullptr;
    if (record == nullptr || !record->name) continue;
    places_.push_back(Place{outline_.records[i].line, record->name.get(), record->position,
                            record->rangeRadius, record->rangeRadiusSquared});
  }
}

// The viewer starts at the origin in the first place whose range holds it; outside every range it
// sees nothing at all.
void SceneChecker::StartFindings() {
  if (places_.empty()) return;
  std::vector<std::size_t> holders;
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (Holds(places_[i], kStart)) holders.push_back(i);
  }
  if (!holders.empty()) {
    WalkFindings(holders);
    return;
  }
  std::vector<std::pair<double, std::size_t>> gaps;
  for (std::size_t i = 0; i < places_.size(); ++i)
    gaps.emplace_back(Distance(places_[i].position, kStart) - places_[i].radius, i);
  std::stable_sort(gaps.begin(), gaps.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string nearest;
  for (std::size_t k = 0; k < gaps.size() && k < kNearestShown; ++k) {
    const Place& place = places_[gaps[k].second];
    if (k > 0) nearest += k + 1 == std::min(gaps.size(), kNearestShown) ? " and " : ", ";
    nearest += FormatNumber(gaps[k].first) + " (" + place.name + ", line " +
               std::to_string(place.line) + ")";
  }
  findings_.Problem(
      scenePath_, places_[gaps.front().second].line,
      "the viewer starts at 0 0 0, outside every place's range, and sees nothing "
      "there; the nearest " +
          std::string(gaps.size() > 1 ? "ranges miss it by " : "range misses it by ") + nearest);
}

// Places whose ranges are not joined to the start's through ranges that meet.
void SceneChecker::WalkFindings(const std::vector<std::size_t>& holders) {
  if (places_.size() > kMaxPlacesForWalks) {
    findings_.Note(scenePath_, 0,
                   "with more than " + std::to_string(kMaxPlacesForWalks) +
                       " places, which of them a walk from the start reaches is not worked out");
    return;
  }
  std::vector<bool> reached(places_.size(), false);
  std::deque<std::size_t> queue;
  for (const std::size_t i : holders) {
    reached[i] = true;
    queue.push_back(i);
  }
  while (!queue.empty()) {
    const std::size_t i = queue.front();
    queue.pop_front();
    for (std::size_t j = 0; j < places_.size(); ++j) {
      if (reached[j] || !Meet(places_[i], places_[j])) continue;
      reached[j] = true;
      queue.push_back(j);
    }
  }
  for (std::size_t i = 0; i < places_.size(); ++i) {
    if (reached[i]) continue;
    findings_.Note(scenePath_, places_[i].line,
                   "no walk from the start reaches " + places_[i].name +
                       ": its range meets the start's neither directly nor through other ranges");
  }
}

}  // namespace

bool CheckReport::HasProblems() const {
  return std::any_of(findings.begin(), findings.end(),
                     [](const Finding& f) { return f.kind == FindingKind::kProblem; });
}

CheckReport CheckScene(FileSource& files, const std::string& scenePath,
                       const CheckOptions& options) {
  CheckReport report;
  report.findings = SceneChecker(files, scenePath, options).Run();
  return report;
}

std::string FormatFinding(const Finding& finding) {
  std::string text = finding.file;
  if (finding.line != 0) text += ":" + std::to_string(finding.line);
  text += ": ";
  if (finding.kind == FindingKind::kNote) text += "note: ";
  return text + finding.message;
}

}  // namespace gyrovue::app
