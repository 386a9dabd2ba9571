// The values a scene file sets. The per-file object values start again from their defaults with
// every file read; the viewing and navigation settings live as long as the viewer and keep what
// the last file that mentioned them said.
#pragma once

#include <string>

#include "foundation/path_resolution.h"
#include "scene/scene_load_context.h"

namespace gyrovue::app {

struct Settings {
  // Per-file object values, in force for the record lines that follow them.
  float ObjectRadius = 400.0f;
  float ObjectVisibleRangeRadius = 300.0f;
  float ObjectScaling = 1.0f;
  float ObjectRotateBias = 0.0f;  // degrees
  float ObjectRotateX = 0.0f;     // degrees
  float ObjectRotateY = 0.0f;     // degrees
  int ObjectWallsTotal = 30;

  // Program-wide settings.
  int ShadingMethod = 0;
  geometry::ShadingParameters ShadingParameters = geometry::kSceneShadingDefaults;
  float UserInitRotateBias = 0.0f;  // degrees
  float TextureOptimizeConst = -1.0f;
  float UserLeap = 100.0f;
  bool LimitToVisible = false;
  float MouseXStep = 0.01f;
  float MouseYStep = 1.0f;
  bool UseMouseButtonLeap = false;
  float KbXStep = 0.5f;
  float KbYStep = 1.0f;
  int RemarkOn = 1;
  float RadarShrink = 20.0f;
  float GeneralViewDeg = 34.0f;     // degrees
  float FullScreenViewDeg = 26.0f;  // degrees
  float SwingDegMax = 20.0f;        // degrees
  float TiltDegMax = 7.0f;          // degrees
  bool AutoLevel = true;

  // Back to the defaults above, at the start of every file read.
  void ResetObjectValues() {
    const Settings defaults;
    ObjectRadius = defaults.ObjectRadius;
    ObjectVisibleRangeRadius = defaults.ObjectVisibleRangeRadius;
    ObjectScaling = defaults.ObjectScaling;
    ObjectRotateBias = defaults.ObjectRotateBias;
    ObjectRotateX = defaults.ObjectRotateX;
    ObjectRotateY = defaults.ObjectRotateY;
    ObjectWallsTotal = defaults.ObjectWallsTotal;
  }

  // The roll and pitch limits start again whenever the display is started.
  void ResetSwingAndTilt() {
    const Settings defaults;
    SwingDegMax = defaults.SwingDegMax;
    TiltDegMax = defaults.TiltDegMax;
  }
};

// What loading the objects of the scene file at `scenePath` needs from the settings and the
// file's place; for after every file read.
inline void FillSceneLoadContext(const Settings& settings, const std::string& scenePath,
                                 scene::SceneLoadContext& context) {
  context.shadingMethod = settings.ShadingMethod;
  context.shadingParameters = settings.ShadingParameters;
  context.sceneFolder = FolderOf(scenePath);
}

}  // namespace gyrovue::app
