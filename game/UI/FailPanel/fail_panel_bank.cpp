/*
 * Works out a finished run's new totals from the stored ones and writes them as one batch. Sums
 * are made in 64 bits and then cut to the int32 range.
 */
#include "game/UI/FailPanel/fail_panel_bank.h"

#include <array>
#include <limits>

#include "engine/store/player_store.h"
#include "engine/store/store_batch.h"

namespace ToviRunner::UI {

namespace {
int32_t Capped(int64_t value) {
    if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(value);
}
}  // namespace

bool BankRun(engine::PlayerStore& store, int32_t earnGold, int32_t currentScore, BankedRun* banked) {
    const int32_t highScore = store.GetInt("HighScores");
    BankedRun run;
    run.Rated = Capped(static_cast<int64_t>(store.GetInt("Rated")) - 1);
    // With 2147483600 stored and 100 earned the sum is 2147483700, which Capped cuts to
    // 2147483647.
    run.TotalGoldsAmount = Capped(static_cast<int64_t>(store.GetInt("TotalGoldsAmount")) + earnGold);
    run.HighScores = currentScore >= highScore ? currentScore : highScore;
    if (banked) *banked = run;

    std::array<engine::StoreEntry, 3> entries{{
        {"Rated", run.Rated},
        {"TotalGoldsAmount", run.TotalGoldsAmount},
        {"HighScores", run.HighScores},
    }};
    // The high score is written only when reached or beaten; otherwise it stays as it is.
    const size_t count = currentScore >= highScore ? 3 : 2;
    // The span covers just the first `count` entries, so HighScores must stay last in the array: a
    // score of 50 against 80 writes two.
    return engine::SetMany(store, std::span<const engine::StoreEntry>(entries.data(), count));
}

}  // namespace ToviRunner::UI
