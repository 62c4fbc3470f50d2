// The boosts a player owns and selects: the player's record (CurrentBoostsData, stored as JSON
// under "BoostsDatas") and the authored defaults it is seeded from (DefaultBoostsData, the
// asset "GameResources/Datas/DefaultBoostsData").
//
// Every record and asset that reads successfully has at most one entry per BoostType (the
// asset: exactly one) and no negative amount or price. How many entries are selected is the
// boosts panel's business: a record with none selected is valid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "game/Data/boost_type.h"

namespace ToviRunner::Data {

struct BoostsData {
    Data::BoostType BoostType = Data::BoostType::Wings;
    int32_t BoostAmount = 0;  // how many the player owns
    int32_t BoostPrice = 0;   // gold for one
    bool IsSelect = false;    // this kind is the selected one

    bool operator==(const BoostsData&) const = default;
};

struct CurrentBoostsData {
    std::vector<BoostsData> BoostsDataArray;

    bool operator==(const CurrentBoostsData&) const = default;
};

struct DefaultBoostsData {
    std::vector<BoostsData> BoostsDataArray;

    bool operator==(const DefaultBoostsData&) const = default;
};

// One line, members in declaration order, enumerations as integers:
// {"BoostsDataArray":[{"BoostType":0,"BoostAmount":0,"BoostPrice":150,"IsSelect":true},...]}
std::string ToJson(const CurrentBoostsData& record);
// Takes exactly the members ToJson writes (in any order) and checks the rules above. On
// failure returns false, leaves `out` empty and names the member and the problem in *error.
bool FromJson(const std::string& text, CurrentBoostsData& out, std::string* error);

// Reads the asset: {"type": "DefaultBoostsData", "BoostsDataArray": [...]}, the entries in the
// record's form. "type", when present, must name this asset.
bool DefaultBoostsDataFromJson(const nlohmann::ordered_json& json, DefaultBoostsData& out,
                               std::string* error);

// The player's first record: a copy of every entry of the asset, in the asset's order.
CurrentBoostsData SeedCurrentBoostsData(const DefaultBoostsData& asset);

}  // namespace ToviRunner::Data
