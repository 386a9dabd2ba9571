#include "app/scene_check.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <utility>

#include "app/check_findings.h"
#include "app/check_text.h"
#include "app/model_check.h"
#include "app/scene_config.h"
#include "models/model_tables.h"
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

// An "object" or "stroke" line as the reader took it.
struct RecordLine {
  std::uint32_t line = 0;
  SceneObjectOutcome outcome = SceneObjectOutcome::kRegistered;
  scene::RecordKind kind = RecordKind::kFree;
  std::string name;
  Vertex3D position;
  float rangeRadius = 0;
  models::ModelTableSizes sizes;
};

// What the reader said and met, in its order.
class SceneReading final : public SceneMessageSink {
 public:
  void Report(std::string_view text, std::uint32_t line) override {
    lines.push_back({line, ConsoleTextAsLine(text)});
  }
  void ObjectsTotal(int count, std::uint32_t line) override {
    hasObjectsTotal = true;
    objectsTotal = count;
    objectsTotalLine = line;
  }
  void ObjectLine(const SceneObjectLine& object) override {
    records.push_back({object.line, object.outcome, object.kind, std::string(object.name),
                       object.position, object.rangeRadius, object.sizes});
  }

  std::vector<SceneLine> lines;
  std::vector<RecordLine> records;
  // The "objectstotal" that makes the scene manager.
  bool hasObjectsTotal = false;
  int objectsTotal = 0;
  std::uint32_t objectsTotalLine = 0;
};

bool Registered(const RecordLine& record) {
  return record.outcome == SceneObjectOutcome::kRegistered;
}

// Refused with the reader's registration error, which the checker says again with its reason.
bool RefusedWithoutReason(const RecordLine& record) {
  return record.outcome != SceneObjectOutcome::kRegistered &&
         record.outcome != SceneObjectOutcome::kNameRefused;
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
  void RegistrationFindings();
  std::string RefusalReason(const RecordLine& record, std::size_t neededRoom) const;
  void CollectPlaces();
  void StartFindings();
  void WalkFindings(const std::vector<std::size_t>& holders);

  FileSource& files_;
  const std::string& scenePath_;
  CheckOptions options_;
  FindingList findings_;
  SceneReading reading_;
  std::unique_ptr<scene::SceneManager> scene_;
  std::vector<Place> places_;
};

std::vector<Finding> SceneChecker::Run() {
  Settings settings;
  FileBytes text;
  if (files_.Read(scenePath_, text) != FileReadStatus::kRead) {
    // The reader says so in its own words.
    ReadSceneConfig(files_, scenePath_, reading_, settings, scene::LoadObjectCallback{}, scene_);
    for (const SceneLine& message : reading_.lines)
      findings_.Problem(scenePath_, message.line, message.text);
    if (reading_.lines.empty()) findings_.Problem(scenePath_, 0, "the file cannot be read");
    return findings_.Ordered();
  }
  const bool read =
      ReadSceneConfigText(text.Text(), reading_, settings, scene::LoadObjectCallback{}, scene_);
  ReaderFindings();
  RegistrationFindings();
  if (read && !scene_) {
    findings_.Problem(
        scenePath_, 0,
        "the file has no \"objectstotal\" line, so the viewer opens no scene from it");
  } else if (scene_ && reading_.records.empty()) {
    findings_.Problem(scenePath_, 0,
                      "the file has no \"object\" or \"stroke\" line, so the viewer shows nothing");
  }
  if (!scene_) return findings_.Ordered();
  CollectPlaces();
  StartFindings();
  ModelChecker models(files_, scenePath_, options_, findings_);
  for (const RecordLine& record : reading_.records) {
    if (Registered(record))
      models.Check(CheckedObject{record.kind, record.name, record.sizes, record.line});
  }
  return findings_.Ordered();
}

// What the reader said, as it said it, but for the refused record lines (said with their reason
// later) and with the keyword that an unknown word was likely meant to be.
void SceneChecker::ReaderFindings() {
  for (const SceneLine& message : reading_.lines) {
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

// A line the scene manager refused once it was full wants room; the file needs as much as it
// would then take, up to the most a scene can hold.
void SceneChecker::RegistrationFindings() {
  const std::vector<RecordLine>& records = reading_.records;
  const auto registered =
      static_cast<std::size_t>(std::count_if(records.begin(), records.end(), Registered));
  const bool full = scene_ && registered == scene_->RecordCapacity();
  const auto wanting = full ? static_cast<std::size_t>(std::count_if(
                                  records.begin(), records.end(),
                                  [](const RecordLine& r) {
                                    return r.outcome == SceneObjectOutcome::kNotRegistered;
                                  }))
                            : 0;
  const std::size_t needed = std::min<std::size_t>(registered + wanting, scene::kMaxSceneRecords);
  std::size_t roomLeft = needed - std::min(needed, registered);
  for (const RecordLine& record : records) {
    if (!RefusedWithoutReason(record)) continue;
    const bool forRoom =
        full && record.outcome == SceneObjectOutcome::kNotRegistered && roomLeft > 0;
    if (forRoom) --roomLeft;
    findings_.Problem(
        scenePath_, record.line,
        std::string(kRegistrationError) + " (" + RefusalReason(record, forRoom ? needed : 0) + ")");
  }
}

// `neededRoom` is the "objectstotal" the file needs when the line was refused for want of room,
// 0 when it was refused for something else.
std::string SceneChecker::RefusalReason(const RecordLine& record, std::size_t neededRoom) const {
  if (neededRoom != 0) {
    return "\"objectstotal\" on line " + std::to_string(reading_.objectsTotalLine) + " is " +
           std::to_string(reading_.objectsTotal) + "; the file needs " + std::to_string(neededRoom);
  }
  if (record.outcome == SceneObjectOutcome::kNoScene) {
    return reading_.hasObjectsTotal ? "the line comes before \"objectstotal\""
                                    : "the file has no \"objectstotal\"";
  }
  if (record.kind == RecordKind::kTexturedMesh)
    return "an \"object\" line takes a file name and three numbers x y z";
  return "a \"stroke\" line takes a file name, three numbers x y z and three counts from 0 to " +
         std::to_string(kMaxStrokeCount);
}

void SceneChecker::CollectPlaces() {
  for (const RecordLine& record : reading_.records) {
    if (!Registered(record)) continue;
    places_.push_back(Place{record.line, record.name, record.position, record.rangeRadius,
                            record.rangeRadius * record.rangeRadius});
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
