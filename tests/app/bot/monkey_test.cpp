// The monkey plays the real game through taps, swipes and keys: a few simulated minutes go
// the whole road (menu, runs, deaths, returns) with every rule holding, a seed replays frame
// for frame, each kind of broken rule is caught at the frame it breaks, and the command line
// prints its line and the replay of a failure.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/application.h"
#include "app/bot/monkey.h"
#include "app/game_host.h"
#include "engine/scene/scene.h"
#include "game/Core/game_controller.h"
#include "game/Core/state.h"
#include "game/Data/player_records.h"

namespace {

using ToviRunner::Core::GameController;
using ToviRunner::Core::StateType;

// One launch on a fresh data folder, as `--monkey` runs it.
app::MonkeyReport Soak(uint64_t seed, int64_t frames,
                       std::function<void(app::GameHost&, int64_t)> tamper = nullptr) {
    // mkdtemp writes the real name over the six X's in place, so the path has to be a mutable
    // string.
    std::string dir = (std::filesystem::temp_directory_path() / "tovi-monkey-test-XXXXXX").string();
    EXPECT_NE(mkdtemp(dir.data()), nullptr);
    app::MonkeyReport report;
    {
        // The inner scope destroys the host before its data folder is removed; the report is
        // declared outside so it outlives both.
        app::GameHost host;
        app::HostConfig config;
        config.dataDir = dir;
        config.seed = seed;
        std::string error;
        EXPECT_TRUE(host.Start(std::move(config), error)) << error;
        app::MonkeyConfig soak;
        soak.seed = seed;
        soak.frames = frames;
        // The hook refers to the local host and tamper, which works because RunMonkey is called in
        // this same scope.
        if (tamper) soak.beforeFrame = [&](int64_t frame) { tamper(host, frame); };
        report = app::RunMonkey(host, soak);
    }
    std::filesystem::remove_all(dir);
    return report;
}

// Each pointer is tested before the next is followed, so a game without a controller, state
// machine or current state counts as not in a run.
bool InRun() {
    GameController* controller = GameController::Instance();
    return controller && controller->GameState && controller->GameState->CurrentState() &&
           controller->GameState->CurrentState()->StateType == StateType::PlayState;
}

}  // namespace

TEST(Monkey, AFewMinutesGoTheWholeRoadAndKeepEveryRule) {
    // Four simulated minutes at 60 frames a second: 4 * 60 * 60 = 14,400 frames.
    const app::MonkeyReport r = Soak(11, 4 * 60 * 60);
    EXPECT_TRUE(r.Ok()) << app::MonkeyJson(r);
    EXPECT_EQ(r.frames, 4 * 60 * 60);
    EXPECT_GE(r.runs, 2) << app::MonkeyJson(r);
    EXPECT_GE(r.deaths, 1) << app::MonkeyJson(r);
    // Either way of getting back counts, since the seed decides which one the monkey takes.
    EXPECT_GE(r.returns + r.pauseReturns, 1) << app::MonkeyJson(r);
    EXPECT_GT(r.taps, 0);
    EXPECT_GT(r.swipes, 0);
    EXPECT_GT(r.keys, 0);
    EXPECT_GE(r.gold, 0);
}

TEST(Monkey, ASeedReplaysFrameForFrame) {
    app::MonkeyReport a = Soak(3, 90 * 60);
    app::MonkeyReport b = Soak(3, 90 * 60);
    // The wall-clock time differs between two launches even when the play is identical, so it is
    // zeroed before the reports are compared as text.
    a.wallSeconds = b.wallSeconds = 0;
    EXPECT_EQ(app::MonkeyJson(a), app::MonkeyJson(b));
    // Without this second seed, a monkey that ignored its seed would still pass the comparison
    // above.
    app::MonkeyReport other = Soak(4, 90 * 60);
    other.wallSeconds = 0;
    EXPECT_NE(app::MonkeyJson(a), app::MonkeyJson(other)) << "the seed should steer the monkey";
}

// Every case gets its own Soak on a fresh folder, so the damage of one cannot reach the next. The
// hook does the damage before a frame and notes that frame; the report must then fail with the
// expected words, close to it.
TEST(Monkey, ABrokenRuleStopsTheSoakAtItsFrame) {
    // Each case breaks the game once, at the first frame from AT on that finds the game where
    // the case needs it (the monkey may have wandered into a run or out of one).
    constexpr int64_t AT = 30;
    using Act = std::function<void(app::GameHost&)>;
    // inRun tells whether the act belongs in a run or outside one; says is a piece of the failure
    // message that must appear.
    struct Case {
        const char* name;
        bool inRun;
        Act act;
        const char* says;
    };
    // The change is relative to the current balance: taking 10 from the starting 100 leaves 90,
    // which is not negative, so the purchase rule has to catch it. delta is copied into the
    // returned function, which runs long after addGold has returned.
    auto addGold = [](int delta) -> Act {
        return [delta](app::GameHost& h) { h.Store().SetInt("TotalGoldsAmount", h.Store().GetInt("TotalGoldsAmount") + delta); };
    };
    const Case cases[] = {
        {"negative gold", false, [](app::GameHost& h) { h.Store().SetInt("TotalGoldsAmount", -1); }, "negative"},
        {"gold given in the menu", false, addGold(50), "gold rose in the menu"},
        {"gold taken for nothing", false, addGold(-10), "for purchases worth 0"},
        {"an upgrade for free", false,
         [](app::GameHost& h) {
             // Raises a level while the gold stays at 100, so the record shows an upgrade nobody
             // paid for. A failed ASSERT leaves only this lambda, not the test.
             ToviRunner::Data::CurrentPowerUpData record;
             ASSERT_TRUE(ToviRunner::Data::ReadCurrentPowerUpData(h.Store(), record));
             record.CurrentPowerUpDatas.at(0).CurrentLevel += 1;
             ASSERT_TRUE(ToviRunner::Data::WriteCurrentPowerUpData(h.Store(), record));
         },
         "to 100 for purchases worth"},
        {"a damaged record", false, [](app::GameHost& h) { h.Store().SetString("BoostsDatas", "{}"); },
         "\"BoostsDatas\" does not read back"},
        {"the high score moved in the menu", false, [](app::GameHost& h) { h.Store().SetInt("HighScores", 40); },
         "\"HighScores\" changed in the menu"},
        {"a view of the run left in the menu", false, [](app::GameHost& h) { h.Scene().CreateObject("PauseView"); },
         "\"PauseView\" of the ended run is still in the scene"},
        {"a view of the menu left in a run", true, [](app::GameHost& h) { h.Scene().CreateObject("StoreView"); },
         "\"StoreView\" of the ended menu is still in the scene"},
        {"the store written during a run", true, [](app::GameHost& h) { h.Store().SetInt("Rated", -7); },
         "the store changed during a run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // -1 means the rule is not broken yet; afterwards this holds the frame of the act, which
        // also keeps the hook from acting twice.
        int64_t broken = -1;
        const app::MonkeyReport r = Soak(7, 3000, [&](app::GameHost& host, int64_t frame) {
            if (broken >= 0 || frame < AT) return;
            // A case that needs a run does not wait for the monkey to start one: it switches the
            // state itself, then acts on a later frame that finds the run going.
            if (c.inRun && !InRun()) {
                GameController::Instance()->SwitchState(StateType::PlayState, nullptr);
                return;
            }
            // A menu case is never forced; it waits until the monkey is out of the run.
            if (!c.inRun && InRun()) return;
            c.act(host);
            broken = frame;
        });
        // Tells a case that never found its moment in 3,000 frames from a broken rule that went
        // unnoticed. A failed ASSERT here ends the whole test, so later cases do not run.
        ASSERT_GE(broken, 0) << "never broke the rule";
        ASSERT_FALSE(r.Ok()) << app::MonkeyJson(r);
        EXPECT_NE(r.failure.find(c.says), std::string::npos) << r.failure;
        // At once, or at the next full check.
        EXPECT_GE(r.failedFrame, broken);
        // For an act at frame 30, the failure may come at frames 30 to 90. Frames count from 0, so
        // a failure at frame 30 means 31 were played.
        EXPECT_LE(r.failedFrame, broken + 60);
        EXPECT_EQ(r.frames, r.failedFrame + 1) << "the soak stops at the broken rule";
    }
}

namespace {

struct Launch {
    int status = -1;
    std::string out, err;
};

// The command line in-process, its two streams captured.
Launch RunMain(std::vector<std::string> args) {
    // The program name goes in before any pointer is taken, because the insert can move the
    // strings that argv points into.
    args.insert(args.begin(), "tovirunner");
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    // C's main convention ends argv with a null pointer, which argc does not count; hence
    // args.size() below.
    argv.push_back(nullptr);
    std::ostringstream out, err;
    // Only what goes through std::cout and std::cerr is captured. The old buffers must be back
    // before the local streams are destroyed, or the global ones would point at freed buffers.
    std::streambuf* oldOut = std::cout.rdbuf(out.rdbuf());
    std::streambuf* oldErr = std::cerr.rdbuf(err.rdbuf());
    Launch launch;
    launch.status = app::Main(static_cast<int>(args.size()), argv.data());
    std::cout.rdbuf(oldOut);
    std::cerr.rdbuf(oldErr);
    launch.out = out.str();
    launch.err = err.str();
    return launch;
}

}  // namespace

TEST(Monkey, TheCommandLinePrintsOneLineAndFailsWithTheReplay) {
    const Launch played = RunMain({"--headless", "--monkey", "--seed", "5", "--frames", "600"});
    ASSERT_EQ(played.status, 0) << played.err;
    // Parsing the whole output throws if anything but a single JSON value was printed.
    const auto line = nlohmann::json::parse(played.out);
    EXPECT_EQ(line["monkey"]["seed"], 5);
    EXPECT_EQ(line["monkey"]["frames"], 600);
    EXPECT_EQ(line["monkey"]["ok"], true);

    // A store that is already wrong is caught at the first frame, and the replay says how.
    std::string dir = (std::filesystem::temp_directory_path() / "tovi-monkey-cli-XXXXXX").string();
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    const std::string script = dir + "/negative.tscript";
    // The unnamed stream closes at the end of this statement, so the script is fully on disk
    // before the launch reads it.
    std::ofstream(script) << "store set TotalGoldsAmount int -3\n";
    const Launch broken = RunMain({"--headless", "--monkey", "--seed", "5", "--script", script});
    std::filesystem::remove_all(dir);
    // A broken rule exits with 3, apart from the 2 of a refused command line below.
    EXPECT_EQ(broken.status, 3);
    EXPECT_EQ(nlohmann::json::parse(broken.out)["monkey"]["ok"], false);
    EXPECT_NE(broken.err.find("seed 5, frame 0: \"TotalGoldsAmount\" is negative: -3"), std::string::npos) << broken.err;
    // The failure is at frame 0, so one frame is enough to replay it.
    EXPECT_NE(broken.err.find("replay: tovirunner --headless --monkey --seed 5 --frames 1"), std::string::npos);

    struct Refused {
        std::vector<std::string> args;
        const char* says;
    };
    // The first lacks --headless; the second asks for the monkey and a bot at once.
    for (const Refused& r : {Refused{{"--monkey"}, "--monkey plays headless only"},
                             Refused{{"--headless", "--monkey", "--bot", "lookahead"}, "two players"}}) {
        const Launch launch = RunMain(r.args);
        EXPECT_EQ(launch.status, 2);
        EXPECT_NE(launch.err.find(r.says), std::string::npos) << launch.err;
    }
}
