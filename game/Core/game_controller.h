// GameController: the one component that lives from launch to exit.
//
// At start it writes the player store's defaults for missing keys, instantiates the shared
// canvas, builds the state machine and enters the menu. Every module reaches the state
// machine and the canvas through Instance(); plain-object models start their routines on it
// (the routine host), so a routine is not tied to the state that started it.
//
// It owns the ad manager and is the host of its outcomes: a rewarded video watched to the end
// (or none ready) continues the failed run, one closed early returns it to the menu, both
// through the play state's fail panel.
//
// Destroying the controller ends the game: the current state ends as on a switch and no
// state follows; the canvas goes with it.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/scene/component.h"
#include "engine/scene/routine.h"
#include "engine/scene/transform.h"
#include "game/Core/state.h"
#include "game/Managers/ad_manager.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::Core {

class GameController : public engine::Component, public IAdRunHost {
public:
    static constexpr const char* CANVAS_PATH = "GameResources/Canvas/";
    static constexpr const char* CANVAS_BOTH = "CanvasBoth";
    static constexpr int32_t TOTAL_GOLD_AMOUNT = 100;

    static void Reflect(engine::FieldList<GameController>&) {}

    // The live controller, or nullptr before the scene made one (and after it went).
    static GameController* Instance() { return _instance; }

    std::unique_ptr<Core::GameState> GameState;
    // The shared canvas; one destroyed from outside is made anew when next asked for.
    engine::Transform* CanvasBoth() const;

    // The ad manager, made at start; nullptr before.
    ::AdManager* AdManager() const { return _adManager.get(); }

    // The ad manager's outcomes, to the current run's fail panel; with no run to act on
    // (the menu is current, the panel is gone) they are logged and dropped.
    void ReturnButton() override;
    void ContinueButton() override;

    // Forwards to GameState.SwitchState.
    void SwitchState(StateType stateType, const ObjectList* list);

    // Shows `gold` as the menu's total gold (its total-gold display's OnUpdateTotalGold);
    // with the menu not current (its views exist only then) it is logged and dropped.
    void RefreshEarnGold(int gold);

    // Writes the default of every missing start-up key, in order; never touches a key that
    // exists. The two records are deep copies of the authored default assets.
    static void CheckPlayerData();

    void OnCreate() override;
    void Start() override;
    void OnDestroy() override;

private:
    void Initialize();
    engine::Transform* InstantiateCanvas() const;

    static inline GameController* _instance = nullptr;
    mutable engine::Handle<engine::Transform> _canvasBoth;
    std::unique_ptr<::AdManager> _adManager;
    bool _duplicate = false;
    bool _started = false;
};

}  // namespace ToviRunner::Core
