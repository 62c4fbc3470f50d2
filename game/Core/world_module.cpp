/*
 * Forwards the runner's track events to the world view, and does nothing once that view is gone.
 */
#include "game/Core/world_module.h"

#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"

namespace ToviRunner::Core {

void WorldController::Initialize() {
    if (WorldView* view = _view.Get()) view->Initialize();
}

void WorldController::UnRegisterControllerEvents() { EndView(_view.Get()); }

void WorldController::OnCreateSection() {
    // The view ignores both arguments, so placeholders do.
    if (WorldView* view = _view.Get()) view->SectionEnter(nullptr, 0);
}

// Entering a section adds nothing to the track; new pieces come through OnCreateSection.
void WorldController::OnSectionEnter(engine::Transform*, float) {}

void WorldController::OnStartMoving(engine::Vec3 position, float speed) {
    if (WorldView* view = _view.Get()) view->StartMoving(position, speed);
}

void WorldController::OnDestroyMoving() {
    if (WorldView* view = _view.Get()) view->DestroyMoving();
}

}  // namespace ToviRunner::Core
