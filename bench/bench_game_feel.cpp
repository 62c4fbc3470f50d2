// Game feel: how motion the rules make in fixed steps (0.02 s) is drawn at 60, 120 and 144
// frames a second. A headless game is played through a lane change, a jump and a flight on
// wings with a lane change in the air, in frames of 1/Hz seconds, and each frame the Hero's
// drawn position is read as the renderer and the cameras read it (DrawInterpolation), no GL.
//
// Counters (the worst of the moves):
//   judder         share of frames, while a move still has distance to go, in which the drawn
//                  position does not advance along the move or steps back (a jump is two
//                  moves, up and down, split at the rules' highest step)
//   latencyFrames  frames from the frame in which the game sees the key to the first drawn
//                  frame that shows the move (1: the very next frame)
// Each runs drawing `off` (the step states as they are), `behind` (the blend of the two
// newest steps) and `ahead` (the newest step plus the motion under way: the window's).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game_host.h"
#include "bench_host.h"
#include "engine/assets/resources.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/blob_shadows.h"
#include "engine/render/interpolation.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "game/Core/game_controller.h"

namespace {

struct FeelGame {
    bench::BenchHost game{"feel"};
    app::GameHost& host = game.host;
    double frameTime;
    engine::DrawMotion motion;
    FeelGame(int hz, engine::DrawMotion m) : frameTime(1.0 / hz), motion(m) {
        host.SetFrameDriver([this] {
            engine::Scene& scene = host.Scene();
            engine::DrawInterpolation& d = scene.System<engine::DrawInterpolation>();
            if (d.Motion() != motion) d.SetMotion(motion);
            scene.Frame(frameTime);
            return true;
        });
    }
    void Seconds(double s) {
        for (int n = static_cast<int>(std::lround(s / frameTime)); n > 0; --n) host.Advance();
    }
    // From the first menu frame into a run (tutorial seen), `seconds` of it played.
    void IntoRun(double seconds) {
        Seconds(1.0 / 60);
        host.Store().SetInt("TutorialStart", 1);
        ToviRunner::Core::GameController::Instance()->SwitchState(ToviRunner::Core::StateType::PlayState, nullptr);
        Seconds(seconds);
    }
    engine::Transform& Hero() {
        engine::SceneObject* o = host.Scene().FindPath("HeroView/HeroTransform");
        if (!o) std::abort();
        return o->GetTransform();
    }
};

// One move's frames: the rules' and the drawn position along its axis, and the rules'
// velocity along it (a body's, for a jump), from the frame that saw the key.
struct Move {
    std::vector<float> rules, drawn;
};

struct MoveResult {
    int judged = 0, juddered = 0, latency = 0;
};

// `sign` is the direction of the move; frames count while the drawn position of the frame
// before is short of `end` (the move's last rules position) by more than a hair.
void Judge(const Move& m, size_t from, size_t to, float sign, float end, MoveResult& r) {
    constexpr float HAIR = 1e-4f;
    for (size_t n = std::max<size_t>(from, 1); n < to && n < m.drawn.size(); ++n) {
        if (sign * (end - m.drawn[n - 1]) <= HAIR) break;
        ++r.judged;
        if (sign * (m.drawn[n] - m.drawn[n - 1]) <= HAIR * 0.1f) ++r.juddered;
    }
}

int Latency(const Move& m) {
    for (size_t n = 1; n < m.drawn.size(); ++n)
        if (std::fabs(m.drawn[n] - m.drawn[0]) > 1e-3f) return static_cast<int>(n);
    return static_cast<int>(m.drawn.size());
}

// Presses `key` (seen by the next frame) and records `seconds` of frames along `axis`.
Move Record(FeelGame& g, engine::Key key, int axis, double seconds) {
    engine::Input::QueueKey(key, true);
    engine::Input::QueueKey(key, false);
    Move m;
    for (int n = static_cast<int>(std::lround(seconds / g.frameTime)); n >= 0; --n) {
        g.host.Advance();
        engine::Transform& hero = g.Hero();
        m.rules.push_back(hero.Position()[axis]);
        m.drawn.push_back(engine::DrawInterpolation::DrawnPosition(hero)[axis]);
    }
    return m;
}

MoveResult Sideways(const Move& m) {
    MoveResult r;
    const float end = m.rules.back();
    Judge(m, 1, m.drawn.size(), end > m.rules.front() ? 1.0f : -1.0f, end, r);
    r.latency = Latency(m);
    return r;
}

// Up to the frame that first shows the rules' highest position, then down to the last. That
// frame is judged in neither move: the turn falls between it and the frame before, and a
// drawn path sampled on both sides of a peak may well be lower on the far side.
MoveResult Vertical(const Move& m) {
    MoveResult r;
    const size_t top = static_cast<size_t>(std::max_element(m.rules.begin(), m.rules.end()) - m.rules.begin());
    Judge(m, 1, top, 1, m.rules[top], r);
    Judge(m, top + 1, m.drawn.size(), -1, m.rules.back(), r);
    r.latency = Latency(m);
    return r;
}

void BM_Feel(benchmark::State& state, int hz, engine::DrawMotion motion) {
    MoveResult all;
    double judder = 0;
    for (auto _ : state) {
        FeelGame g(hz, motion);
        g.IntoRun(1.5);
        std::vector<MoveResult> moves;
        moves.push_back(Sideways(Record(g, engine::Key::Right, 0, 0.5)));
        g.Seconds(0.3);
        moves.push_back(Vertical(Record(g, engine::Key::Up, 1, 1.2)));
        g.Seconds(0.3);
        // Wings just ahead in the Hero's lane: the flight lifts it, then a change in the air.
        const engine::Vec3 hero = g.Hero().Position();
        std::string error;
        if (!engine::Resources::Instantiate(g.host.Scene(), "GameResources/PlayState/PickUps/PowerUpWings", nullptr,
                                            &error))
            std::abort();
        engine::SceneObject* wings = nullptr;
        g.host.Scene().ForEachObject([&](engine::SceneObject& o) {
            if (!wings && o.Name().starts_with("PowerUpWings") && !o.GetTransform().Parent()) wings = &o;
        });
        if (!wings) std::abort();
        wings->GetTransform().SetPosition({hero.x, 1, hero.z + 2});
        Move lift;
        const float ground = g.Hero().Position().y;
        for (int n = static_cast<int>(std::lround(2.0 / g.frameTime)); n >= 0; --n) {
            g.host.Advance();
            engine::Transform& h = g.Hero();
            if (lift.rules.empty() && h.Position().y <= ground + 1e-4f) continue;  // not lifted yet
            if (lift.rules.empty()) {  // the frame before the lift is the reference
                lift.rules.push_back(ground);
                lift.drawn.push_back(ground);
            }
            lift.rules.push_back(h.Position().y);
            lift.drawn.push_back(engine::DrawInterpolation::DrawnPosition(h).y);
        }
        MoveResult up;
        if (!lift.rules.empty()) {
            const size_t top = static_cast<size_t>(std::max_element(lift.rules.begin(), lift.rules.end()) -
                                                   lift.rules.begin());
            Judge(lift, 1, top, 1, lift.rules[top], up);
        }
        moves.push_back(up);
        moves.push_back(Sideways(Record(g, engine::Key::Left, 0, 0.5)));

        all = {};
        judder = 0;
        for (const MoveResult& m : moves) {
            all.judged += m.judged;
            all.juddered += m.juddered;
            all.latency = std::max(all.latency, m.latency);
            if (m.judged) judder = std::max(judder, static_cast<double>(m.juddered) / m.judged);
        }
        state.counters["latencyLane"] = moves[0].latency;
        state.counters["latencyJump"] = moves[1].latency;
        state.counters["judderLane"] = moves[0].judged ? static_cast<double>(moves[0].juddered) / moves[0].judged : 0;
        state.counters["judderJump"] = moves[1].judged ? static_cast<double>(moves[1].juddered) / moves[1].judged : 0;
        state.counters["judderFlight"] =
            moves[2].judged + moves[3].judged
                ? static_cast<double>(moves[2].juddered + moves[3].juddered) / (moves[2].judged + moves[3].judged)
                : 0;
        state.counters["framesJudged"] = all.judged;
    }
    state.counters["judder"] = judder;
    state.counters["latencyFrames"] = all.latency;
}

// The shadow list of a window frame three seconds into a run (rays down from the Hero, the
// chaser, pick-ups and raised coins), against the draw list of the same frame: the CPU share
// of drawing shadows. Counters: shadows drawn, casters signed up.
void BM_BlobShadowList(benchmark::State& state) {
    FeelGame g(60, engine::DrawMotion::Ahead);
    g.IntoRun(3);
    engine::FrameView view;
    g.host.Scene().System<engine::RenderWorld>().BuildFrame(16.0f / 9.0f, view);
    engine::BlobShadows& shadows = g.host.Scene().System<engine::BlobShadows>();
    std::vector<engine::ShadowVertex> vertices;
    for (auto _ : state) {
        shadows.Build(view, 45, 170, vertices);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["shadows"] = static_cast<double>(vertices.size() / 6);
    state.counters["casters"] = static_cast<double>(shadows.CasterCount());
}
BENCHMARK(BM_BlobShadowList)->Unit(benchmark::kMicrosecond);

void BM_DrawListSameFrame(benchmark::State& state) {
    FeelGame g(60, engine::DrawMotion::Ahead);
    g.IntoRun(3);
    engine::FrameView view;
    engine::RenderWorld& world = g.host.Scene().System<engine::RenderWorld>();
    for (auto _ : state) {
        world.BuildFrame(16.0f / 9.0f, view);
        benchmark::DoNotOptimize(view.items.data());
    }
    state.counters["items"] = static_cast<double>(view.items.size());
}
BENCHMARK(BM_DrawListSameFrame)->Unit(benchmark::kMicrosecond);

[[maybe_unused]] const bool REGISTERED = [] {
    const std::pair<const char*, engine::DrawMotion> motions[] = {
        {"off", engine::DrawMotion::Off}, {"behind", engine::DrawMotion::Behind}, {"ahead", engine::DrawMotion::Ahead}};
    for (int hz : {60, 120, 144})
        for (auto [name, motion] : motions)
            benchmark::RegisterBenchmark(("BM_Judder/" + std::to_string(hz) + "Hz/" + name).c_str(), BM_Feel, hz,
                                         motion)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
