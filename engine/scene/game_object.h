// Transitional: the old name of scene_object.h, kept only until the code in flight moves over.
#pragma once
#include "engine/scene/scene_object.h"
namespace engine {
using GameObject = SceneObject;
}
