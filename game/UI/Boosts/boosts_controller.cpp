/*
 * Connects the boosts view to the controller's own events, so outside code can listen without
 * knowing the view. Connections exist between RegisterControllerEvents() and
 * UnRegisterControllerEvents(), and the destructor drops those still left. The view is held by
 * handle and looked up before each use, since it may be gone first.
 */
#include "game/UI/Boosts/boosts_controller.h"

namespace ToviRunner::UI {

BoostsController::BoostsController(std::shared_ptr<BoostsModel> model, BoostsView* view)
    : _model(std::move(model)), _view(view) {
    if (view) view->Model = _model.get();
}

BoostsController::~BoostsController() {
    _connections.DisconnectAll();
    RemoveGoldHandler();
    // Cleared only while it still points at this controller's model, so a model set by another
    // controller survives.
    if (BoostsView* view = _view.Get(); view && view->Model == _model.get()) view->Model = nullptr;
}

void BoostsController::RemoveGoldHandler() {
    // Both unregistering and the destructor come here; the flag makes the second call do nothing.
    if (!_goldConnected) return;
    _goldConnected = false;
    if (BoostsView* view = _view.Get()) view->UpdateTotalGold.Remove<&BoostsController::OnUpdateTotalGold>(this);
}

void BoostsController::Initialize() {
    if (BoostsView* view = _view.Get()) view->Initialize();
}

void BoostsController::RegisterControllerEvents() {
    BoostsView* view = _view.Get();
    if (!view) return;
    _connections += view->OpenBoostsPanelCamera.Add<&BoostsController::OnOpenBoostsPanelCamera>(this);
    _connections += view->CloseBoostsPanelCamera.Add<&BoostsController::OnCloseBoostsPanelCamera>(this);
    if (!_goldConnected) {
        view->UpdateTotalGold.Add<&BoostsController::OnUpdateTotalGold>(this);
        _goldConnected = true;
    }
}

void BoostsController::UnRegisterControllerEvents() {
    _connections.DisconnectAll();
    // Comes before EndView because removing the handler needs the view to be reachable through its
    // handle.
    RemoveGoldHandler();
    Core::EndView(_view.Get());
}

void BoostsController::OnBoostOpenPanelStatus(bool status) {
    if (BoostsView* view = _view.Get()) view->BoostOpenPanelStatus(status);
}

}  // namespace ToviRunner::UI
