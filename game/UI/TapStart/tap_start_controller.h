// The tap-to-start module: TapStartFactory makes the model, the view (under the shared
// canvas) and the controller. The controller passes the view's SwitchState on as its own,
// always as a switch to the play state with no list; the menu state connects it to its
// OnSwitchState.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/TapStart/tap_start_model.h"
#include "game/UI/TapStart/tap_start_view.h"

namespace ToviRunner::UI {

class TapStartController : public Core::IController {
public:
    TapStartController(std::shared_ptr<TapStartModel> model, TapStartView* view)
        : _model(std::move(model)), _view(view) {
        if (view) view->Model = _model.get();
    }
    ~TapStartController() override { _connections.DisconnectAll(); }

    engine::Event<Core::StateType, const Core::ObjectList*> SwitchState;

    void Initialize() override {}
    // The view's SwitchState to OnSwitchState.
    void RegisterControllerEvents() override;
    // Removes that connection and destroys the view's object.
    void UnRegisterControllerEvents() override;

    void OnSwitchState(Core::StateType stateType, const Core::ObjectList* data);

    TapStartModel& Model() const { return *_model; }
    TapStartView* View() const { return _view.Get(); }

private:
    std::shared_ptr<TapStartModel> _model;
    engine::Handle<TapStartView> _view;
    engine::ConnectionBag _connections;
};

class TapStartFactory : public Core::ModuleFactory<TapStartFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/TapStartMVC/";
    static constexpr const char* VIEW_NAME = "TapStartView";

    std::shared_ptr<TapStartModel> CreateTapStartModel() { return std::make_shared<TapStartModel>(); }
    TapStartView* CreateTapStartView(engine::Transform* parent) {
        return InstantiateView<TapStartView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<TapStartController> CreateTapStartController(std::shared_ptr<TapStartModel> model,
                                                                 TapStartView* view) {
        return std::make_unique<TapStartController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
