// Physics of a run: a track of ground slabs, 2,000 coin triggers, 300 obstacles, 0 or 20
// cars moved by code each frame (through the coins of their lane), and a runner body that
// code moves forward every frame while physics owns its height, probing the ground (two
// sphere checks) and a lane (one ray) each frame, as the runner does. Reports the time of a
// frame and the heap allocations a steady frame makes, which must be none.
#include <benchmark/benchmark.h>

#include "alloc_counter.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;

constexpr double FRAME = 1.0 / 60;
constexpr float TRACK = 1000;
constexpr int GROUND = 8;
constexpr int VEHICLE = 9;
constexpr LayerMask GROUND_MASK{1u << GROUND};
constexpr LayerMask VEHICLE_MASK{1u << VEHICLE};

class Drive : public Component {
public:
    void Update() override {
        Transform& t = GetTransform();
        Vec3 p = t.Position();
        p.z -= 6 * GetScene().GetClock().deltaTime;
        if (p.z < 0) p.z += TRACK;
        t.SetPosition(p);
    }
};

// The runner's late pass: probes, then forward along +z; back to the start at the end.
class Run : public Component {
public:
    Rigidbody* body = nullptr;
    int grounded = 0;
    void LateUpdate() override {
        Transform& t = GetTransform();
        Vec3 p = t.Position();
        grounded += Physics::CheckSphere(p, 0.2f, GROUND_MASK);
        grounded += Physics::CheckSphere(p, 0.2f, VEHICLE_MASK);
        grounded += Physics::Raycast(p + Vec3{0, 0, 1.5f}, {-1, 0, 0}, 4, VEHICLE_MASK);
        p.z += 17 * static_cast<float>(FRAME);
        if (p.z > TRACK - 10) p.z = 5;
        t.SetPosition(p);
        if (grounded % 97 == 0) body->AddForce({0, 10, 0}, ForceMode::Impulse);
    }
};

void Populate(Scene& scene, int cars) {
    auto box = [&](const char* name, Vec3 at, Vec3 size, int layer, bool trigger) {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->SetLayer(layer);
        auto* b = o->AddComponent<BoxCollider>();
        b->SetSize(size);
        b->SetIsTrigger(trigger);
        return o;
    };
    for (float z = 0; z < TRACK; z += 50) box("Ground", {0, -0.5f, z + 25}, {12, 1, 50}, GROUND, false);
    for (int i = 0; i < 2000; ++i) {
        SceneObject* coin = scene.CreateObject("Coin");
        coin->GetTransform().SetPosition(
            {3.3f * static_cast<float>(i % 3 - 1), 0.6f, 0.5f * static_cast<float>(i)});
        auto* s = coin->AddComponent<SphereCollider>();
        s->SetRadius(0.4f);
        s->SetIsTrigger(true);
    }
    for (int i = 0; i < 300; ++i)
        box("Obstacle", {3.3f * static_cast<float>(i % 2 ? 1 : -1), 1, 3.3f * static_cast<float>(i)},
            {2, 2, 3}, VEHICLE, false);
    for (int i = 0; i < cars; ++i)
        box("Car", {3.3f, 1, 50.0f * static_cast<float>(i)}, {2, 2, 4}, VEHICLE, false)
            ->AddComponent<Drive>();
    SceneObject* hero = scene.CreateObject("Hero");
    hero->GetTransform().SetPosition({-0.05f, 0.1f, 5});
    hero->SetLayer(11);
    auto* capsule = hero->AddComponent<CapsuleCollider>();
    capsule->SetCenter({0, 0.81f, 0});
    capsule->SetRadius(0.3f);
    capsule->SetHeight(1.7f);
    auto* body = hero->AddComponent<Rigidbody>();
    body->SetFreezeRotation(true);
    hero->AddComponent<Run>()->body = body;
}

void BM_PhysicsRunFrame(benchmark::State& state) {
    Scene scene;
    Populate(scene, static_cast<int>(state.range(0)));
    // Laps of the track first: pairs, manifolds and buffers reach their steady size.
    for (int i = 0; i < 60 * 70; ++i) scene.Frame(FRAME);

    const uint64_t before = bench::Allocations();
    for (auto _ : state) scene.Frame(FRAME);
    const uint64_t made = bench::Allocations() - before;

    bench::ReportAllocations(state, "allocs/frame", made, /*steady=*/true);
}
BENCHMARK(BM_PhysicsRunFrame)->ArgName("cars")->Arg(0)->Arg(20)->Unit(benchmark::kMicrosecond);

}  // namespace
