// The fail-panel module: FailPanelFactory makes the model, the view (under the shared canvas)
// and the controller. The controller passes the view's four events on under the same names
// (to the runner and the power-up module, as the play state connects them), takes the
// runner's OpenFailPanel, and is the way in for the ad manager's outcomes (through the game
// controller's ContinueButton and ReturnButton).
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/request_records.h"
#include "game/Core/screen_module.h"
#include "game/Data/power_up_type.h"
#include "game/UI/FailPanel/fail_panel_model.h"
#include "game/UI/FailPanel/fail_panel_view.h"

namespace ToviRunner::UI {

class FailPanelController : public Core::IController {
public:
    FailPanelController(std::shared_ptr<FailPanelModel> model, FailPanelView* view)
        : _model(std::move(model)), _view(view) {}
    ~FailPanelController() override { _connections.DisconnectAll(); }

    engine::Event<> ContinueGame;
    engine::Event<> AllPowerPause;
    engine::Event<Data::PowerUpType> AllPowerContinue;
    engine::Event<RequestPowerUp&> RequestStartPowerUp;

    void Initialize() override;
    // The view's ContinueGame, AllPowerPause, AllPowerContinue and RequestStartPowerUp to the
    // handlers of the same names.
    void RegisterControllerEvents() override;
    // Removes those four connections and destroys the view's object.
    void UnRegisterControllerEvents() override;

    void OnOpenFailPanel(int earnGold, int currentScore);
    void OnContinueGame() { ContinueGame.Raise(); }
    void OnAllPowerPause() { AllPowerPause.Raise(); }
    void OnAllPowerContinue(Data::PowerUpType type) { AllPowerContinue.Raise(type); }
    void OnRequestStartPowerUp(RequestPowerUp& obj) { RequestStartPowerUp.Raise(obj); }

    // The ad manager's outcomes, through the game controller.
    void ContinueButton();
    void ReturnButton();

    FailPanelModel& Model() const { return *_model; }
    FailPanelView* View() const { return _view.Get(); }

private:
    std::shared_ptr<FailPanelModel> _model;
    engine::Handle<FailPanelView> _view;
    engine::ConnectionBag _connections;
};

class FailPanelFactory : public Core::ModuleFactory<FailPanelFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/FailPanelMVC/";
    static constexpr const char* VIEW_NAME = "FailPanelView";

    std::shared_ptr<FailPanelModel> CreateFailPanelModel() { return std::make_shared<FailPanelModel>(); }
    FailPanelView* CreateFailPanelView(engine::Transform* parent) {
        return InstantiateView<FailPanelView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<FailPanelController> CreateFailPanelController(std::shared_ptr<FailPanelModel> model,
                                                                   FailPanelView* view) {
        return std::make_unique<FailPanelController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
