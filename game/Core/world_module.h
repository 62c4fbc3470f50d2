// The world module: the track of one run. Built and owned by the runner controller, which
// connects the runner model's track events to this controller.
#pragma once

#include <memory>

#include "engine/math/math.h"
#include "game/Core/i_controller.h"
#include "game/Core/screen_module.h"
#include "game/Core/world_view.h"

namespace engine {
class Transform;
}

namespace ToviRunner::Core {

// Holds nothing: the track's state lives in its view.
class WorldModel {};

class WorldController : public IController {
public:
    WorldController(std::shared_ptr<WorldModel> model, WorldView* view) : _model(std::move(model)), _view(view) {}

    void Initialize() override;
    void RegisterControllerEvents() override {}
    // Destroys the world view, and with it every section of the run.
    void UnRegisterControllerEvents() override;

    void OnCreateSection();
    void OnSectionEnter(engine::Transform* section, float heroSpeed);
    void OnStartMoving(engine::Vec3 position, float speed);
    void OnDestroyMoving();

    WorldView* View() const { return _view.Get(); }

private:
    std::shared_ptr<WorldModel> _model;
    engine::Handle<WorldView> _view;
};

class WorldFactory : public ModuleFactory<WorldFactory> {
public:
    static constexpr const char* PATH = "GameResources/PlayState/HeroMVC/WorldMVC/";
    static constexpr const char* VIEW_NAME = "WorldView";

    std::shared_ptr<WorldModel> CreateWorldModel() { return std::make_shared<WorldModel>(); }
    WorldView* CreateWorldView(engine::Transform* parent) { return InstantiateView<WorldView>(PATH, VIEW_NAME, parent); }
    std::unique_ptr<WorldController> CreateWorldController(std::shared_ptr<WorldModel> model, WorldView* view) {
        return std::make_unique<WorldController>(std::move(model), view);
    }
};

}  // namespace ToviRunner::Core
