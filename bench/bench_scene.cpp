// One frame of a large scene: 10,000 objects, 1,000 of them with a component that updates
// every frame (and, in the second case, 100 routines waiting and resuming). Reports the time
// of a frame and the heap allocations a steady frame makes, which must be none.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;

constexpr double FRAME = 1.0 / 60;
constexpr int OBJECTS = 10000;
constexpr int GROUP = 10;  // one updating object in each group of ten

// Moves its object a little each frame, as a coin or an obstacle would.
class Drifter : public Component {
public:
    void Update() override {
        Transform& t = GetTransform();
        t.SetLocalPosition(t.LocalPosition() + Vec3{0, 0, GetScene().GetClock().deltaTime});
    }
};

class RoutineHost : public Component {};

Routine Blink(Handle<SceneObject> target) {
    for (;;) {
        co_await WaitForSeconds(0.1f);
        if (target) target->SetLayer(target->Layer() ^ 1);
        co_await NextFrame{};
    }
}

// 1,000 groups of a root with nine children; the first child of each carries a Drifter.
void Populate(Scene& scene, int routines) {
    for (int g = 0; g < OBJECTS / GROUP; ++g) {
        SceneObject* root = scene.CreateObject("Group");
        root->GetTransform().SetLocalPosition({static_cast<float>(g % 3 - 1), 0, static_cast<float>(g)});
        for (int c = 1; c < GROUP; ++c) {
            SceneObject* child = scene.CreateObject("Piece", &root->GetTransform());
            if (c == 1) child->AddComponent<Drifter>();
        }
    }
    auto* host = scene.CreateObject("Routines")->AddComponent<RoutineHost>();
    for (int i = 0; i < routines; ++i) host->StartRoutine(Blink(Handle<SceneObject>(scene.Roots()[i])));
}

void BM_SceneFrame(benchmark::State& state) {
    Scene scene;
    Populate(scene, static_cast<int>(state.range(0)));
    // A second of frames first: starts run, lists and routine waits reach their steady size.
    for (int i = 0; i < 60; ++i) scene.Frame(FRAME);

    const uint64_t before = bench::Allocations();
    for (auto _ : state) scene.Frame(FRAME);
    const uint64_t made = bench::Allocations() - before;

    state.counters["objects"] = static_cast<double>(scene.ObjectCount());
    bench::ReportAllocations(state, "allocs/frame", made, /*steady=*/true);
}
BENCHMARK(BM_SceneFrame)->ArgName("routines")->Arg(0)->Arg(100)->Unit(benchmark::kMicrosecond);

}  // namespace
