// The pause module: PauseFactory makes the model, the view (under the shared canvas) and the
// controller. It has no events: pausing acts on the engine's time scale, and the return to
// the menu goes through the game state.
#pragma once

#include <memory>

#include "engine/scene/handle.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/UI/Pause/pause_model.h"
#include "game/UI/Pause/pause_view.h"

namespace ToviRunner::UI {

class PauseController : public Core::IController {
public:
    PauseController(std::shared_ptr<PauseModel> model, PauseView* view) : _model(std::move(model)), _view(view) {}

    void Initialize() override;
    void RegisterControllerEvents() override {}
    // Destroys the view's object; a run ended while paused gets the time scale back to 1.
    void UnRegisterControllerEvents() override;

    PauseModel& Model() const { return *_model; }
    PauseView* View() const { return _view.Get(); }

private:
    std::shared_ptr<PauseModel> _model;
    engine::Handle<PauseView> _view;
};

class PauseFactory : public Core::ModuleFactory<PauseFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/PauseMVC/";
    static constexpr const char* VIEW_NAME = "PauseView";

    std::shared_ptr<PauseModel> CreatePauseModel() { return std::make_shared<PauseModel>(); }
    PauseView* CreatePauseView(engine::Transform* parent) { return InstantiateView<PauseView>(PATH, VIEW_NAME, parent); }
    std::unique_ptr<PauseController> CreatePauseController(std::shared_ptr<PauseModel> model, PauseView* view) {
        return std::make_unique<PauseController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::UI
