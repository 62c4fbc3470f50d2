// The two records the game keeps in the player store as JSON strings, read and written whole.
//
// A record that cannot be read is never repaired here: the reader logs an error naming the
// key, hands back an empty record and leaves the stored text exactly as it was, so nothing
// the player owned is overwritten by the failed read itself.
#pragma once

#include <cstdint>
#include <string_view>

#include "engine/store/player_store.h"
#include "game/Data/boosts_data.h"
#include "game/Data/power_up_data.h"

namespace ToviRunner::Data {

inline constexpr std::string_view BOOSTS_DATAS_KEY = "BoostsDatas";
inline constexpr std::string_view POWER_UP_UPGRADE_DATAS_KEY = "PowerUpUpgradeDatas";
inline constexpr std::string_view TOTAL_GOLDS_AMOUNT_KEY = "TotalGoldsAmount";

// False (with `out` empty and an error logged) when the key is missing, holds no string,
// or its text is not a valid record.
bool ReadCurrentBoostsData(const engine::PlayerStore& store, CurrentBoostsData& out);
bool ReadCurrentPowerUpData(const engine::PlayerStore& store, CurrentPowerUpData& out);

// Serialises the whole record and writes it under its key. A record that would not read back
// (it breaks an invariant) is refused with an error log, and the stored one stays.
bool WriteCurrentBoostsData(engine::PlayerStore& store, const CurrentBoostsData& record);
bool WriteCurrentPowerUpData(engine::PlayerStore& store, const CurrentPowerUpData& record);

// A purchase: the whole record and the new "TotalGoldsAmount" in one store transaction, so a
// process killed at any moment leaves either both or neither (never gold taken without what
// it paid for). Refused like the writes above when the record would not read back; false
// when nothing was written.
bool WriteCurrentBoostsDataAndGold(engine::PlayerStore& store, const CurrentBoostsData& record,
                                   int32_t totalGold);
bool WriteCurrentPowerUpDataAndGold(engine::PlayerStore& store, const CurrentPowerUpData& record,
                                    int32_t totalGold);

}  // namespace ToviRunner::Data
