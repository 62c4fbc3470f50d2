// The high-score module: HighScoreFactory makes the model, the view (under the shared canvas)
// and the controller. It has no events.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/HighScore/high_score_model.h"
#include "game/UI/HighScore/high_score_view.h"

namespace ToviRunner::UI {

// Shares ownership of the model but holds the view only through a handle, so each use of the view
// looks it up again and copes with null.
class HighScoreController : public Core::IController {
public:
    HighScoreController(std::shared_ptr<HighScoreModel> model, HighScoreView* view)
        : _model(std::move(model)), _view(view) {
        // The view gets a bare pointer and no ownership; the shared_ptr held here keeps the model
        // alive for it. It is read from _model because the parameter was moved from in the
        // initializer list.
        if (view) view->Model = _model.get();
    }

    void Initialize() override {
        if (HighScoreView* view = _view.Get()) view->Initialize();
    }
    void RegisterControllerEvents() override {}
    // Destroys the view's object.
    void UnRegisterControllerEvents() override { Core::EndView(_view.Get()); }

    // Dereferences without a check, so the controller must be built with a non-null model.
    HighScoreModel& Model() const { return *_model; }
    HighScoreView* View() const { return _view.Get(); }

private:
    std::shared_ptr<HighScoreModel> _model;
    engine::Handle<HighScoreView> _view;
};

class HighScoreFactory : public Core::ModuleFactory<HighScoreFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/HighScoreMVC/";
    static constexpr const char* VIEW_NAME = "HighScoreView";

    std::shared_ptr<HighScoreModel> CreateHighScoreModel() { return std::make_shared<HighScoreModel>(); }
    HighScoreView* CreateHighScoreView(engine::Transform* parent) {
        return InstantiateView<HighScoreView>(PATH, VIEW_NAME, parent);
    }
    // Takes the model by value and moves it on, so a caller that keeps its own copy shares the
    // same model with the controller.
    std::unique_ptr<HighScoreController> CreateHighScoreController(std::shared_ptr<HighScoreModel> model,
                                                                   HighScoreView* view) {
        return std::make_unique<HighScoreController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
