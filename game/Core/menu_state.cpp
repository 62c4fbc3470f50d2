/*
 * Builds the menu's seven modules, joins them to each other and takes them down again when the
 * menu ends. Begin works in three passes over all modules, so whatever one raises while it
 * initialises already finds its listeners connected. Most links between modules are collected in
 * _links and cut together, while the total gold update is added and removed by hand. A press on
 * the start button comes back through OnSwitchState, which asks the game's state machine for the
 * play state.
 */
#include "game/Core/menu_state.h"

#include "game/Core/game_controller.h"
#include "game/Environment/background_controller.h"
#include "game/UI/HighScore/high_score_controller.h"
#include "game/UI/LeaderBoard/leader_board_controller.h"
#include "game/UI/Boosts/boosts_controller.h"
#include "game/UI/Settings/settings_controller.h"
#include "game/UI/Store/store_controller.h"
#include "game/UI/TapStart/tap_start_controller.h"
#include "game/UI/TotalGold/total_gold_controller.h"

namespace ToviRunner::Core {

MenuState::MenuState(Core::StateType stateType) : State(stateType) {}

// Covers a menu destroyed without End. This body runs before the members are destroyed, so the
// links are cut while the controllers held here still exist.
MenuState::~MenuState() { _links.DisconnectAll(); }

void MenuState::Begin(const ObjectList* /*list*/) {
    ++_visits;
    // Without a game controller the canvas is null, and the six UI views are then created with a
    // null parent. The background view is given null in either case.
    GameController* game = GameController::Instance();
    engine::Transform* canvas = game ? game->CanvasBoth() : nullptr;

    // 1. build, in the menu's order.
    auto& background = Environment::BackgroundFactory::Instance();
    // The model and the view are arguments of one call, and C++ does not fix which of them is made
    // first. Neither creation may therefore rely on the other; the same holds for the six modules
    // below.
    _backgroundController = background.CreateBackgroundController(background.CreateBackgroundModel(),
                                                                  background.CreateBackgroundView(nullptr));
    auto& totalGold = UI::TotalGoldFactory::Instance();
    _totalGoldController =
        totalGold.CreateTotalGoldController(totalGold.CreateTotalGoldModel(), totalGold.CreateTotalGoldView(canvas));
    auto& highScore = UI::HighScoreFactory::Instance();
    _highScoreController =
        highScore.CreateHighScoreController(highScore.CreateHighScoreModel(), highScore.CreateHighScoreView(canvas));
    auto& store = UI::StoreFactory::Instance();
    _storeController = store.CreateStoreController(store.CreateStoreModel(), store.CreateStoreView(canvas));
    auto& tapStart = UI::TapStartFactory::Instance();
    _tapStartController =
        tapStart.CreateTapStartController(tapStart.CreateTapStartModel(), tapStart.CreateTapStartView(canvas));
    auto& settings = UI::SettingsFactory::Instance();
    _settingsController =
        settings.CreateSettingsController(settings.CreateSettingsModel(), settings.CreateSettingsView(canvas));
    auto& leaderBoard = UI::LeaderBoardFactory::Instance();
    _leaderBoardController = leaderBoard.CreateLeaderBoardController(leaderBoard.CreateLeaderBoardModel(),
                                                                      leaderBoard.CreateLeaderBoardView(canvas));

    // 2. wire
    RegisterControllerEvents();

    // 3. initialise, in build order
    _backgroundController->Initialize();
    _totalGoldController->Initialize();
    _highScoreController->Initialize();
    _storeController->Initialize();
    _tapStartController->Initialize();
    _settingsController->Initialize();
    _leaderBoardController->Initialize();
}

void MenuState::End() { UnRegisterControllerEvents(); }

// Needs all seven controllers built, since their pointers are used unchecked here. Begin calls it
// once per visit, and UnRegisterControllerEvents has to undo it before the next one, or the
// connections of the old visit would still be in place.
void MenuState::RegisterControllerEvents() {
    // Internal connections: total gold, store, tap to start (the other four have none).
    _totalGoldController->RegisterControllerEvents();
    _storeController->RegisterControllerEvents();
    _tapStartController->RegisterControllerEvents();

    // Link 1 (a plain callback list): upgrades and boosts bought show the new total at once.
    _storeController->UpdateTotalGold.Add<&UI::TotalGoldController::OnUpdateTotalGold>(_totalGoldController.get());
    // Link 2: the start button starts a run.
    _links += _tapStartController->SwitchState.Add<&MenuState::OnSwitchState>(this);
    // Link 3: the total gold stays above the store's sheet while it is open.
    _links += _storeController->TotalGoldPanelOrder.Add<&UI::TotalGoldController::OnTotalGoldPanelOrder>(
        _totalGoldController.get());
    // The boosts tab (inside the store) moves the background's cameras.
    if (UI::BoostsController* boosts = _storeController->Boosts()) {
        // The boosts tab and the background know nothing of each other here; this state joins
        // them, one link to open and one to close. Both are skipped together when the store has no
        // boosts controller, and the rest of the menu is wired as usual.
        _links += boosts->OpenBoostsPanelCamera.Add<&Environment::BackgroundController::OnOpenBoostsPanelCamera>(
            _backgroundController.get());
        _links += boosts->CloseBoostsPanelCamera.Add<&Environment::BackgroundController::OnCloseBoostsPanelCamera>(
            _backgroundController.get());
    }
}

// The null checks let End run even if Begin never built the modules. The controllers themselves
// are not released here, so their events still exist when the links are cut at the bottom; the
// assignments in the next Begin replace them.
void MenuState::UnRegisterControllerEvents() {
    // Every module's teardown, in build order (each also destroys its view).
    if (_backgroundController) _backgroundController->UnRegisterControllerEvents();
    if (_totalGoldController) _totalGoldController->UnRegisterControllerEvents();
    if (_highScoreController) _highScoreController->UnRegisterControllerEvents();
    if (_storeController) _storeController->UnRegisterControllerEvents();
    if (_tapStartController) _tapStartController->UnRegisterControllerEvents();
    if (_settingsController) _settingsController->UnRegisterControllerEvents();
    if (_leaderBoardController) _leaderBoardController->UnRegisterControllerEvents();

    // Then the cross-module links.
    if (_storeController && _totalGoldController)
        _storeController->UpdateTotalGold.Remove<&UI::TotalGoldController::OnUpdateTotalGold>(_totalGoldController.get());
    // Cuts the start button, the panel order and both camera links in one go. The gold update
    // above needs its own Remove because it was never added to _links.
    _links.DisconnectAll();
}

// The state named by the event is ignored: whatever the button sends, the switch goes to
// PlayState. Only the list is passed on, unchanged.
void MenuState::OnSwitchState(Core::StateType /*stateType*/, const ObjectList* list) {
    GameController::Instance()->GameState->SwitchState(Core::StateType::PlayState, list);
}

}  // namespace ToviRunner::Core
