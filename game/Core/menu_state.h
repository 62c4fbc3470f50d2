// The state between runs. Its Begin builds the menu's screen modules under the shared
// canvas and wires them; the panels arrive with their own modules, each added here in the
// menu's fixed build order.
#pragma once

#include "game/Core/state.h"

namespace ToviRunner::Core {

class MenuState : public State {
public:
    explicit MenuState(Core::StateType stateType) : State(stateType) {}

    void Begin(const ObjectList* list) override;
    void End() override;
    void RegisterControllerEvents() override;
    void UnRegisterControllerEvents() override;
    void OnSwitchState(Core::StateType stateType, const ObjectList* list);

    // How many times Begin has run: each visit builds a new set of modules.
    int Visits() const { return _visits; }

private:
    int _visits = 0;
};

}  // namespace ToviRunner::Core
