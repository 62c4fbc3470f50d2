// The bot plays the real game through swipes: a seeded session repeats line for line, its
// lines carry the fields tools read, it clears ten sections on most seeds, it lives through
// its flights, and a player that never swipes dies on the same track (so the bar is earned,
// and deaths are reported).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/bot/bot.h"
#include "app/bot/bot_runner.h"
#include "app/game_host.h"

namespace {

class IdleBot : public app::Bot {
public:
    std::optional<app::SwipeDirection> Decide(const app::BotView&) override { return std::nullopt; }
};

struct Session {
    std::vector<app::BotRunResult> results;
    std::vector<std::string> lines;
    app::BotSummary summary;
};

// One launch of the game on a fresh data folder, as `--bot` runs it.
Session Play(app::Bot& bot, int runs, uint64_t seed, int64_t frames) {
    std::string dir = (std::filesystem::temp_directory_path() / "tovi-bot-test-XXXXXX").string();
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
    Session s;
    {
        app::GameHost host;
        app::HostConfig config;
        config.dataDir = dir;
        config.seed = seed;
        std::string error;
        EXPECT_TRUE(host.Start(std::move(config), error)) << error;
        std::ostringstream out;
        app::BotRunConfig run;
        run.runs = runs;
        run.seed = seed;
        run.maxFrames = frames;
        s.summary = app::RunBot(host, bot, run, &out, &s.results);
        std::istringstream in(out.str());
        for (std::string line; std::getline(in, line);) s.lines.push_back(line);
    }
    std::filesystem::remove_all(dir);
    return s;
}

}  // namespace

TEST(BotRunner, ASeededSessionRepeatsLineForLine) {
    app::LookaheadBot a, b;
    Session first = Play(a, 3, 5, 900);
    Session second = Play(b, 3, 5, 900);
    ASSERT_EQ(first.lines.size(), 4u);
    ASSERT_EQ(second.lines.size(), 4u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(first.lines[i], second.lines[i]);
    // The summary differs only in the wall-clock speed.
    EXPECT_EQ(first.summary.medianDistance, second.summary.medianDistance);
    EXPECT_EQ(first.summary.medianScore, second.summary.medianScore);
}

TEST(BotRunner, LinesCarryTheFieldsInOrder) {
    app::LookaheadBot bot;
    Session s = Play(bot, 2, 40, 600);
    ASSERT_EQ(s.lines.size(), 3u);
    for (int i = 0; i < 2; ++i) {
        auto j = nlohmann::ordered_json::parse(s.lines[static_cast<size_t>(i)]);
        std::vector<std::string> keys;
        for (auto& [k, v] : j.items()) keys.push_back(k);
        EXPECT_EQ(keys, (std::vector<std::string>{"run", "seed", "score", "gold", "distance", "frames", "ended",
                                                  "continues", "powerUps"}));
        EXPECT_EQ(j["run"], i);
        EXPECT_EQ(j["seed"], 40 + i);  // run i is seeded with seed + i
        EXPECT_EQ(j["frames"], 600);
        EXPECT_EQ(j["ended"], "frames");
        // Ten seconds at 17 units a second and more.
        EXPECT_GT(j["distance"].get<double>(), 160.0);
        EXPECT_GT(j["score"].get<int>(), 0);
        EXPECT_GT(j["gold"].get<int>(), 0);
    }
    auto summary = nlohmann::ordered_json::parse(s.lines[2])["summary"];
    std::vector<std::string> keys;
    for (auto& [k, v] : summary.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"runs", "medianDistance", "medianScore", "framesPerSecond"}));
    EXPECT_EQ(summary["runs"], 2);
    EXPECT_GT(summary["framesPerSecond"].get<double>(), 0);
}

TEST(BotRunner, LookaheadClearsTenSectionsOnTwentySeeds) {
    app::LookaheadBot bot;
    // 8,000 frames at 17 units a second or more reach well past ten sections.
    Session s = Play(bot, 20, 1, 8000);
    EXPECT_GE(s.summary.medianDistance, 1630.0);
    int cleared = 0;
    for (const auto& r : s.results) cleared += r.distance >= 1630.0;
    EXPECT_GE(cleared, 15) << "runs past ten sections";
}

// Seed 5 hands out wings and trampolines early; their flights end over blockers, and the
// trampoline of one stand section comes down just short of two hurdles. Judged from the
// surface below, the bot picks its lane (or drops) in the air: before it did, half of these
// runs ended there.
TEST(BotRunner, LookaheadComesDownClearOfWhatTheTrackHolds) {
    app::LookaheadBot bot;
    Session s = Play(bot, 20, 5, 8000);
    int deaths = 0;
    for (const auto& r : s.results) deaths += r.ended != "frames";
    EXPECT_LE(deaths, 3);
}

TEST(BotRunner, APlayerWhoNeverSwipesDiesAndSaysHow) {
    IdleBot bot;
    Session s = Play(bot, 3, 1, 8000);
    for (const auto& r : s.results) {
        EXPECT_TRUE(r.ended == "death:frontal" || r.ended == "death:stumble") << r.ended;
        EXPECT_LT(r.frames, 8000);
        EXPECT_LT(r.distance, 1630.0);
        EXPECT_GT(r.distance, 0.0);
    }
}
