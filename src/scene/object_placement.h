// How a scene object's model is set into the world, fixed when the object is registered.
#pragma once

namespace gyrovue::scene {

// The values a scene file has in force when it names an object; the defaults are those it starts
// every read with.
struct ObjectPlacement {
  float ObjectRadius = 400.0f;    // kept for the record; nothing reads it back
  float ObjectRotateBias = 0.0f;  // degrees about z
  float ObjectScaling = 1.0f;
  float ObjectRotateX = 0.0f;  // degrees
  float ObjectRotateY = 0.0f;  // degrees
};

}  // namespace gyrovue::scene
