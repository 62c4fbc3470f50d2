/*
 * Hands each call for the run's score straight to the view. The view is looked up through its
 * handle every time; when there is none, the call does nothing and a totals request stays as it
 * came.
 */
#include "game/UI/CurrentScore/current_score_controller.h"

#include "engine/scene/scene.h"

namespace ToviRunner::UI {

void CurrentScoreController::Initialize() {
    if (CurrentScoreView* view = _view.Get()) view->Initialize();
}

void CurrentScoreController::UnRegisterControllerEvents() {
    Core::EndView(_view.Get());
}

void CurrentScoreController::OnCurrentScoreAmount(int scoreAmount) {
    if (CurrentScoreView* view = _view.Get()) view->CurrentScoreAmount(scoreAmount);
}

void CurrentScoreController::OnRequestFailPanelInfo(Core::RequestFailPanelInfo& request) {
    if (CurrentScoreView* view = _view.Get()) view->RequestFailPanelInfo(request);
}

}  // namespace ToviRunner::UI
