#include "game/UI/Pause/pause_controller.h"

#include "engine/scene/scene.h"

namespace ToviRunner::UI {

void PauseController::Initialize() {
    if (PauseView* view = _view.Get()) view->Initialize();
}

void PauseController::UnRegisterControllerEvents() {
    PauseView* view = _view.Get();
    if (!view) return;
    // A run ended while paused (by any way out) must not leave the menu standing still.
    if (view->IsPaused()) engine::Time::SetTimeScale(1);
    Core::EndView(view);
}

}  // namespace ToviRunner::UI
