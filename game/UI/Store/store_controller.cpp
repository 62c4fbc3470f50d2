/*
 * Joins the store's model, view and nested boosts tab, and relays their events to whoever listens
 * to the controller. Connections are made in RegisterControllerEvents and undone in
 * UnRegisterControllerEvents, which also ends the view.
 */
#include "game/UI/Store/store_controller.h"

#include "game/UI/Boosts/boosts_view.h"

namespace ToviRunner::UI {

StoreController::StoreController(std::shared_ptr<StoreModel> model, StoreView* view)
    : _model(std::move(model)), _view(view) {
    if (!view) return;
    view->Model = _model.get();
    if (BoostsView* boostsView = view->Boosts()) {
        BoostsFactory& boosts = BoostsFactory::Instance();
        _boosts = boosts.CreateBoostsController(boosts.CreateBoostsModel(), boostsView);
    }
}

StoreController::~StoreController() {
    // The connected handlers point at this object, so they must go before it does.
    _connections.DisconnectAll();
    // Cleared only while it still points at this controller's model, so a model set by another
    // controller is left alone.
    if (StoreView* view = _view.Get(); view && view->Model == _model.get()) view->Model = nullptr;
}

void StoreController::Initialize() {
    if (StoreView* view = _view.Get()) view->Initialize();
    if (_boosts) _boosts->Initialize();
}

void StoreController::RegisterControllerEvents() {
    _connections += _model->UpdateTotalGold.Add<&StoreController::OnUpdateTotalGold>(this);
    if (StoreView* view = _view.Get()) {
        _connections += view->BoostOpenPanelStatus.Add<&StoreController::OnBoostOpenPanelStatus>(this);
        _connections += view->TotalGoldPanelOrder.Add<&StoreController::OnTotalGoldPanelOrder>(this);
    }
    if (_boosts) {
        _boosts->RegisterControllerEvents();
        _boosts->UpdateTotalGold.Add<&StoreController::OnUpdateTotalGold>(this);
        // This connection is not in _connections, so the flag records that it must be removed by
        // hand.
        _boostsGoldConnected = true;
    }
}

void StoreController::UnRegisterControllerEvents() {
    _connections.DisconnectAll();
    for (const engine::Handle<PowerUpUpgrade>& row : _model->PowerUpsUpgrade())
        if (PowerUpUpgrade* r = row.Get()) r->ClearUpdateTotalGold();
    if (_boosts) {
        if (_boostsGoldConnected) _boosts->UpdateTotalGold.Remove<&StoreController::OnUpdateTotalGold>(this);
        _boostsGoldConnected = false;
        _boosts->UnRegisterControllerEvents();
    }
    // Comes last because the steps above still reach rows and the boosts tab that live under the
    // view.
    Core::EndView(_view.Get());
}

}  // namespace ToviRunner::UI
