/*
 * Owns both states for the whole game and moves between them, so a state object is reused on each
 * visit and only its modules are rebuilt.
 */
#include "game/Core/state.h"

#include <string>

#include "engine/core/log.h"
#include "game/Core/menu_state.h"
#include "game/Core/play_state.h"

namespace ToviRunner::Core {

GameState::GameState()
    : _menuState(std::make_unique<Core::MenuState>(StateType::MenuState)),
      _playState(std::make_unique<Core::PlayState>(StateType::PlayState)) {}

// Defined here because the header only forward-declares the two states, and unique_ptr needs their
// full types to delete them.
GameState::~GameState() = default;

void GameState::SwitchState(Core::StateType stateType, const ObjectList* list) {
    if (_state && _state->StateType == stateType) {
        engine::Log::Info(std::string("Already ") + StateTypeName(stateType) + " is active.");
        return;
    }
    State* target = stateType == StateType::PlayState ? static_cast<State*>(_playState.get())
                                                      : static_cast<State*>(_menuState.get());
    if (_state) _state->End();
    target->Begin(list);
    _state = target;
}

void GameState::EndCurrentState() {
    State* ending = _state;
    // Cleared first, so CurrentState is already null while End runs.
    _state = nullptr;
    if (ending) ending->End();
}

}  // namespace ToviRunner::Core
