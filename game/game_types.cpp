#include "game/game_types.h"

#include "engine/assets/type_registry.h"
#include "game/Core/game_controller.h"
#include "game/Data/boosts_data.h"
#include "game/Data/power_up_data.h"
#include "game/Sound/sound_manager.h"

namespace ToviRunner {

void RegisterGameTypes() {
    using engine::TypeRegistry;
    engine::RegisterEngineTypes();
    TypeRegistry::RegisterComponent<Core::GameController>("GameController");
    TypeRegistry::RegisterComponent<Sound::SoundManager>("SoundManager");
    TypeRegistry::RegisterData<Data::DefaultBoostsData>("DefaultBoostsData", &Data::DefaultBoostsDataFromJson);
    TypeRegistry::RegisterData<Data::DefaultPowerUpData>("DefaultPowerUpData", &Data::DefaultPowerUpDataFromJson);
}

}  // namespace ToviRunner
