// The scene checker's part for one scene object: its model or stroke file read with the tables the
// scene file gives it, as the viewer's load does (without textures), and once more with tables
// large enough when those were too small, to say what it needs; then what the file says itself,
// once per file however many objects name it.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "app/check_findings.h"
#include "app/model_outline.h"
#include "app/scene_check.h"
#include "app/texture_check.h"
#include "foundation/file_source.h"
#include "models/model_tables.h"
#include "scene/scene_record.h"

namespace gyrovue::geometry {
class Lights3D;
}  // namespace gyrovue::geometry

namespace gyrovue::app {

// A registered scene object and the scene-file line that made it.
struct CheckedObject {
  scene::RecordKind kind = scene::RecordKind::kFree;
  std::string name;  // as the scene file wrote it
  models::ModelTableSizes sizes;
  std::uint32_t sceneLine = 0;
};

// A line a model reader wrote, with the line of the file it is about (0 for the whole file).
struct ReaderLine {
  std::uint32_t line = 0;
  std::string text;
};

class ModelChecker {
 public:
  ModelChecker(FileSource& files, std::string sceneFile, const CheckOptions& options,
               FindingList& findings);
  ~ModelChecker();
  ModelChecker(const ModelChecker&) = delete;
  ModelChecker& operator=(const ModelChecker&) = delete;

  void Check(const CheckedObject& object);

 private:
  struct ModelFile;
  using ObjectKey = std::tuple<scene::RecordKind, std::string, int, int, int, int>;

  void CheckFirst(const CheckedObject& object);
  // A problem on the object's own line of the scene file.
  void ObjectProblem(const CheckedObject& object, std::string message);
  void SetUpFindings(const CheckedObject& object, const std::vector<ReaderLine>& lines);
  void CheckMesh(const CheckedObject& object, const ModelFile& model);
  void CheckStrokes(const CheckedObject& object, const ModelFile& model);
  void MeshFindings(const ModelFile& model, const ModelOutline& outline);
  void TextureFindings(const ModelFile& model, const ModelOutline& outline);
  void RectangleFindings(const ModelFile& model, const ModelOutline& outline);

  FileSource& files_;
  std::string sceneFile_;
  std::string sceneFolder_;
  CheckOptions options_;
  FindingList& findings_;
  TextureChecker textures_;
  std::unique_ptr<geometry::Lights3D> lights_;
  // Model files whose own findings are listed already.
  std::set<std::string> listed_;
  // What concerned the line of the first object of each model, name and table sizes.
  std::map<ObjectKey, std::vector<std::string>> problemsOfObjects_;
  std::vector<std::string>* problemsOfObject_ = nullptr;
};

}  // namespace gyrovue::app
