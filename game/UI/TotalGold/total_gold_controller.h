// The total-gold module: TotalGoldFactory makes the model, the view (under the shared canvas)
// and the controller. The menu state connects the store's new totals to OnUpdateTotalGold
// and its opening and closing to OnTotalGoldPanelOrder; the game controller's
// RefreshEarnGold reaches OnUpdateTotalGold too.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/TotalGold/total_gold_model.h"
#include "game/UI/TotalGold/total_gold_view.h"

namespace ToviRunner::UI {

class TotalGoldController : public Core::IController {
public:
    TotalGoldController(std::shared_ptr<TotalGoldModel> model, TotalGoldView* view)
        : _model(std::move(model)), _view(view) {
        if (view) view->Model = _model.get();
    }

    void Initialize() override;
    void RegisterControllerEvents() override {}
    // Destroys the view's object.
    void UnRegisterControllerEvents() override;

    void OnUpdateTotalGold(int totalGold);
    void OnTotalGoldPanelOrder(bool obj);

    TotalGoldModel& Model() const { return *_model; }
    TotalGoldView* View() const { return _view.Get(); }

private:
    std::shared_ptr<TotalGoldModel> _model;
    engine::Handle<TotalGoldView> _view;
};

class TotalGoldFactory : public Core::ModuleFactory<TotalGoldFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/TotalGoldMVC/";
    static constexpr const char* VIEW_NAME = "TotalGoldView";

    std::shared_ptr<TotalGoldModel> CreateTotalGoldModel() { return std::make_shared<TotalGoldModel>(); }
    TotalGoldView* CreateTotalGoldView(engine::Transform* parent) {
        return InstantiateView<TotalGoldView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<TotalGoldController> CreateTotalGoldController(std::shared_ptr<TotalGoldModel> model,
                                                                   TotalGoldView* view) {
        return std::make_unique<TotalGoldController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
