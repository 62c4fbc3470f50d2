/*
 * Links the fail panel's view with the rest of the play state: the view's events are raised again
 * as the controller's own, and calls from outside go down to the view. Without a view each call
 * does nothing.
 */
#include "game/UI/FailPanel/fail_panel_controller.h"

#include "engine/scene/scene.h"

namespace ToviRunner::UI {

void FailPanelController::Initialize() {
    if (FailPanelView* view = _view.Get()) view->Initialize();
}

void FailPanelController::RegisterControllerEvents() {
    FailPanelView* view = _view.Get();
    if (!view) return;
    _connections += view->ContinueGame.Add<&FailPanelController::OnContinueGame>(this);
    _connections += view->AllPowerPause.Add<&FailPanelController::OnAllPowerPause>(this);
    _connections += view->AllPowerContinue.Add<&FailPanelController::OnAllPowerContinue>(this);
    _connections += view->RequestStartPowerUp.Add<&FailPanelController::OnRequestStartPowerUp>(this);
}

void FailPanelController::UnRegisterControllerEvents() {
    _connections.DisconnectAll();
    Core::EndView(_view.Get());
}

void FailPanelController::OnOpenFailPanel(int earnGold, int currentScore) {
    if (FailPanelView* view = _view.Get()) view->OpenFailPanel(earnGold, currentScore);
}

// Goes to the view's outcome method, not its click handler, so no button sound plays and no video
// is asked for again; the view's own checks still decide whether the outcome counts.
void FailPanelController::ContinueButton() {
    if (FailPanelView* view = _view.Get()) view->ContinueButton();
}

void FailPanelController::ReturnButton() {
    if (FailPanelView* view = _view.Get()) view->ReturnButton();
}

}  // namespace ToviRunner::UI
