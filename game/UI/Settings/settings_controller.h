// The settings module: SettingsFactory makes the model, the view (under the shared canvas)
// and the controller. The panel raises no events.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/Settings/settings_model.h"
#include "game/UI/Settings/settings_view.h"

namespace ToviRunner::UI {

// Ties the settings panel to the menu state's controller interface. The model is shared, while the
// view gets only a raw pointer to it, which stays good just as long as some owner keeps the model
// alive. The view is held by handle and looked up on each call, so Initialize does nothing once
// the view's object is gone.
class SettingsController : public Core::IController {
public:
    SettingsController(std::shared_ptr<SettingsModel> model, SettingsView* view)
        : _model(std::move(model)), _view(view) {
        // The model parameter has already been moved from here, so the pointer has to come from
        // _model.
        if (view) view->Model = _model.get();
    }

    void Initialize() override {
        if (SettingsView* view = _view.Get()) view->Initialize();
    }
    void RegisterControllerEvents() override {}
    // Destroys the view's object.
    void UnRegisterControllerEvents() override { Core::EndView(_view.Get()); }

    SettingsModel& Model() const { return *_model; }
    SettingsView* View() const { return _view.Get(); }

private:
    std::shared_ptr<SettingsModel> _model;
    // A handle and not a pointer, because the view belongs to the scene and can be destroyed
    // before this controller.
    engine::Handle<SettingsView> _view;
};

class SettingsFactory : public Core::ModuleFactory<SettingsFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/SettingsMVC/";
    static constexpr const char* VIEW_NAME = "SettingsView";

    std::shared_ptr<SettingsModel> CreateSettingsModel() { return std::make_shared<SettingsModel>(); }
    SettingsView* CreateSettingsView(engine::Transform* parent) {
        return InstantiateView<SettingsView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<SettingsController> CreateSettingsController(std::shared_ptr<SettingsModel> model,
                                                                 SettingsView* view) {
        return std::make_unique<SettingsController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
