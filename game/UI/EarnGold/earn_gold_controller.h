// The earned-gold module: EarnGoldFactory makes the model, the view (under the shared
// canvas) and the controller. The play state connects the runner's and the power-ups' gold
// increases and the runner's request for the run's totals to the handlers here, and the
// controller's PlayParticle to the runner.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/request_records.h"
#include "game/Core/screen_module.h"
#include "game/UI/EarnGold/earn_gold_model.h"
#include "game/UI/EarnGold/earn_gold_view.h"

namespace ToviRunner::UI {

class EarnGoldController : public Core::IController {
public:
    EarnGoldController(std::shared_ptr<EarnGoldModel> model, EarnGoldView* view)
        : _model(std::move(model)), _view(view) {}
    ~EarnGoldController() override { _connections.DisconnectAll(); }

    engine::Event<> PlayParticle;

    void Initialize() override;
    // The view's PlayParticle to OnPlayParticle.
    void RegisterControllerEvents() override;
    // Removes that connection and destroys the view's object.
    void UnRegisterControllerEvents() override;

    void OnGoldIncrease(int goldAmount);
    void OnPlayParticle() { PlayParticle.Raise(); }
    void OnRequestFailPanelInfo(Core::RequestFailPanelInfo& request);

    EarnGoldModel& Model() const { return *_model; }
    EarnGoldView* View() const { return _view.Get(); }

private:
    std::shared_ptr<EarnGoldModel> _model;
    engine::Handle<EarnGoldView> _view;
    engine::ConnectionBag _connections;
};

class EarnGoldFactory : public Core::ModuleFactory<EarnGoldFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/EarnGoldMVC/";
    static constexpr const char* VIEW_NAME = "EarnGoldView";

    std::shared_ptr<EarnGoldModel> CreateEarnGoldModel() { return std::make_shared<EarnGoldModel>(); }
    EarnGoldView* CreateEarnGoldView(engine::Transform* parent) {
        return InstantiateView<EarnGoldView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<EarnGoldController> CreateEarnGoldController(std::shared_ptr<EarnGoldModel> model,
                                                                 EarnGoldView* view) {
        return std::make_unique<EarnGoldController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
