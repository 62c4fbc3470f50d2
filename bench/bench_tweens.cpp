// Tween advance: ten thousand running tweens stepped by one frame, and the heap allocations
// made while doing it (the steady frame must make none).
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween.h"

namespace {

using namespace engine;

constexpr double FRAME = 1.0 / 60.0;
// Long enough that no tween ends during a benchmark run: every frame advances all of them.
constexpr float LONG = 1e6f;

enum class Kind { MoveX, Move, Rotate, Scale, Value, Mixed };

struct Gauge : Component {
    float fill = 1;
};

void Populate(Scene& scene, Kind kind, int count, TweenUpdate update) {
    for (int i = 0; i < count; ++i) {
        SceneObject* o = scene.CreateObject("T");
        Transform& t = o->GetTransform();
        t.SetPosition({static_cast<float>(i % 100), 0, static_cast<float>(i / 100)});
        Kind k = kind == Kind::Mixed ? static_cast<Kind>(i % 5) : kind;
        Tween tw;
        switch (k) {
            case Kind::MoveX: tw = Tweens::MoveX(t, -3.3f, LONG); break;
            case Kind::Move: tw = Tweens::Move(t, {1, 2, 3}, LONG); break;
            case Kind::Rotate: tw = Tweens::Rotate(t, {0, -200, 0}, LONG); break;
            case Kind::Scale: tw = Tweens::Scale(t, 0.0f, LONG).SetEase(Ease::InBack); break;
            default: {
                Gauge* g = o->AddComponent<Gauge>();
                tw = Tweens::Value(*g, 1.0f, 0.0f, LONG, [](Gauge& x, float v) { x.fill = v; })
                         .SetEase(Ease::Linear);
                break;
            }
        }
        tw.SetUpdate(update);
    }
}

// One frame of a scene whose only work is its tweens.
void RunFrames(benchmark::State& state, Kind kind, TweenUpdate update) {
    const int count = static_cast<int>(state.range(0));
    Scene scene;
    Populate(scene, kind, count, update);
    // Two warm-up frames: tweens start (read their start values), lists settle.
    scene.Frame(FRAME);
    scene.Frame(FRAME);
    const double dt = update == TweenUpdate::Fixed ? FIXED_DELTA_TIME : FRAME;
    const uint64_t before = bench::Allocations();
    for (auto _ : state) scene.Frame(dt);
    const uint64_t made = bench::Allocations() - before;
    if (TweenManager::Of(scene).ActiveCount() != static_cast<size_t>(count))
        state.SkipWithError("tweens ended during the run");
    state.SetItemsProcessed(state.iterations() * count);
    bench::ReportAllocations(state, "allocs/frame", made);
}

void BM_TweenFrame_MoveX(benchmark::State& s) { RunFrames(s, Kind::MoveX, TweenUpdate::Frame); }
void BM_TweenFrame_Move(benchmark::State& s) { RunFrames(s, Kind::Move, TweenUpdate::Frame); }
void BM_TweenFrame_Rotate(benchmark::State& s) { RunFrames(s, Kind::Rotate, TweenUpdate::Frame); }
void BM_TweenFrame_Scale(benchmark::State& s) { RunFrames(s, Kind::Scale, TweenUpdate::Frame); }
void BM_TweenFrame_Value(benchmark::State& s) { RunFrames(s, Kind::Value, TweenUpdate::Frame); }
void BM_TweenFrame_Mixed(benchmark::State& s) { RunFrames(s, Kind::Mixed, TweenUpdate::Frame); }
// Frames of exactly one fixed step, so each iteration is one fixed advance.
void BM_TweenFixedStep_Mixed(benchmark::State& s) { RunFrames(s, Kind::Mixed, TweenUpdate::Fixed); }

BENCHMARK(BM_TweenFrame_MoveX)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_Move)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_Rotate)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_Scale)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_Value)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFrame_Mixed)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TweenFixedStep_Mixed)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Making and ending tweens (pooled slots are reused): the creation path, which may allocate
// for callbacks but not for slots once the pool has grown.
void BM_TweenCreateKill(benchmark::State& state) {
    Scene scene;
    Transform& t = scene.CreateObject("T")->GetTransform();
    std::vector<Tween> made(static_cast<size_t>(state.range(0)));
    auto round = [&] {
        for (Tween& m : made) m = Tweens::MoveX(t, 1, 1).SetEase(Ease::OutBack);
        for (Tween& m : made) m.Kill();
        scene.Frame(FRAME);  // drops the stale list entries
    };
    round();  // grows the pool and the lists once
    const uint64_t before = bench::Allocations();
    for (auto _ : state) round();
    state.SetItemsProcessed(state.iterations() * state.range(0));
    bench::ReportAllocations(state, "allocs/round", bench::Allocations() - before);
}
BENCHMARK(BM_TweenCreateKill)->Arg(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
