// The five numbers of the Phong lighting a mesh and the lights use.
#pragma once

namespace gyrovue::geometry {

// A mesh and the lights start from these values when they are made.
struct ShadingParameters {
  float ambient = 0.2f;
  float diffuse = 0.6f;
  float specular = 0.2f;
  float ambientIntensity = 1.0f;
  float specularExponent = 10.0f;
};

// What a scene file's "shadingparameter" line sets unless it says otherwise; the model reader
// gives its meshes the same values.
inline constexpr ShadingParameters kSceneShadingDefaults{0.2f, 1.3f, 0.9f, 1.0f, 10.0f};

}  // namespace gyrovue::geometry
