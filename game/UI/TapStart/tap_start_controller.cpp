/*
 * Ties the start view's request to the controller's own event for as long as the controller's
 * events are registered.
 */
#include "game/UI/TapStart/tap_start_controller.h"

namespace ToviRunner::UI {

void TapStartController::RegisterControllerEvents() {
    if (TapStartView* view = _view.Get()) _connections += view->SwitchState.Add<&TapStartController::OnSwitchState>(this);
}

void TapStartController::UnRegisterControllerEvents() {
    // Disconnect first, so the view is taken down with no handler left pointing at this
    // controller.
    _connections.DisconnectAll();
    Core::EndView(_view.Get());
}

void TapStartController::OnSwitchState(Core::StateType /*stateType*/, const Core::ObjectList* /*data*/) {
    SwitchState.Raise(Core::StateType::PlayState, nullptr);
}

}  // namespace ToviRunner::UI
