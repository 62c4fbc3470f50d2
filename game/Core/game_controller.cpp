#include "game/Core/game_controller.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "game/Data/boosts_data.h"
#include "game/Data/player_records.h"
#include "game/Data/power_up_data.h"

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
    if (_instance == this) _instance = nullptr;
}

void GameController::Initialize() {
    CheckPlayerData();
    engine::SceneObject* canvas = engine::Resources::Instantiate(
        GetScene(), std::string(CANVAS_PATH) + CANVAS_BOTH, nullptr);
    _canvasBoth = canvas ? &canvas->GetTransform() : nullptr;
    GameState = std::make_unique<Core::GameState>();
    const ObjectList empty;
    GameState->SwitchState(StateType::MenuState, &empty);
}

void GameController::SwitchState(StateType stateType, const ObjectList* list) {
    GameState->SwitchState(stateType, list);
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
