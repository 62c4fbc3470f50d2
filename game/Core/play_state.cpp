#include "game/Core/play_state.h"

#include "game/Core/hero_controller.h"

namespace ToviRunner::Core {

PlayState::PlayState(Core::StateType stateType) : State(stateType) {}

PlayState::~PlayState() = default;

void PlayState::Begin(const ObjectList* /*list*/) {
    ++_visits;
    // 1. build, in the run's order: runner (at the scene root), then earned gold, power-ups,
    //    current score, fail panel and pause under the shared canvas.
    HeroFactory& hero = HeroFactory::Instance();
    _heroController = hero.CreateHeroController(hero.CreateHeroModel(), hero.CreateHeroView(nullptr));

    // 2. wire
    RegisterControllerEvents();

    // 3. initialise, in build order
    _heroController->Initialize();

    // 4. the attribution run-start and analytics level-start events go here with their module.
}

void PlayState::End() { UnRegisterControllerEvents(); }

void PlayState::RegisterControllerEvents() {
    // Internal connections: runner, earned gold, power-ups, fail panel.
    _heroController->RegisterControllerEvents();
    // Cross-module links 1 to 20 join here as the other play modules arrive.
}

void PlayState::UnRegisterControllerEvents() {
    if (_heroController) _heroController->UnRegisterControllerEvents();
    // The other modules' teardown and the removal of the cross-module links go here.
}

}  // namespace ToviRunner::Core
