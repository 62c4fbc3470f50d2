// The boosts module: BoostsFactory makes the model, the view and the controller. The
// controller passes the view's OpenBoostsPanelCamera and CloseBoostsPanelCamera on under the
// same names, and each purchase's new total gold through its plain list UpdateTotalGold.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/Boosts/boosts_model.h"
#include "game/UI/Boosts/boosts_view.h"

namespace ToviRunner::UI {

class BoostsController : public Core::IController {
public:
    // Sets the view's Model.
    BoostsController(std::shared_ptr<BoostsModel> model, BoostsView* view);
    ~BoostsController() override;

    engine::Event<> OpenBoostsPanelCamera;
    engine::Event<> CloseBoostsPanelCamera;
    // Plain list: whoever connects to it edits it directly (no atomic swap).
    engine::CallbackList<int> UpdateTotalGold;

    void Initialize() override;
    void RegisterControllerEvents() override;
    // Removes what RegisterControllerEvents added and destroys the view.
    void UnRegisterControllerEvents() override;

    void OnOpenBoostsPanelCamera() { OpenBoostsPanelCamera.Raise(); }
    void OnCloseBoostsPanelCamera() { CloseBoostsPanelCamera.Raise(); }
    void OnUpdateTotalGold(int currentTotalGold) { UpdateTotalGold.Raise(currentTotalGold); }
    void OnBoostOpenPanelStatus(bool status);

    BoostsModel& Model() const { return *_model; }
    BoostsView* View() const { return _view.Get(); }

private:
    void RemoveGoldHandler();

    std::shared_ptr<BoostsModel> _model;
    engine::Handle<BoostsView> _view;
    engine::ConnectionBag _connections;
    bool _goldConnected = false;
};

class BoostsFactory : public Core::ModuleFactory<BoostsFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/BoostsMVC/";
    static constexpr const char* VIEW_NAME = "BoostsView";

    std::shared_ptr<BoostsModel> CreateBoostsModel() { return std::make_shared<BoostsModel>(); }
    BoostsView* CreateBoostsView(engine::Transform* parent) { return InstantiateView<BoostsView>(PATH, VIEW_NAME, parent); }
    std::unique_ptr<BoostsController> CreateBoostsController(std::shared_ptr<BoostsModel> model, BoostsView* view) {
        return std::make_unique<BoostsController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
