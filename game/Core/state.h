// The game's two states and the machine that switches between them.
//
// A state's Begin builds its screen modules afresh and wires them; its End unwires them and
// destroys their views. Switching ends the current state, begins the new one, and only then
// makes it current, so while the new state's Begin runs, CurrentState still names the old.
#pragma once

#include <memory>

#include "game/Core/state_type.h"

namespace ToviRunner::Core {

class State {
public:
    explicit State(Core::StateType stateType) : StateType(stateType) {}
    virtual ~State() = default;

    Core::StateType StateType;

    virtual void Begin(const ObjectList* /*list*/) {}
    virtual void End() {}
    virtual void RegisterControllerEvents() {}
    virtual void UnRegisterControllerEvents() {}
};

class MenuState;
class PlayState;

class GameState {
public:
    GameState();
    ~GameState();

    State* CurrentState() const { return _state; }
    void SetCurrentState(State* state) { _state = state; }
    Core::MenuState& MenuState() const { return *_menuState; }
    Core::PlayState& PlayState() const { return *_playState; }

    // Makes `stateType` current; switching to the current state is logged and ignored.
    void SwitchState(Core::StateType stateType, const ObjectList* list);
    // Ends the current state and leaves none current: the game's end, when its controller
    // goes. A later SwitchState begins the asked state afresh.
    void EndCurrentState();

private:
    State* _state = nullptr;
    std::unique_ptr<Core::MenuState> _menuState;
    std::unique_ptr<Core::PlayState> _playState;
};

}  // namespace ToviRunner::Core
