// A run's animation and camera work, many times over: 200 Heroes on the shipped controller
// changing lanes, jumping and landing, and a camera rig of three virtual cameras (one with a
// height-pinning extension) switched by a state-driven camera. Reports the time of a frame
// and the heap allocations a steady frame makes, which must be none.
#include <benchmark/benchmark.h>

#include <vector>

#include "alloc_counter.h"
#include "engine/animation/animator.h"
#include "engine/assets/resources.h"
#include "engine/camera/camera.h"
#include "engine/camera/camera_rig.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace {

using namespace engine;

constexpr double FRAME = 1.0 / 60;
constexpr int HEROES = 200;

struct PinHeight : CameraExtension {
    // Acts at the Body stage alone and changes only y, so x and z stay as the stage left them.
    void PostPipelineStageCallback(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
        if (stage == CameraStage::Body) state.rawPosition.y = 7;
    }
};

// Plays what a runner's rules would, on a fixed rhythm per Hero.
class Runner : public Component {
public:
    Animator* animator = nullptr;
    int phase = 0;
    void LateUpdate() override {
        // Counting up before the test means a Hero starting at phase 29 begins its jump on its
        // first frame, while one starting at 0 first plays "Left" on its 90th.
        ++phase;
        switch (phase % 90) {
            case 0: animator->Play("Left"); break;
            case 30:
                animator->CrossFade("Jump", 0.1f);
                animator->SetBool("Jump", true);
                break;
            case 70:
                // A Hero that is not in "Falling" 40 frames after its jump began skips the landing
                // fade, but its "Jump" flag is cleared all the same.
                if (animator->IsInState(0, "Falling")) animator->CrossFade("Landing", 0.1f);
                animator->SetBool("Jump", false);
                break;
            default: break;
        }
        if (animator->NormalizedTime(0) >= 1) animator->SetLayerWeight(1, 0);
        // Scaled by the frame's delta, so speed does not depend on frame rate: 17 units a second
        // is about 0.28 units at a delta of 1/60.
        GetTransform().Translate({0, 0, 17 * GetScene().GetClock().deltaTime});
    }
};

// Drives the cameras only through the animator that the state-driven camera watches; it never
// touches a virtual camera itself.
class CameraSwitcher : public Component {
public:
    Animator* target = nullptr;
    int frame = 0;
    void LateUpdate() override {
        static const char* const STATES[] = {"PlayStateStatic", "PlayStateDynamic", "FearState"};
        // Frame 45 gives index 1 (PlayStateDynamic), 90 gives 2 (FearState) and 135 wraps to 0
        // (PlayStateStatic).
        if (++frame % 45 == 0) target->Play(STATES[(frame / 45) % 3]);
    }
};

void BM_AnimationAndCameraFrame(benchmark::State& state) {
    RegisterAnimationTypes();
    RegisterCameraTypes();
    Scene scene;
    auto hero = Resources::Load<AnimatorController>("GameResources/PlayState/HeroMVC/HeroAnimator");
    auto cameraStates = Resources::Load<AnimatorController>("GameResources/PlayState/HeroMVC/CameraStates");
    if (!hero || !cameraStates) {
        state.SkipWithError("shipped controllers did not load");
        return;
    }
    Transform* lead = nullptr;
    for (int i = 0; i < HEROES; ++i) {
        SceneObject* o = scene.CreateObject("Hero");
        auto* animator = o->AddComponent<Animator>();
        animator->SetController(hero);
        auto* runner = o->AddComponent<Runner>();
        runner->animator = animator;
        // Starting phases 0 to 199 spread the Heroes over the 90-frame rhythm, two or three on
        // each step, so the moves' cost falls evenly on the frames instead of in bursts.
        runner->phase = i;
        if (!lead) lead = &o->GetTransform();
    }
    auto* target = scene.CreateObject("CameraTarget")->AddComponent<Animator>();
    target->SetController(cameraStates);
    scene.CreateObject("Switcher")->AddComponent<CameraSwitcher>()->target = target;
    auto* driven = scene.CreateObject("StateCameras")->AddComponent<StateDrivenCamera>();
    driven->SetAnimatedTarget(target);
    const char* names[] = {"PlayStateStatic", "PlayStateDynamic", "FearState"};
    for (int i = 0; i < 3; ++i) {
        SceneObject* o = scene.CreateObject(names[i]);
        auto* vcam = o->AddComponent<VirtualCamera>();
        vcam->SetFollow(lead);
        vcam->SetLookAt(lead);
        vcam->SetDamping({0.3f, 0.5f, 0});
        if (i == 0) o->AddComponent<PinHeight>();
        // The names must match the states CameraSwitcher plays, since they tie each state to its
        // camera.
        driven->AddInstruction(names[i], vcam, 0.4f);
    }
    scene.CreateObject("MainCamera")->AddComponent<Camera>();
    // Warm-up outside the count: 120 frames take every Hero through a whole 90-frame rhythm and
    // the cameras through the switches at 45 and 90.
    for (int i = 0; i < 120; ++i) scene.Frame(FRAME);

    const uint64_t before = bench::Allocations();
    for (auto _ : state) scene.Frame(FRAME);
    // Taken before the counters are filled in, as adding to that map allocates too.
    const uint64_t made = bench::Allocations() - before;

    state.counters["animators"] = HEROES + 1;
    bench::ReportAllocations(state, "allocs/frame", made, /*steady=*/true);
}
BENCHMARK(BM_AnimationAndCameraFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
