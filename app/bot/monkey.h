// The monkey: a careless player who plays for a long time and checks that nothing breaks.
//
// Each frame, while its one hand is free, it may swipe somewhere on the screen, press a key
// (the panels' keys, the arrows, the game controller's buttons), lose the window's focus, or
// tap a random button that a tap would reach right now: active, interactable, on screen and
// not covered (menu, store, boosts, settings, notices, pause and fail panels, the house ad).
// Its choices come from its own generator, seeded, so the same seed on a fresh store plays
// the same session frame for frame and a failure replays.
//
// After every frame it holds the store to the rules a player relies on, and after every
// state switch and every `checkEvery` frames it also checks the records and the scene:
//   - "TotalGoldsAmount" and "HighScores" never negative, the high score never falls and is
//     never below a score banked by a return;
//   - a run changes nothing stored until it returns; a return through the fail panel lowers
//     "Rated" by one and banks exactly the gold and score the panel showed, a return through
//     the pause panel banks nothing;
//   - in the menu gold only goes down, and only by the price of what was bought;
//   - both records read back (no negative counts, levels in range), no more than four
//     continues a run, a run's totals never fall between two openings of the fail panel;
//   - the state machine has a current state, the play state's links are connected only
//     while it is current, no view of the state that ended is left in the scene, and the menu
//     does not grow from one return to the next.
// The first broken rule stops the soak; the report names the seed, the frame and the rule.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace app {

class GameHost;

struct MonkeyConfig {
    static constexpr int64_t ONE_HOUR_FRAMES = 60 * 60 * 60;

    uint64_t seed = 0;
    int64_t frames = ONE_HOUR_FRAMES;  // simulated frames of 1/60 s
    int64_t checkEvery = 60;           // frames between full checks of records and scene
    // Called before each frame with its number (0-based): lets a test break the game.
    std::function<void(int64_t frame)> beforeFrame;
};

struct MonkeyReport {
    uint64_t seed = 0;
    int64_t frames = 0;       // frames played
    int runs = 0;             // menu -> play
    int deaths = 0;           // fail panel openings
    int continues = 0;        // continues granted
    int returns = 0;          // returns through the fail panel (banked)
    int pauseReturns = 0;     // returns through the pause panel (nothing banked)
    int purchases = 0;        // upgrade levels and boosts bought
    int taps = 0, swipes = 0, keys = 0, focusLosses = 0;
    int32_t gold = 0;         // stored at the end
    int32_t highScore = 0;
    // The scene's object count on coming back to the menu, lowest and highest (-1: never).
    int64_t menuObjectsMin = -1, menuObjectsMax = -1;
    double wallSeconds = 0;
    // Empty while every rule held.
    std::string failure;
    int64_t failedFrame = -1;
    bool Ok() const { return failure.empty(); }
};

// Plays `config.frames` frames on a started host (headless) and checks as it goes.
MonkeyReport RunMonkey(GameHost& host, const MonkeyConfig& config);

// {"monkey":{"seed":..,"frames":..,...,"ok":true}} on one line; a failure adds
// "failure" and "failedFrame".
std::string MonkeyJson(const MonkeyReport& report);

}  // namespace app
