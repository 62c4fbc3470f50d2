// The current-score module: CurrentScoreFactory makes the model, the view (under the shared
// canvas) and the controller. It has no connections of its own: the play state connects the
// runner's score increments and its request for the run's totals to the handlers here.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/request_records.h"
#include "game/Core/screen_module.h"
#include "game/UI/CurrentScore/current_score_model.h"
#include "game/UI/CurrentScore/current_score_view.h"

namespace ToviRunner::UI {

class CurrentScoreController : public Core::IController {
public:
    CurrentScoreController(std::shared_ptr<CurrentScoreModel> model, CurrentScoreView* view)
        : _model(std::move(model)), _view(view) {}

    void Initialize() override;
    void RegisterControllerEvents() override {}
    // Destroys the view's object.
    void UnRegisterControllerEvents() override;

    void OnCurrentScoreAmount(int scoreAmount);
    void OnRequestFailPanelInfo(Core::RequestFailPanelInfo& request);

    CurrentScoreModel& Model() const { return *_model; }
    CurrentScoreView* View() const { return _view.Get(); }

private:
    std::shared_ptr<CurrentScoreModel> _model;
    engine::Handle<CurrentScoreView> _view;
};

class CurrentScoreFactory : public Core::ModuleFactory<CurrentScoreFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/CurrentScoreMVC/";
    static constexpr const char* VIEW_NAME = "CurrentScoreView";

    std::shared_ptr<CurrentScoreModel> CreateCurrentScoreModel() { return std::make_shared<CurrentScoreModel>(); }
    CurrentScoreView* CreateCurrentScoreView(engine::Transform* parent) {
        return InstantiateView<CurrentScoreView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<CurrentScoreController> CreateCurrentScoreController(std::shared_ptr<CurrentScoreModel> model,
                                                                         CurrentScoreView* view) {
        return std::make_unique<CurrentScoreController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
