// The bot runner: N runs of a bot, each from the menu into play and back, one JSON line each.
//
// Run i is seeded with seed + i (run 0 with the seed itself) just before the play state is
// entered, so a run depends only on its seed, the store it starts from and the bot. Frames
// and distance count from the moment the Hero starts running (after the start sequence and,
// on a store's first run, the tutorial). A run ends when the Hero dies ("death:frontal": it
// ran into something; "death:stumble": a second stumble inside the stumble window), when
// `maxFrames` have been played (--frames; ten minutes of play when not given) ("frames"), when it never starts ("nostart") or when the
// window closes ("closed").
//
// With `continues` a dead Hero is continued, up to that many times a run, by pressing the fail
// panel's continue as a player would (the rewarded video plays its course; in the window the
// bot closes it at its end); the run ends at the death after the last one, and the bot then
// presses the fail panel's return, which banks the run. Frames count play only, not the
// fail panel or the video.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/bot/bot.h"

namespace app {

class GameHost;

struct BotRunResult {
    int run = 0;
    uint64_t seed = 0;
    int score = 0;
    int gold = 0;
    double distance = 0;
    int64_t frames = 0;
    std::string ended;
    int continues = 0;  // continues used
    int powerUps = 0;   // power-ups and trampolines the Hero ran into
};

struct BotSummary {
    int runs = 0;
    double medianDistance = 0;
    double medianScore = 0;
    double framesPerSecond = 0;  // simulated frames (all of them, menus included) per wall second
};

struct BotRunConfig {
    // The bound of a run when none is asked for: ten minutes of play. A good bot may never die.
    static constexpr int64_t DEFAULT_MAX_FRAMES = 10 * 60 * 60;

    int runs = 1;
    uint64_t seed = 0;
    std::optional<int64_t> maxFrames;
    int continues = 0;
    // Called once the last run has ended, while its last frame still stands (a screenshot).
    std::function<void()> afterLastRun;
};

// One run at a time, a frame at a time: what RunBot does, for callers that drive the frames
// (the benchmark). Begin enters play from the menu and waits for the Hero to run; Step plays
// one frame and is false once the run has ended; End reads the result and goes back to the
// menu.
class BotPlayer {
public:
    BotPlayer(GameHost& host, Bot& bot, int continues = 0);
    ~BotPlayer();
    BotPlayer(const BotPlayer&) = delete;
    BotPlayer& operator=(const BotPlayer&) = delete;

    void Begin(int run, uint64_t seed);
    bool Step();
    BotRunResult End();
    bool Running() const { return _result.ended.empty(); }
    const std::string& Ended() const { return _result.ended; }
    int64_t Frames() const { return _result.frames; }
    // Ends the run from outside (a frame bound); the next Step plays nothing.
    void MarkEnded(std::string why) { _result.ended = std::move(why); }
    int64_t SimulatedFrames() const { return _simulated; }

private:
    struct Impl;
    std::unique_ptr<Impl> _impl;
    BotRunResult _result;
    int64_t _simulated = 0;
};

// Plays the runs on a started host; prints each run's line (and the summary) to `out` if given.
BotSummary RunBot(GameHost& host, Bot& bot, const BotRunConfig& config, std::ostream* out,
                  std::vector<BotRunResult>* results = nullptr);

std::string ResultJson(const BotRunResult& r);
std::string SummaryJson(const BotSummary& s);

}  // namespace app
