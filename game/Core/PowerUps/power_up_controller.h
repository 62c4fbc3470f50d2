// The power-up module: PowerUpFactory makes the model, the view (under the shared canvas)
// and the controller. The controller joins model and view, takes the pick-ups the runner
// reports and the fail panel's pause, continue and request, and re-raises the model's effects
// for the runner and the earned gold, which the play state connects.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/PowerUps/power_up_model.h"
#include "game/Core/PowerUps/power_up_view.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"

namespace ToviRunner::Core {

class PowerUpController : public IController {
public:
    PowerUpController(std::shared_ptr<PowerUpModel> model, PowerUpView* view)
        : _model(std::move(model)), _view(view) {}
    ~PowerUpController() override;

    engine::Event<Core::RequestHeroInfo&> RequestHeroInfo;
    engine::Event<int> SetJumpPower;
    engine::Event<bool> HeroRollLock;
    engine::Event<bool> HeroFollowYAxis;
    engine::Event<bool> HeroFlyAnimation;
    engine::Event<int> GoldIncrease;
    engine::Event<int> DoubleCurrentScore;
    engine::Event<CheckCamera&> CheckStaticCamera;

    // Creates the behaviours and hands them to the model, then initialises the view (which
    // initialises the model with its references). After all the play state's wiring.
    void Initialize() override;
    // The thirteen internal connections: the view's frame and bar ends, the model's bar
    // operations and its eight outward effects.
    void RegisterControllerEvents() override;
    // Removes them, destroys the view's object, and clears the model (coin groups and trails
    // go, no routine of this run acts any more).
    void UnRegisterControllerEvents() override;

    // Connected by the play state.
    void OnActivePowerUp(Data::PowerUpType powerUpType) { _model->ActivePowerUp(powerUpType); }
    void OnActiveSpecial(SpecialType specialType) { _model->ActiveSpecial(specialType); }
    void OnAllPowerPause() { _model->AllPowerPause(); }
    void OnAllPowerContinue(Data::PowerUpType type) { _model->ContinuePowerUp(type); }
    void OnRequestStartPowerUp(UI::RequestPowerUp& obj) { _model->RequestStartPowerUp(obj); }

    // Connected to the view: a bar has run out.
    void OnDeactivePowerUp(Data::PowerUpType powerUpType) { _model->DeactivePowerUp(powerUpType); }

    // The model's effects, passed on.
    void OnRequestHeroInfo(Core::RequestHeroInfo& requestHeroInfo) { RequestHeroInfo.Raise(requestHeroInfo); }
    void OnSetJumpPower(int jumpPower) { SetJumpPower.Raise(jumpPower); }
    void OnHeroRollLock(bool lockStatus) { HeroRollLock.Raise(lockStatus); }
    void OnHeroFollowYAxis(bool followStatus) { HeroFollowYAxis.Raise(followStatus); }
    void OnHeroFlyAnimation(bool fly) { HeroFlyAnimation.Raise(fly); }
    void OnGoldIncrease(int goldAmount) { GoldIncrease.Raise(goldAmount); }
    void OnDoubleCurrentScore(int doubleScore) { DoubleCurrentScore.Raise(doubleScore); }
    void OnCheckStaticCamera(CheckCamera& obj) { CheckStaticCamera.Raise(obj); }

    PowerUpModel& Model() const { return *_model; }
    PowerUpView* View() const { return _view.Get(); }
    size_t ConnectionCount() const { return _connections.Size(); }

private:
    std::shared_ptr<PowerUpModel> _model;
    engine::Handle<PowerUpView> _view;
    engine::ConnectionBag _connections;
    bool _registered = false;
};

class PowerUpFactory : public ModuleFactory<PowerUpFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/PowerUpMVC/";
    static constexpr const char* VIEW_NAME = "PowerUpView";

    std::shared_ptr<PowerUpModel> CreatePowerUpModel() { return std::make_shared<PowerUpModel>(); }
    PowerUpView* CreatePowerUpView(engine::Transform* parent) {
        return InstantiateView<PowerUpView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<PowerUpController> CreatePowerUpController(std::shared_ptr<PowerUpModel> model, PowerUpView* view) {
        return std::make_unique<PowerUpController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::Core
