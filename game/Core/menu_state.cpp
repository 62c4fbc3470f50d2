#include "game/Core/menu_state.h"

#include "game/Core/game_controller.h"

namespace ToviRunner::Core {

void MenuState::Begin(const ObjectList* /*list*/) {
    ++_visits;
    RegisterControllerEvents();
}

void MenuState::End() { UnRegisterControllerEvents(); }

void MenuState::RegisterControllerEvents() {}

void MenuState::UnRegisterControllerEvents() {}

void MenuState::OnSwitchState(Core::StateType /*stateType*/, const ObjectList* list) {
    GameController::Instance()->GameState->SwitchState(Core::StateType::PlayState, list);
}

}  // namespace ToviRunner::Core
