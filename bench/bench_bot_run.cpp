// A headless bot run on the authored track: simulated frames per wall-clock second (one
// thread, the whole frame: physics, the runner, the track laid ahead and destroyed behind,
// the bot's look-ahead rays, the run HUD and a power-up kept running), the heap allocations
// of a steady frame (the first ten seconds of each run, which build it, are not counted;
// Bullet's own, the blocks its heap takes from malloc (bullet_memory.h), are counted apart),
// the frame's cost against Bullet alone stepping the same world (bullet_reference.h), and the
// resident memory after one and after sixty minutes of simulated play (216,000 frames at 60 a
// second), which must stay flat because the track behind the Hero goes. A run that ends (a
// death) is followed by a new one from the menu, so the hour is always played, and restarts
// are counted. Also the draw list a window frame builds from that track.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/bot/bot.h"
#include "app/bot/bot_runner.h"
#include "app/game_host.h"
#include "alloc_counter.h"
#include "bench_host.h"
#include "bullet_reference.h"
#include "engine/physics/bullet_memory.h"
#include "engine/physics/physics_world.h"
#include "engine/render/render_world.h"
#include "engine/scene/handle.h"
#include "engine/scene/scene_object.h"
#include "game/Core/PowerUps/power_up_controller.h"
#include "game/Core/game_controller.h"
#include "game/Core/play_state.h"

namespace {

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Ten seconds into a run the track ahead is fully laid.
constexpr int64_t TEN_SECONDS = 600;

// The magnet's bar is refilled this often, well within its shortest duration.
constexpr int64_t MAGNET_RENEWAL = 120;

// The lookahead bot, its decisions timed: a player's frame has none of its look-ahead rays,
// so the game's own share of a frame is the frame less this.
struct TimedBot final : app::Bot {
    app::LookaheadBot bot;
    double seconds = 0;
    std::optional<app::SwipeDirection> Decide(const app::BotView& view) override {
        const auto t0 = std::chrono::steady_clock::now();
        auto swipe = bot.Decide(view);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        return swipe;
    }
};

// The lookahead bot playing on a fresh game, a run begun. With `magnet` a magnet is kept
// running the whole run, as if the Hero picked one up every two seconds.
struct BotSession {
    bench::BenchHost game{"bot"};
    TimedBot bot;
    app::BotPlayer player{game.host, bot};
    bool magnet = false;
    int runs = 0;
    uint64_t seed = 1;
    int64_t runFrames = 0;
    // Frames past the first ten seconds of their run, and what they allocated.
    int64_t steadyFrames = 0;
    uint64_t steadyAllocations = 0;
    uint64_t steadyBulletAllocations = 0;

    explicit BotSession(bool keepMagnet = false) : magnet(keepMagnet) { player.Begin(runs++, seed++); }

    void RenewMagnet() {
        auto* controller = ToviRunner::Core::GameController::Instance();
        if (!controller || !controller->GameState) return;
        if (auto* powerUps = controller->GameState->PlayState().PowerUpController())
            powerUps->OnActivePowerUp(ToviRunner::Data::PowerUpType::Magnet);
    }

    // Plays `frames` frames of runs; a new run starts whenever one ends.
    void Play(int64_t frames) {
        for (int64_t i = 0; i < frames; ++i) {
            if (!player.Running()) {
                player.End();
                player.Begin(runs++, seed++);
                runFrames = 0;
            }
            if (magnet && runFrames % MAGNET_RENEWAL == 0) RenewMagnet();
            const uint64_t before = bench::Allocations();
            const uint64_t bulletBefore = engine::BulletMemory::SystemAllocations();
            player.Step();
            if (++runFrames > TEN_SECONDS) {
                steadyAllocations += bench::Allocations() - before;
                steadyBulletAllocations += engine::BulletMemory::SystemAllocations() - bulletBefore;
                ++steadyFrames;
            }
        }
    }

    engine::Transform* Hero() {
        engine::SceneObject* hero = game.host.Scene().FindPath("HeroView/HeroTransform");
        return hero ? &hero->GetTransform() : nullptr;
    }
};

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// The frame's cost over Bullet's alone stepping the same world at the same moment: a copy
// of the live world mirrors it frame by frame (bullet_reference.h; the mirroring is not
// timed) and steps what the live world steps, so both sides see the same track wherever the
// run is. Each frame is timed on both sides, the order alternating so that neither always
// finds the caches warm; the ratio is of the sums. A pair of which either side took longer
// than any frame does (the thread was put off the processor, on a busy machine) is left
// out. `bulletMicroseconds` is the copy's mean frame; `gameOverBullet` the same ratio for the
// frame less the bot's decisions (its look-ahead rays), which a player's frame does not have.
double CostOverBullet(BotSession& session, double& bulletMicroseconds, double& botMicroseconds, double& gameOverBullet,
                      int& leftOut) {
    constexpr int FRAMES = 3600;
    constexpr double PUT_OFF = 2e-3;  // the heaviest frames (a section laid) take 0.3 ms
    bench::BulletReference reference(session.game.host.Scene().System<engine::PhysicsWorld>(), {});
    double live = 0, bare = 0, decided = 0;
    int kept = 0;
    leftOut = 0;
    double decide = 0;
    auto timeLive = [&] {
        const double before = session.bot.seconds;
        const auto t0 = Clock::now();
        session.Play(1);
        const double took = Seconds(t0, Clock::now());
        decide = session.bot.seconds - before;
        return took;
    };
    auto timeBare = [&] {
        reference.Mirror();
        const auto t0 = Clock::now();
        reference.Frame();
        return Seconds(t0, Clock::now());
    };
    for (int i = 0; i < FRAMES; ++i) {
        double l, b;
        if (i % 2 == 0) {
            l = timeLive();
            b = timeBare();  // what the live world's next step will step
        } else {
            b = timeBare();  // what the live world is about to step
            l = timeLive();
        }
        if (l > PUT_OFF || b > PUT_OFF) {
            ++leftOut;
            continue;
        }
        live += l;
        bare += b;
        decided += decide;
        ++kept;
    }
    bulletMicroseconds = bare / std::max(kept, 1) * 1e6;
    botMicroseconds = decided / std::max(kept, 1) * 1e6;
    gameOverBullet = bare > 0 ? (live - decided) / bare : 0;
    return bare > 0 ? live / bare : 0;
}

void BM_BotRunFrame(benchmark::State& state) {
    BotSession session(/*keepMagnet=*/true);
    session.Play(TEN_SECONDS * 2);
    session.steadyFrames = 0;
    session.steadyAllocations = 0;
    session.steadyBulletAllocations = 0;
    const size_t aliveBefore = engine::detail::HandleTable::LiveCount();
    for (auto _ : state) session.Play(1);
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["runs"] = session.runs;
    const int64_t steady = std::max<int64_t>(session.steadyFrames, 1);
    if (bench::AllocationCounterActive()) {
        state.counters["allocs/frame"] = static_cast<double>(session.steadyAllocations) / static_cast<double>(steady);
        if (session.steadyAllocations != 0) state.SetLabel("a steady frame allocates");
    } else {
        state.SetLabel("allocation counter inactive");
    }
    state.counters["bullet_allocs/frame"] =
        static_cast<double>(session.steadyBulletAllocations) / static_cast<double>(steady);
    // Scene objects and components gained over the timed frames: memory for a live set
    // bigger than any before is memory that has to be found.
    state.counters["alive_gained"] =
        static_cast<double>(engine::detail::HandleTable::LiveCount()) - static_cast<double>(aliveBefore);
    // After the timed loop: the comparison plays frames of its own.
    double bulletMicroseconds = 0, botMicroseconds = 0, gameOverBullet = 0;
    int leftOut = 0;
    state.counters["xBullet"] = CostOverBullet(session, bulletMicroseconds, botMicroseconds, gameOverBullet, leftOut);
    // The frame without the bot's decisions, as a player's frame would be.
    state.counters["xBullet_game"] = gameOverBullet;
    state.counters["bot_us"] = botMicroseconds;
    state.counters["bullet_us"] = bulletMicroseconds;
    state.counters["xBullet_left_out"] = leftOut;
}
BENCHMARK(BM_BotRunFrame)->Unit(benchmark::kMicrosecond);

// Bullet alone on a copy of the live world ten seconds into a run: the floor of a frame.
void BM_BulletReferenceFrame(benchmark::State& state) {
    BotSession session(/*keepMagnet=*/true);
    session.Play(TEN_SECONDS * 2);
    engine::Transform* hero = session.Hero();
    const engine::Vec3 from = hero ? hero->Position() : engine::Vec3{};
    session.Play(60);
    hero = session.Hero();
    engine::Vec3 carry = hero ? (hero->Position() - from) : engine::Vec3{};
    carry.y = 0;
    bench::BulletReference reference(session.game.host.Scene().System<engine::PhysicsWorld>(), carry);
    for (auto _ : state) reference.Frame();
    state.counters["objects"] = reference.Objects();
}
BENCHMARK(BM_BulletReferenceFrame)->Unit(benchmark::kMicrosecond);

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
