// The kinds of boost a player can buy. The values are stored in the player's records, so they
// never change.
#pragma once

#include <cstdint>

namespace ToviRunner::Data {

enum class BoostType : int32_t {
    Wings = 0,
    Shoes = 1,
    Magnet = 2,
    DoublePoints = 3,
    Tramboline = 4
};

inline constexpr int32_t BOOST_TYPE_COUNT = 5;

constexpr const char* BoostTypeName(BoostType type) {
    switch (type) {
    case BoostType::Wings: return "Wings";
    case BoostType::Shoes: return "Shoes";
    case BoostType::Magnet: return "Magnet";
    case BoostType::DoublePoints: return "DoublePoints";
    case BoostType::Tramboline: return "Tramboline";
    }
    return "?";
}

}  // namespace ToviRunner::Data
