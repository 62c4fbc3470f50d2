// Application-wide notifications that outlive any one scene.
//
// Quitting is raised once, by the app, just before it tears the game down (the scene and its
// objects are still whole). Components that leave state outside the scene behind (global
// shader values) undo it here; they add themselves while alive and remove themselves when
// destroyed, so a handler never outlives its receiver.
#pragma once

#include "engine/events/event.h"

namespace engine {

struct Application {
    static inline Event<> Quitting;
};

}  // namespace engine
