/*
 * Forwards each call to the view through a handle looked up afresh, so a total or an order change
 * that comes after the view has gone is dropped.
 */
#include "game/UI/TotalGold/total_gold_controller.h"

namespace ToviRunner::UI {

void TotalGoldController::Initialize() {
    if (TotalGoldView* view = _view.Get()) view->Initialize();
}

void TotalGoldController::UnRegisterControllerEvents() { Core::EndView(_view.Get()); }

void TotalGoldController::OnUpdateTotalGold(int totalGold) {
    if (TotalGoldView* view = _view.Get()) view->UpdateTotalGold(totalGold);
}

void TotalGoldController::OnTotalGoldPanelOrder(bool obj) {
    if (TotalGoldView* view = _view.Get()) view->TotalGoldPanelOrder(obj);
}

}  // namespace ToviRunner::UI
