// The load callback of the scene manager: makes a scene object's texture store and reads its
// model file into the record.
#pragma once

#include "scene/scene_load_context.h"
#include "scene/scene_manager.h"

namespace gyrovue::scene {

// Fills `record` with its texture store and what its model reader made (textured meshes are
// given the shading settings and a direction per texture). kFailed when the store cannot be made
// (after the message box "Error Generate Pixmap Table.\n"), the model cannot be read or the kind
// is unknown or the context's progress callback stopped the reading; kOutOfMemory when the reader
// ran out of memory. What a failed load leaves in the record is the scene manager's to destroy.
LoadResult LoadSceneObject(SceneRecord& record, const SceneLoadContext& context);

// The callback to give a scene manager; `context` must outlive it.
LoadObjectCallback SceneObjectLoader(const SceneLoadContext& context);

}  // namespace gyrovue::scene
