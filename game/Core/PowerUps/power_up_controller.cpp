/*
 * Gives the model its five behaviours and joins model, view and controller through events. The
 * view's frame event drives the model, the model's bar events return to the view, and its effects
 * leave through the controller's own events.
 */
#include "game/Core/PowerUps/power_up_controller.h"

#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"

namespace ToviRunner::Core {

PowerUpController::~PowerUpController() { _connections.DisconnectAll(); }

void PowerUpController::Initialize() {
    auto shoes = std::make_shared<ShoesPowerUpBehaviour>();
    auto wings = std::make_shared<WingsPowerUpBehaviour>();
    auto magnet = std::make_shared<MagnetPowerUpBehaviour>();
    auto doublePoint = std::make_shared<DoublePointPowerUpBehaviour>();
    _model->SetPowerUpBehaviour({shoes, wings, magnet, doublePoint});
    _model->SetSpecialBehaviour({std::make_shared<TrambolineSpecialBehaviour>()});
    // Last, so the model already holds its behaviours when the view initialises it.
    if (PowerUpView* view = _view.Get()) view->Initialize(_model.get());
}

void PowerUpController::RegisterControllerEvents() {
    // A second pass would connect each handler twice, and a GoldIncrease of 1 would be passed on
    // twice.
    if (_registered) return;
    _registered = true;
    PowerUpModel& m = *_model;
    // With the view gone, only the eight effect connections below are made.
    if (PowerUpView* view = _view.Get()) {
        _connections += view->Updated.Add<&PowerUpModel::OnUpdated>(&m);
        _connections += m.ActivePowerUpTimeDisplay.Add<&PowerUpView::OnActivePowerUpTimeDisplay>(view);
        _connections += m.PowerUpPause.Add<&PowerUpView::OnPowerUpPause>(view);
        _connections += m.PowerUpContinue.Add<&PowerUpView::OnPowerUpContinue>(view);
        _connections += view->DeactivePowerUp.Add<&PowerUpController::OnDeactivePowerUp>(this);
    }
    _connections += m.RequestHeroInfo.Add<&PowerUpController::OnRequestHeroInfo>(this);
    _connections += m.SetJumpPower.Add<&PowerUpController::OnSetJumpPower>(this);
    _connections += m.HeroRollLock.Add<&PowerUpController::OnHeroRollLock>(this);
    _connections += m.HeroFollowYAxis.Add<&PowerUpController::OnHeroFollowYAxis>(this);
    _connections += m.HeroFlyAnimation.Add<&PowerUpController::OnHeroFlyAnimation>(this);
    _connections += m.GoldIncrease.Add<&PowerUpController::OnGoldIncrease>(this);
    _connections += m.DoubleCurrentScore.Add<&PowerUpController::OnDoubleCurrentScore>(this);
    _connections += m.CheckStaticCamera.Add<&PowerUpController::OnCheckStaticCamera>(this);
}

void PowerUpController::UnRegisterControllerEvents() {
    // Without a registration to undo, the view and the model are left untouched too.
    if (!_registered) return;
    _registered = false;
    // Before the teardown, so that nothing it raises travels through these connections.
    _connections.DisconnectAll();
    EndView(_view.Get());
    _model->Clear();
}

}  // namespace ToviRunner::Core
