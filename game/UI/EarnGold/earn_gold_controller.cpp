/*
 * Passes gold increases and totals requests down to the view and relays the view's PlayParticle
 * upward. The relay works only between RegisterControllerEvents and UnRegisterControllerEvents.
 */
#include "game/UI/EarnGold/earn_gold_controller.h"

#include "engine/scene/scene.h"

namespace ToviRunner::UI {

void EarnGoldController::Initialize() {
    if (EarnGoldView* view = _view.Get()) view->Initialize();
}

void EarnGoldController::RegisterControllerEvents() {
    if (EarnGoldView* view = _view.Get()) _connections += view->PlayParticle.Add<&EarnGoldController::OnPlayParticle>(this);
}

void EarnGoldController::UnRegisterControllerEvents() {
    // Disconnected first, while the view that owns the event still exists; EndView then destroys
    // it.
    _connections.DisconnectAll();
    Core::EndView(_view.Get());
}

void EarnGoldController::OnGoldIncrease(int goldAmount) {
    if (EarnGoldView* view = _view.Get()) view->GoldIncrease(goldAmount);
}

void EarnGoldController::OnRequestFailPanelInfo(Core::RequestFailPanelInfo& request) {
    if (EarnGoldView* view = _view.Get()) view->RequestFailPanelInfo(request);
}

}  // namespace ToviRunner::UI
