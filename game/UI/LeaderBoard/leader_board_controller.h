// The leaderboard module: LeaderBoardFactory makes the model, the view (under the shared
// canvas) and the controller. The panel raises no events for other modules.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/LeaderBoard/leader_board_model.h"
#include "game/UI/LeaderBoard/leader_board_view.h"

namespace ToviRunner::UI {

// Ties one model to one view for the life of the menu screen. The model is co-owned here, while
// the view belongs to its scene object and is reached through a handle that may come back null.
class LeaderBoardController : public Core::IController {
public:
    LeaderBoardController(std::shared_ptr<LeaderBoardModel> model, LeaderBoardView* view)
        : _model(std::move(model)), _view(view) {
        // Lends the view a raw pointer to the model, which stays valid while this controller or
        // another owner holds the shared_ptr. A null view is accepted, and the later calls then
        // skip it too.
        if (view) view->Model = _model.get();
    }

    void Initialize() override {
        if (LeaderBoardView* view = _view.Get()) view->Initialize();
    }
    void RegisterControllerEvents() override {}
    // Destroys the view's object.
    void UnRegisterControllerEvents() override { Core::EndView(_view.Get()); }

    // There is no null check here: a controller made with an empty model pointer must not have
    // this called.
    LeaderBoardModel& Model() const { return *_model; }
    LeaderBoardView* View() const { return _view.Get(); }

private:
    std::shared_ptr<LeaderBoardModel> _model;
    engine::Handle<LeaderBoardView> _view;
};

class LeaderBoardFactory : public Core::ModuleFactory<LeaderBoardFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/LeaderBoardMVC/";
    static constexpr const char* VIEW_NAME = "LeaderBoardView";

    std::shared_ptr<LeaderBoardModel> CreateLeaderBoardModel() { return std::make_shared<LeaderBoardModel>(); }
    LeaderBoardView* CreateLeaderBoardView(engine::Transform* parent) {
        return InstantiateView<LeaderBoardView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<LeaderBoardController> CreateLeaderBoardController(std::shared_ptr<LeaderBoardModel> model,
                                                                       LeaderBoardView* view) {
        // Passes the caller's share of the model on by move, so no extra reference is left behind
        // in the factory.
        return std::make_unique<LeaderBoardController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
