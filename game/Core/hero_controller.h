// The runner module: HeroFactory makes the model, the view and the controller; the controller
// builds and owns the world module, forwards the model's events to the other play modules and
// takes their requests on to the model and the view.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "game/Core/hero_model.h"
#include "game/Core/hero_view.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/Core/world_module.h"

namespace ToviRunner::Core {

class HeroController : public IController {
public:
    HeroController(std::shared_ptr<HeroModel> model, HeroView* view) : _model(std::move(model)), _view(view) {}
    // The model goes with the controller: whatever ends the controller (the next run's
    // Begin, the game controller's end) first tears the module down, so no object of the view
    // is left pointing at the model.
    ~HeroController() override;
    HeroController(const HeroController&) = delete;
    HeroController& operator=(const HeroController&) = delete;

    engine::Event<int> GoldIncrease;
    engine::Event<Data::PowerUpType> ActivePowerUp;
    engine::Event<SpecialType> ActiveSpecial;
    engine::Event<int> CurrentScoreAmount;
    engine::Event<int, int> OpenFailPanel;
    engine::Event<Core::RequestFailPanelInfo&> RequestFailPanelInfo;

    // World first (the first two sections), then the view and with it the model.
    void Initialize() override;
    // Builds the world module, then wires the late pass, the forwarded and the track events.
    void RegisterControllerEvents() override;
    // Destroys the world view, removes every subscription, detaches the Hero view from the
    // model and destroys it (inactive at once, gone at the end of the frame).
    void UnRegisterControllerEvents() override;

    void OnGoldIncrease(int goldAmount) { GoldIncrease.Raise(goldAmount); }
    void OnActivePowerUp(Data::PowerUpType powerUpType) { ActivePowerUp.Raise(powerUpType); }
    void OnActiveSpecial(SpecialType specialType) { ActiveSpecial.Raise(specialType); }
    void OnCurrentScoreAmount(int scoreAmount) { CurrentScoreAmount.Raise(scoreAmount); }
    void OnOpenFailPanel(int earnGold, int currentScore) { OpenFailPanel.Raise(earnGold, currentScore); }
    void OnRequestFailPanelInfo(Core::RequestFailPanelInfo& request) { RequestFailPanelInfo.Raise(request); }

    void OnRequestHeroInfo(RequestHeroInfo& requestHeroInfo);
    void OnSetJumpPower(int jumpPower) { _model->SetJumpPower(jumpPower); }
    void OnHeroRollLock(bool lockStatus) { _model->HeroRollLock(lockStatus); }
    void OnHeroFollowYAxis(bool followStatus) { _model->HeroFollowYAxis(followStatus); }
    void OnHeroFlyAnimation(bool fly) { _model->PlayAnimation(fly ? "Fly" : "Falling"); }
    void OnContinueGame() { _model->ContinueGame(); }
    void OnDoubleCurrentScore(int doubleScore) { _model->DoubleCurrentScore(doubleScore); }
    void OnCheckStaticCamera(CheckCamera& obj) { _model->CheckStaticCamera(obj); }
    void OnPlayParticle() { _model->PlayParticle(); }

    HeroModel& Model() const { return *_model; }
    HeroView* View() const { return _view.Get(); }
    WorldController* World() const { return _worldController.get(); }

private:
    std::unique_ptr<WorldController> _worldController;
    std::shared_ptr<HeroModel> _model;
    engine::Handle<HeroView> _view;
    bool _registered = false;
};

class HeroFactory : public ModuleFactory<HeroFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/HeroMVC/";
    static constexpr const char* VIEW_NAME = "HeroView";

    std::shared_ptr<HeroModel> CreateHeroModel() { return std::make_shared<HeroModel>(); }
    HeroView* CreateHeroView(engine::Transform* parent) { return InstantiateView<HeroView>(PATH, VIEW_NAME, parent); }
    std::unique_ptr<HeroController> CreateHeroController(std::shared_ptr<HeroModel> model, HeroView* view) {
        return std::make_unique<HeroController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::Core
