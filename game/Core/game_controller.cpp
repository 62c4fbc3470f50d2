#include "game/Core/game_controller.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/store/current_store.h"
#include "game/Data/boosts_data.h"
#include "game/Data/player_records.h"
#include "game/Data/power_up_data.h"
#include "game/Core/play_state.h"
#include "game/Core/menu_state.h"
#include "game/UI/TotalGold/total_gold_controller.h"
#include "game/Managers/ad_services.h"
#include "game/Managers/attribution_tracker.h"
#include "game/UI/FailPanel/fail_panel_controller.h"

namespace ToviRunner::Core {

void GameController::OnCreate() {
    if (_instance && _instance != this) {
        _duplicate = true;
        GetScene().Destroy(&GetSceneObject());
        return;
    }
    _instance = this;
}

void GameController::Start() {
    if (_duplicate) return;
    Initialize();
}

void GameController::OnDestroy() {
    if (_instance != this) return;
    // The game goes with its controller: the current state ends as on a switch (its views go,
    // its handlers come off) while Instance still answers for the modules' teardown, and the
    // canvas it made goes too. Routines hosted here end with this component. The sound
    // manager is a singleton of its own and is left as it is.
    const bool shutdown = GetScene().TearingDown();
    if (GameState) {
        if (!shutdown && GameState->CurrentState())
            engine::Log::Info(std::string("GameController destroyed: ") +
                              StateTypeName(GameState->CurrentState()->StateType) +
                              " ends and no state follows");
        GameState->EndCurrentState();
    }
    // The app's end (the scene torn down) is the quit; a controller destroyed by hand is not.
    if (shutdown) Managers::AttributionTracker::Track(Managers::AttributionEvent::AppQuit);
    _adManager.reset();
    if (engine::Transform* canvas = _canvasBoth.Get()) GetScene().Destroy(&canvas->GetSceneObject());
    _instance = nullptr;
}

engine::Transform* GameController::CanvasBoth() const {
    if (!_canvasBoth && _started && _instance == this && !GetSceneObject().IsDestroyPending()) {
        // Destroyed from outside: every panel needs a parent on a canvas, so the next one
        // asked for gets a new canvas.
        engine::Log::Info("GameController: the shared canvas is gone; a new one is made");
        _canvasBoth = InstantiateCanvas();
    }
    return _canvasBoth.Get();
}

engine::Transform* GameController::InstantiateCanvas() const {
    engine::SceneObject* canvas = engine::Resources::Instantiate(
        GetScene(), std::string(CANVAS_PATH) + CANVAS_BOTH, nullptr);
    return canvas ? &canvas->GetTransform() : nullptr;
}

void GameController::Initialize() {
    CheckPlayerData();
    _canvasBoth = InstantiateCanvas();
    _started = true;
    _adManager = std::make_unique<::AdManager>(AdServices::Get(), this);
    GameState = std::make_unique<Core::GameState>();
    const ObjectList empty;
    GameState->SwitchState(StateType::MenuState, &empty);
}

void GameController::SwitchState(StateType stateType, const ObjectList* list) {
    GameState->SwitchState(stateType, list);
}

void GameController::RefreshEarnGold(int gold) {
    UI::TotalGoldController* totalGold =
        GameState && GameState->CurrentState() == &GameState->MenuState() ? GameState->MenuState().TotalGoldController()
                                                                           : nullptr;
    if (totalGold)
        totalGold->OnUpdateTotalGold(gold);
    else
        engine::Log::Info("GameController: no menu to show the total gold on; ignored");
}

namespace {

UI::FailPanelView* CurrentFailPanel(const Core::GameState* gameState) {
    if (!gameState || gameState->CurrentState() != &gameState->PlayState()) return nullptr;
    UI::FailPanelController* failPanel = gameState->PlayState().FailPanelController();
    return failPanel ? failPanel->View() : nullptr;
}

}  // namespace

void GameController::ReturnButton() {
    if (UI::FailPanelView* view = CurrentFailPanel(GameState.get()))
        view->ReturnButton();
    else
        engine::Log::Info("GameController: no run to return to the menu; ignored");
}

void GameController::ContinueButton() {
    if (UI::FailPanelView* view = CurrentFailPanel(GameState.get()))
        view->ContinueButton();
    else
        engine::Log::Info("GameController: no run to continue; ignored");
}

void GameController::CheckPlayerData() {
    engine::PlayerStore& store = engine::Store::Get();
    auto defaultInt = [&](const char* key, int32_t value) {
        if (!store.HasKey(key)) store.SetInt(key, value);
    };
    defaultInt("IsRewardedComplete", 0);
    defaultInt("FirstOpen", 1);
    defaultInt("Rated", 3);
    defaultInt("IsRated", 0);
    defaultInt("TotalGoldsAmount", TOTAL_GOLD_AMOUNT);
    defaultInt("HighScores", 0);
    if (!store.HasKey(Data::BOOSTS_DATAS_KEY)) {
        if (auto asset = engine::Resources::Load<Data::DefaultBoostsData>("GameResources/Datas/DefaultBoostsData"))
            Data::WriteCurrentBoostsData(store, Data::SeedCurrentBoostsData(*asset));
    }
    if (!store.HasKey(Data::POWER_UP_UPGRADE_DATAS_KEY)) {
        if (auto asset = engine::Resources::Load<Data::DefaultPowerUpData>("GameResources/Datas/DefaultPowerUpData"))
            Data::WriteCurrentPowerUpData(store, Data::SeedCurrentPowerUpData(*asset));
    }
}

}  // namespace ToviRunner::Core
