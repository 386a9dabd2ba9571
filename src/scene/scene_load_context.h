// What loading a scene object needs from the program around it. The application fills one of
// these and keeps it alive as long as its scene; scene code reads it and never reaches into the
// application.
#pragma once

#include <cstdint>
#include <string>

#include "geometry/shading_parameters.h"
#include "models/model_messages.h"
#include "models/read_progress.h"

namespace gyrovue {
class FileSource;
}  // namespace gyrovue

namespace gyrovue::geometry {
class DebugOutSink;
class Lights3D;
}  // namespace gyrovue::geometry

namespace gyrovue::imaging {
class ListMemoryManager;
}  // namespace gyrovue::imaging

namespace gyrovue::platform {
class Window;
}  // namespace gyrovue::platform

namespace gyrovue::scene {

struct SceneLoadContext {
  // Where model files are read and model and texture names looked up; nothing loads without.
  FileSource* files = nullptr;
  // The blocks every texture store of the scene lives in.
  imaging::ListMemoryManager* memoryManager = nullptr;
  geometry::Lights3D* lights = nullptr;
  // The display's pixel format code, for the texture stores and the shading format.
  int pixelFormat = 2;
  // Given to every mesh when it is loaded. The application copies them from its settings after
  // each scene file is read.
  int shadingMethod = 0;
  geometry::ShadingParameters shadingParameters = geometry::kSceneShadingDefaults;
  // Owner of the message boxes a load shows (caption "ERROR").
  platform::Window* window = nullptr;
  // Folder of the scene file. The model readers look relative model and texture names up there
  // first, so a record keeps its name as the scene file wrote it.
  std::string sceneFolder;
  // Where the loaded meshes write their diagnostic lines; null for nowhere.
  geometry::DebugOutSink* debugOut = nullptr;
  // Where the model readers' lines go; null for the standard output.
  models::ModelMessageSink* modelMessages = nullptr;
  // Told how far the reading of a model has come; it may stop the load (which then fails
  // quietly). Empty for nobody.
  models::ReadProgress progress;
  // How many of them one model file may write there before the rest are left out (one line says
  // so); 0 lets every one through, for a checker that reports them all.
  std::uint32_t modelMessageLimit = models::kShownMessagesPerFile;
};

}  // namespace gyrovue::scene
