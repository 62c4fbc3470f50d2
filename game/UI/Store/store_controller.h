// The store module: StoreFactory makes the model, the view (under the shared canvas) and the
// controller. The controller passes the view's BoostOpenPanelStatus and TotalGoldPanelOrder
// on under the same names, and every new total gold (from an upgrade row through the model,
// and from a boost bought on the boosts tab) through its plain callback list UpdateTotalGold.
//
// The boosts panel is the store's second tab: its view is nested in the store's template,
// and the controller makes the boosts module's controller around it (Boosts()), wires,
// initialises and tears it down with its own. The boosts camera events are Boosts()'s
// OpenBoostsPanelCamera and CloseBoostsPanelCamera.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/Boosts/boosts_controller.h"
#include "game/UI/Store/store_model.h"
#include "game/UI/Store/store_view.h"

namespace ToviRunner::UI {

class StoreController : public Core::IController {
public:
    // Sets the view's Model; makes the boosts controller when the view holds a boosts tab.
    StoreController(std::shared_ptr<StoreModel> model, StoreView* view);
    ~StoreController() override;

    // Plain list: whoever connects to it edits it directly (no atomic swap).
    engine::CallbackList<int> UpdateTotalGold;
    engine::Event<bool> BoostOpenPanelStatus;
    engine::Event<bool> TotalGoldPanelOrder;

    // The view's Initialize (panel shut, rows shown), then the boosts tab's.
    void Initialize() override;
    // The model's UpdateTotalGold, the view's BoostOpenPanelStatus and TotalGoldPanelOrder to
    // the handlers of the same names; the boosts tab's wiring, and its UpdateTotalGold to
    // OnUpdateTotalGold.
    void RegisterControllerEvents() override;
    // Removes all of that, empties every row's UpdateTotalGold, and destroys the view.
    void UnRegisterControllerEvents() override;

    void OnUpdateTotalGold(int totalGold) { UpdateTotalGold.Raise(totalGold); }
    void OnBoostOpenPanelStatus(bool status) { BoostOpenPanelStatus.Raise(status); }
    void OnTotalGoldPanelOrder(bool obj) { TotalGoldPanelOrder.Raise(obj); }

    StoreModel& Model() const { return *_model; }
    StoreView* View() const { return _view.Get(); }
    // The boosts tab's controller, or nullptr when the store template has no boosts tab.
    BoostsController* Boosts() const { return _boosts.get(); }

private:
    std::shared_ptr<StoreModel> _model;
    engine::Handle<StoreView> _view;
    std::unique_ptr<BoostsController> _boosts;
    engine::ConnectionBag _connections;
    bool _boostsGoldConnected = false;
};

class StoreFactory : public Core::ModuleFactory<StoreFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/StoreMVC/";
    static constexpr const char* VIEW_NAME = "StoreView";

    std::shared_ptr<StoreModel> CreateStoreModel() { return std::make_shared<StoreModel>(); }
    StoreView* CreateStoreView(engine::Transform* parent) { return InstantiateView<StoreView>(PATH, VIEW_NAME, parent); }
    std::unique_ptr<StoreController> CreateStoreController(std::shared_ptr<StoreModel> model, StoreView* view) {
        return std::make_unique<StoreController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
