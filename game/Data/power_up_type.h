// The four timed power-ups. The values are stored in the player's records, so they never change.
#pragma once

#include <cstdint>

namespace ToviRunner::Data {

enum class PowerUpType : int32_t { Wings = 0, Shoes = 1, Magnet = 2, DoublePoints = 3 };

inline constexpr int32_t POWER_UP_TYPE_COUNT = 4;

constexpr const char* PowerUpTypeName(PowerUpType type) {
    switch (type) {
    case PowerUpType::Wings: return "Wings";
    case PowerUpType::Shoes: return "Shoes";
    case PowerUpType::Magnet: return "Magnet";
    case PowerUpType::DoublePoints: return "DoublePoints";
    }
    return "?";
}

}  // namespace ToviRunner::Data
