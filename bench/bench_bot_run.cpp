// A headless bot run on the authored track: simulated frames per wall-clock second (one
// thread, the whole frame: physics, the runner, the track laid ahead and destroyed behind,
// and the bot's look-ahead rays), and the resident memory after one and after sixty minutes
// of simulated play (216,000 frames at 60 a second), which must stay flat because the track
// behind the Hero goes. A run that ends (a death) is followed by a new one from the menu,
// so the hour is always played, and restarts are counted. Also the draw list a window frame
// builds from that track.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/bot/bot.h"
#include "app/bot/bot_runner.h"
#include "app/game_host.h"
#include "alloc_counter.h"
#include "engine/render/render_world.h"

namespace {

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// A started game on a data folder of its own, removed at the end.
struct BenchGame {
    std::string dir;
    app::GameHost host;
    BenchGame() {
        dir = (std::filesystem::temp_directory_path() / "tovi-bench-bot-XXXXXX").string();
        if (!mkdtemp(dir.data())) std::abort();
        app::HostConfig config;
        config.dataDir = dir;
        config.seed = 1;
        std::string error;
        if (!host.Start(std::move(config), error)) std::abort();
    }
    ~BenchGame() {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
};

// The lookahead bot playing on a fresh game, a run begun.
struct BotSession {
    BenchGame game;
    app::LookaheadBot bot;
    app::BotPlayer player{game.host, bot};
    int runs = 0;
    uint64_t seed = 1;

    BotSession() { player.Begin(runs++, seed++); }

    // Plays `frames` frames of runs; a new run starts whenever one ends.
    void Play(int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) {
            if (!player.Running()) {
                player.End();
                player.Begin(runs++, seed++);
            }
            player.Step();
        }
    }
};

// Ten seconds into a run the track ahead is fully laid.
constexpr int64_t TEN_SECONDS = 600;

void BM_BotRunFrame(benchmark::State& state) {
    BotSession session;
    session.Play(TEN_SECONDS);
    for (auto _ : state) session.Play(1);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["runs"] = session.runs;
}
BENCHMARK(BM_BotRunFrame)->Unit(benchmark::kMicrosecond);

// What a window's frame asks of the scene before any GL call: the draw list of the track ten
// seconds into a run (culling, the bend's view test, levels of detail), which must allocate
// nothing once its storage has grown.
void BM_BotRunDrawList(benchmark::State& state) {
    BotSession session;
    session.Play(TEN_SECONDS);
    auto& world = session.game.host.Scene().System<engine::RenderWorld>();
    engine::FrameView frame;
    world.BuildFrame(16.0f / 9.0f, frame);
    const uint64_t before = bench::Allocations();
    for (auto _ : state) {
        world.BuildFrame(16.0f / 9.0f, frame);
        benchmark::DoNotOptimize(frame.items.data());
    }
    bench::ReportAllocations(state, "allocs", bench::Allocations() - before, true);
    state.counters["drawn"] = static_cast<double>(frame.items.size());
    state.counters["outOfView"] = static_cast<double>(frame.outOfView);
}
BENCHMARK(BM_BotRunDrawList)->Unit(benchmark::kMicrosecond);

void BM_BotHourResidentMemory(benchmark::State& state) {
    for (auto _ : state) {
        BotSession session;
        session.Play(60 * 60);
        const double oneMinute = ResidentMegabytes();
        session.Play(59 * 60 * 60);
        const double sixtyMinutes = ResidentMegabytes();
        state.counters["rss_1min_MB"] = oneMinute;
        state.counters["rss_60min_MB"] = sixtyMinutes;
        state.counters["growth_MB"] = sixtyMinutes - oneMinute;
        state.counters["runs"] = session.runs;
        state.counters["frames/s"] = benchmark::Counter(static_cast<double>(session.player.SimulatedFrames()),
                                                        benchmark::Counter::kIsRate);
    }
}
BENCHMARK(BM_BotHourResidentMemory)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
