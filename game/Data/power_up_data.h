// The upgrade levels of the four power-ups: the player's record (CurrentPowerUpData, stored
// as JSON under "PowerUpUpgradeDatas") and the authored defaults it is seeded from
// (DefaultPowerUpData, the asset "GameResources/Datas/DefaultPowerUpData").
//
// Every record and asset that reads successfully keeps these invariants, so consumers may
// index LevelInfo[CurrentLevel] and LevelInfo[CurrentLevel + 1] below MaxLevel:
// - each PowerUpType has at most one entry (the asset: exactly one);
// - 0 <= CurrentLevel <= MaxLevel, and LevelInfo has at least MaxLevel + 1 levels;
// - prices and durations are not negative, and level-bar fills lie in 0..1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/Data/power_up_type.h"

namespace ToviRunner::Data {

struct PowerUpLevelInfoData {
    int32_t Price = 0;                // gold to reach this level; level 0 is not bought
    float Seconds = 0.0f;             // how long the power-up lasts at this level
    float LevelBarFillAmount = 0.0f;  // 0..1, how full the level bar is drawn at this level

    bool operator==(const PowerUpLevelInfoData&) const = default;
};

struct PowerUpData {
    Data::PowerUpType PowerUpType = Data::PowerUpType::Wings;
    int32_t CurrentLevel = 0;  // the level held: an index into LevelInfo
    int32_t MaxLevel = 0;
    std::vector<PowerUpLevelInfoData> LevelInfo;  // index = level

    bool operator==(const PowerUpData&) const = default;
};

struct CurrentPowerUpData {
    std::vector<PowerUpData> CurrentPowerUpDatas;

    bool operator==(const CurrentPowerUpData&) const = default;
};

struct DefaultPowerUpData {
    std::vector<PowerUpData> PowerUpDatas;

    bool operator==(const DefaultPowerUpData&) const = default;
};

// One line, members in declaration order, enumerations as integers:
// {"CurrentPowerUpDatas":[{"PowerUpType":0,"CurrentLevel":0,"MaxLevel":5,"LevelInfo":
// [{"Price":0,"Seconds":10.0,"LevelBarFillAmount":0.0},...]},...]}
std::string ToJson(const CurrentPowerUpData& record);
// Takes exactly the members ToJson writes (in any order) and checks the invariants. On
// failure returns false, leaves `out` empty and names the member and the problem in *error.
bool FromJson(const std::string& text, CurrentPowerUpData& out, std::string* error);

// Reads the asset: {"type": "DefaultPowerUpData", "PowerUpDatas": [...]}, the entries in the
// record's form. "type", when present, must name this asset.
bool DefaultPowerUpDataFromJson(const nlohmann::ordered_json& json, DefaultPowerUpData& out,
                                std::string* error);

// The player's first record: a copy of every entry of the asset, in the asset's order.
CurrentPowerUpData SeedCurrentPowerUpData(const DefaultPowerUpData& asset);

}  // namespace ToviRunner::Data
