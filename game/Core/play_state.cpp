#include "game/Core/play_state.h"

namespace ToviRunner::Core {

void PlayState::Begin(const ObjectList* /*list*/) {
    ++_visits;
    RegisterControllerEvents();
}

void PlayState::End() { UnRegisterControllerEvents(); }

void PlayState::RegisterControllerEvents() {}

void PlayState::UnRegisterControllerEvents() {}

}  // namespace ToviRunner::Core
