// The state of a run. Its Begin builds the run's screen modules, wires them and reports the
// start of the run; the modules arrive with their own issues, each added here in the run's
// fixed build order.
#pragma once

#include "game/Core/state.h"

namespace ToviRunner::Core {

class PlayState : public State {
public:
    explicit PlayState(Core::StateType stateType) : State(stateType) {}

    void Begin(const ObjectList* list) override;
    void End() override;
    void RegisterControllerEvents() override;
    void UnRegisterControllerEvents() override;

    int Visits() const { return _visits; }

private:
    int _visits = 0;
};

}  // namespace ToviRunner::Core
