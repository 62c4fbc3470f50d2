// Banking a run on its return to the menu: the one place the fail panel writes the store.
#pragma once

#include <cstdint>

namespace engine {
class PlayerStore;
}

namespace ToviRunner::UI {

struct BankedRun {
    int32_t Rated = 0;
    int32_t TotalGoldsAmount = 0;
    int32_t HighScores = 0;
};

// Lowers "Rated" by 1, adds `earnGold` to "TotalGoldsAmount" and, when `currentScore` is at
// least "HighScores", stores it as the new high score: all three in one transaction, so a
// process killed at any moment leaves either the whole return or none of it. Gold is capped
// at the largest stored integer instead of wrapping. Returns false (and changes nothing)
// when the store could not write; the values it meant to store go to *banked when given.
bool BankRun(engine::PlayerStore& store, int32_t earnGold, int32_t currentScore, BankedRun* banked = nullptr);

}  // namespace ToviRunner::UI
