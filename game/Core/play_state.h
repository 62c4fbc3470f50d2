// The state of a run. Its Begin builds the run's screen modules in their fixed order, wires
// them, initialises them and reports the start of the run; its End unwires them and destroys
// their views. The runner module (with the world inside it) is built here; the earned-gold,
// power-up, current-score, fail-panel and pause modules take their places as they arrive.
#pragma once

#include <memory>

#include "game/Core/state.h"

namespace ToviRunner::Core {

class HeroController;

class PlayState : public State {
public:
    explicit PlayState(Core::StateType stateType);
    ~PlayState() override;

    void Begin(const ObjectList* list) override;
    void End() override;
    void RegisterControllerEvents() override;
    void UnRegisterControllerEvents() override;

    int Visits() const { return _visits; }
    // The runner of the current (or last) visit; nullptr before the first.
    Core::HeroController* HeroController() const { return _heroController.get(); }

private:
    int _visits = 0;
    std::unique_ptr<Core::HeroController> _heroController;
    // _earnGoldController, _powerUpController, _currentScoreController, _failPanelController,
    // _pauseController: with their modules.
};

}  // namespace ToviRunner::Core
