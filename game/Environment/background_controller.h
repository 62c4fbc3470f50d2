// The menu background module: BackgroundFactory makes the model, the view (at the scene
// root: it is the menu's 3D scene, with its dialogs on a canvas of its own) and the
// controller. It has no events; OnOpenBoostsPanelCamera and OnCloseBoostsPanelCamera take
// the boosts panel's camera events when the menu connects them.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/Environment/background_model.h"
#include "game/Environment/background_view.h"

namespace ToviRunner::Environment {

class BackgroundController : public Core::IController {
public:
    BackgroundController(std::shared_ptr<BackgroundModel> model, BackgroundView* view)
        : _model(std::move(model)), _view(view) {
        if (view) view->Model = _model.get();
    }

    void Initialize() override {
        if (BackgroundView* view = _view.Get()) view->Initialize();
    }
    void RegisterControllerEvents() override {}
    // Destroys the view's object (the menu's scene and its dialogs).
    void UnRegisterControllerEvents() override { Core::EndView(_view.Get()); }

    void OnOpenBoostsPanelCamera() {
        if (BackgroundView* view = _view.Get()) view->OpenBoostsPanelCamera();
    }
    void OnCloseBoostsPanelCamera() {
        if (BackgroundView* view = _view.Get()) view->CloseBoostsPanelCamera();
    }

    BackgroundModel& Model() const { return *_model; }
    BackgroundView* View() const { return _view.Get(); }

private:
    std::shared_ptr<BackgroundModel> _model;
    engine::Handle<BackgroundView> _view;
};

class BackgroundFactory : public Core::ModuleFactory<BackgroundFactory> {
public:
    static constexpr const char* PATH = "GameResources/MenuState/BackgroundMVC/";
    static constexpr const char* VIEW_NAME = "BackgroundView";

    std::shared_ptr<BackgroundModel> CreateBackgroundModel() { return std::make_shared<BackgroundModel>(); }
    BackgroundView* CreateBackgroundView(engine::Transform* parent) {
        return InstantiateView<BackgroundView>(PATH, VIEW_NAME, parent);
    }
    std::unique_ptr<BackgroundController> CreateBackgroundController(std::shared_ptr<BackgroundModel> model,
                                                                     BackgroundView* view) {
        return std::make_unique<BackgroundController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::Environment
