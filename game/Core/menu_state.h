// The state between runs. Its Begin builds the menu's screen modules in their fixed order
// (background at the scene root, the rest under the shared canvas), wires them and
// initialises them in that order; its End unwires them and destroys their views. Tapping to
// start is the one way out, into the play state.
//
// Build order: background, total gold, high score, store, tap to start, settings,
// leaderboard.
#pragma once

#include <memory>

#include "engine/events/event.h"
#include "game/Core/state.h"

namespace ToviRunner::Environment {
class BackgroundController;
}
namespace ToviRunner::UI {
class TotalGoldController;
class HighScoreController;
class StoreController;
class TapStartController;
class SettingsController;
class LeaderBoardController;
}  // namespace ToviRunner::UI

namespace ToviRunner::Core {

class MenuState : public State {
public:
    explicit MenuState(Core::StateType stateType);
    ~MenuState() override;

    void Begin(const ObjectList* list) override;
    void End() override;
    void RegisterControllerEvents() override;
    void UnRegisterControllerEvents() override;
    void OnSwitchState(Core::StateType stateType, const ObjectList* list);

    // How many times Begin has run: each visit builds a new set of modules.
    int Visits() const { return _visits; }

    // The modules of the current (or last) visit; nullptr before the first.
    Environment::BackgroundController* BackgroundController() const { return _backgroundController.get(); }
    UI::TotalGoldController* TotalGoldController() const { return _totalGoldController.get(); }
    UI::HighScoreController* HighScoreController() const { return _highScoreController.get(); }
    UI::StoreController* StoreController() const { return _storeController.get(); }
    UI::TapStartController* TapStartController() const { return _tapStartController.get(); }
    UI::SettingsController* SettingsController() const { return _settingsController.get(); }
    UI::LeaderBoardController* LeaderBoardController() const { return _leaderBoardController.get(); }

private:
    int _visits = 0;
    std::unique_ptr<Environment::BackgroundController> _backgroundController;
    std::unique_ptr<UI::TotalGoldController> _totalGoldController;
    std::unique_ptr<UI::HighScoreController> _highScoreController;
    std::unique_ptr<UI::StoreController> _storeController;
    std::unique_ptr<UI::TapStartController> _tapStartController;
    std::unique_ptr<UI::SettingsController> _settingsController;
    std::unique_ptr<UI::LeaderBoardController> _leaderBoardController;

    // The cross-module links of this visit (2 and 3, and the boosts tab's two camera links).
    // Link 1 is the store's plain callback list and is removed by name instead.
    engine::ConnectionBag _links;
};

}  // namespace ToviRunner::Core
