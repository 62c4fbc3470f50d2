/*
 * Fills the engine's type registry with the game's types, each under a string name. Components
 * such as views and cameras go in through RegisterComponent with a name alone; settings and data
 * tables go in through RegisterData, which also takes a function that reads them from JSON. The
 * code makes registry calls and keeps no state of its own, so adding a type means including its
 * header and adding one entry under a name not yet used here.
 */
#include "game/game_types.h"

#include "engine/assets/type_registry.h"
#include "game/Core/game_controller.h"
#include "game/Core/hero_collision.h"
#include "game/Core/hero_tutorial_animation.h"
#include "game/Core/hero_view.h"
#include "game/Core/moving_obstacles.h"
#include "game/Core/PowerUps/pick_up_spin.h"
#include "game/Core/PowerUps/power_up_view.h"
#include "game/Core/section_data.h"
#include "game/Core/world_view.h"
#include "game/Data/boosts_data.h"
#include "game/Data/power_up_data.h"
#include "game/Effects/disable_cam_cull.h"
#include "game/Environment/background_view.h"
#include "game/Environment/link_settings.h"
#include "game/Effects/play_state_cameras.h"
#include "game/Effects/world_bend.h"
#include "game/Input/swipe_input.h"
#include "game/Managers/ad_data.h"
#include "game/Managers/analytics_settings.h"
#include "game/Managers/attribution_tracker.h"
#include "game/Managers/ga_event_manager.h"
#include "game/Managers/house_ad_view.h"
#include "game/Online/firebase_runner.h"
#include "game/Online/login_manager.h"
#include "game/Sound/sound_manager.h"
#include "game/UI/CurrentScore/current_score_view.h"
#include "game/UI/EarnGold/earn_gold_view.h"
#include "game/UI/FailPanel/fail_panel_view.h"
#include "game/UI/Pause/pause_view.h"
#include "game/UI/HighScore/high_score_view.h"
#include "game/UI/LeaderBoard/leader_board_view.h"
#include "game/UI/LeaderBoard/person_display.h"
#include "game/UI/Settings/settings_view.h"
#include "game/UI/TapStart/tap_start_view.h"
#include "game/UI/TotalGold/total_gold_view.h"
#include "game/UI/Boosts/boosts.h"
#include "game/UI/Boosts/boosts_view.h"
#include "game/UI/Store/power_up_upgrade.h"
#include "game/UI/Store/store_view.h"

namespace ToviRunner {

void RegisterGameTypes() {
    using engine::TypeRegistry;
    // Called from here, so start-up code that calls RegisterGameTypes needs no separate call for
    // the engine's types.
    engine::RegisterEngineTypes();
    // The name is a string of its own, not taken from the class: renaming the C++ type leaves it
    // as it was, and changing the string changes the name the type is registered under.
    TypeRegistry::RegisterComponent<Core::GameController>("GameController");
    TypeRegistry::RegisterComponent<Sound::SoundManager>("SoundManager");
    TypeRegistry::RegisterComponent<Core::HeroView>("HeroView");
    TypeRegistry::RegisterComponent<Core::HeroCollision>("HeroCollision");
    TypeRegistry::RegisterComponent<Core::TutorialAnimation>("TutorialAnimation");
    TypeRegistry::RegisterComponent<Core::WorldView>("WorldView");
    TypeRegistry::RegisterComponent<Core::MovingObstacles>("MovingObstacles");
    TypeRegistry::RegisterComponent<Core::Moving>("Moving");
    TypeRegistry::RegisterComponent<Core::PowerUpView>("PowerUpView");
    TypeRegistry::RegisterComponent<Core::PowerUpTimeDisplay>("PowerUpTimeDisplay");
    TypeRegistry::RegisterComponent<Core::PickUpSpin>("PickUpSpin");
    TypeRegistry::RegisterComponent<Orvane::Velmar::Input::SwipeInput>("SwipeInput");
    TypeRegistry::RegisterComponent<PlayStateStaticCamera>("PlayStateStaticCamera");
    TypeRegistry::RegisterComponent<PlayStateDynamicCamera>("PlayStateDynamicCamera");
    TypeRegistry::RegisterComponent<WorldBend>("WorldBend");
    TypeRegistry::RegisterComponent<DisableCamCull>("DisableCamCull");
    TypeRegistry::RegisterComponent<UI::EarnGoldView>("EarnGoldView");
    TypeRegistry::RegisterComponent<UI::CurrentScoreView>("CurrentScoreView");
    TypeRegistry::RegisterComponent<UI::FailPanelView>("FailPanelView");
    TypeRegistry::RegisterComponent<UI::PauseView>("PauseView");
    TypeRegistry::RegisterComponent<Environment::BackgroundView>("BackgroundView");
    TypeRegistry::RegisterComponent<UI::TotalGoldView>("TotalGoldView");
    TypeRegistry::RegisterComponent<UI::HighScoreView>("HighScoreView");
    // Of the tap-to-start module only the view has an entry. Its model and controller are ordinary
    // objects that TapStartFactory makes with make_shared and make_unique, and they are not
    // registered.
    TypeRegistry::RegisterComponent<UI::TapStartView>("TapStartView");
    TypeRegistry::RegisterComponent<UI::SettingsView>("SettingsView");
    // Data entries pass a converter next to the name. In each of them it is the type's name with
    // FromJson added, from the same namespace, so a rename touches the type and the function,
    // while the string can stay.
    TypeRegistry::RegisterData<Environment::LinkSettings>("LinkSettings", &Environment::LinkSettingsFromJson);
    // StoreView reaches its PowerUpUpgrade rows and its BoostsView through handles. These are
    // components in their own right, so each has its own entry below.
    TypeRegistry::RegisterComponent<UI::StoreView>("StoreView");
    TypeRegistry::RegisterComponent<UI::PowerUpUpgrade>("PowerUpUpgrade");
    TypeRegistry::RegisterComponent<UI::BoostsView>("BoostsView");
    TypeRegistry::RegisterComponent<UI::Boosts>("Boosts");
    TypeRegistry::RegisterData<Data::DefaultBoostsData>("DefaultBoostsData", &Data::DefaultBoostsDataFromJson);
    TypeRegistry::RegisterData<Data::SectionsData>("SectionsData", &Data::SectionsDataFromJson);
    TypeRegistry::RegisterData<Data::DefaultPowerUpData>("DefaultPowerUpData", &Data::DefaultPowerUpDataFromJson);
    TypeRegistry::RegisterComponent<Managers::GaEventManager>("GaEventManager");
    TypeRegistry::RegisterComponent<Managers::AttributionTracker>("AttributionTracker");
    TypeRegistry::RegisterComponent<HouseAdView>("HouseAdView");
    TypeRegistry::RegisterData<Managers::AnalyticsSettings>("AnalyticsSettings", &Managers::AnalyticsSettingsFromJson);
    TypeRegistry::RegisterData<AdSettings>("AdSettings", &AdSettingsFromJson);
    TypeRegistry::RegisterData<HouseAdData>("HouseAdData", &HouseAdDataFromJson);
    TypeRegistry::RegisterComponent<Velmar::FirebaseIntegration::LoginManager>("LoginManager");
    TypeRegistry::RegisterComponent<FirebaseIntegration::FirebaseRunner>("FirebaseRunner");
    TypeRegistry::RegisterComponent<UI::LeaderBoardView>("LeaderBoardView");
    // The string leaves out the namespaces, here three levels of them, so two classes with the
    // same short name in different namespaces would clash if both were registered this way.
    TypeRegistry::RegisterComponent<MVCs::MenuState::LeaderBoardMVC::PersonDisplay>("PersonDisplay");
}

}  // namespace ToviRunner
