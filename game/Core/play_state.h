// The state of a run. Its Begin builds the run's six screen modules in their fixed order,
// wires them, initialises them and reports the start of the run; its End unwires them and
// ends their views, so nothing of the run is left on any event or in the scene.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "game/Core/state.h"

namespace ToviRunner::UI {
class EarnGoldController;
class CurrentScoreController;
class FailPanelController;
class PauseController;
}  // namespace ToviRunner::UI

namespace ToviRunner::Core {

class HeroController;
class PowerUpController;

class PlayState : public State {
public:
    explicit PlayState(Core::StateType stateType);
    ~PlayState() override;

    void Begin(const ObjectList* list) override;
    void End() override;
    void RegisterControllerEvents() override;
    void UnRegisterControllerEvents() override;

    int Visits() const { return _visits; }
    // The modules of the current (or last) visit; nullptr before the first.
    Core::HeroController* HeroController() const { return _heroController.get(); }
    UI::EarnGoldController* EarnGoldController() const { return _earnGoldController.get(); }
    Core::PowerUpController* PowerUpController() const { return _powerUpController.get(); }
    UI::CurrentScoreController* CurrentScoreController() const { return _currentScoreController.get(); }
    UI::FailPanelController* FailPanelController() const { return _failPanelController.get(); }
    UI::PauseController* PauseController() const { return _pauseController.get(); }
    // How many cross-module links are connected now: 20 while a run is wired, 0 after End.
    size_t LinkCount() const { return _links.Size(); }

private:
    int _visits = 0;
    std::unique_ptr<Core::HeroController> _heroController;
    std::unique_ptr<UI::EarnGoldController> _earnGoldController;
    std::unique_ptr<Core::PowerUpController> _powerUpController;
    std::unique_ptr<UI::CurrentScoreController> _currentScoreController;
    std::unique_ptr<UI::FailPanelController> _failPanelController;
    std::unique_ptr<UI::PauseController> _pauseController;
    // The twenty cross-module links of a run, removed together and nothing else with them.
    engine::ConnectionBag _links;
};

}  // namespace ToviRunner::Core
