// The Hero's and the camera target's controllers as shipped: every state the runner plays by
// name is there, and the state machine goes where the runner's rules expect it to.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/animation/animator.h"
#include "engine/assets/resources.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace engine {
namespace {

using ::testing::UnorderedElementsAre;

constexpr double FRAME = 1.0 / 60;
constexpr const char* HERO = "GameResources/PlayState/HeroMVC/HeroAnimator";
constexpr const char* CAMERA_STATES = "GameResources/PlayState/HeroMVC/CameraStates";

// A function that returns a value cannot use ASSERT, so a failed load is recorded here with its
// error and null is returned; callers assert on the pointer before using it.
std::shared_ptr<const AnimatorController> Load(const char* path) {
    RegisterAnimationTypes();
    std::string error;
    auto controller = Resources::Load<AnimatorController>(path, &error);
    EXPECT_NE(controller, nullptr) << error;
    return controller;
}

// Calls a function in the late pass of each frame, which lets a test watch states that come and go
// between two of its own checks. With no function set it does nothing.
struct LateWatch : Component {
    std::function<void()> onLate;
    void LateUpdate() override {
        if (onLate) onLate();
    }
};

class HeroControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto controller = Load(HERO);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use animator
        // and watch without checking them.
        ASSERT_NE(controller, nullptr);
        SceneObject* hero = scene.CreateObject("Hero");
        animator = hero->AddComponent<Animator>();
        animator->SetController(controller);
        watch = hero->AddComponent<LateWatch>();
    }
    void Seconds(double s) {
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) scene.Frame(FRAME);
    }

    Scene scene;
    Animator* animator = nullptr;
    LateWatch* watch = nullptr;
};

TEST_F(HeroControllerTest, HasEveryStateAndParameterTheRunnerNames) {
    const AnimatorController& c = *animator->Controller();
    for (const char* state : {"Idle", "Fear", "Run", "Left", "Right", "StumbleOffLeft", "StumbleOffRight",
                              "StumbleLow", "Jump", "Falling", "Landing", "Rolling", "Fly", "DeathLower"})
        EXPECT_GE(c.layers[0].FindState(state), 0) << state;
    struct {
        const char* name;
        AnimatorParameterType type;
    } parameters[] = {{"Jump", AnimatorParameterType::Bool},
                      {"Fly", AnimatorParameterType::Bool},
                      {"Fear", AnimatorParameterType::Trigger}};
    for (const auto& p : parameters) {
        int i = c.FindParameter(p.name);
        ASSERT_GE(i, 0) << p.name;
        EXPECT_EQ(c.parameters[static_cast<size_t>(i)].type, p.type) << p.name;
    }
    // Asserted, not just expected, because the next line asks for layer 1.
    ASSERT_EQ(animator->LayerCount(), 2) << "layer 1 is the overlay the runner fades out";
    EXPECT_GT(animator->GetLayerWeight(1), 0) << "an overlay at weight 0 from the start would be pointless";
}

TEST_F(HeroControllerTest, ClipsHandBackToWhatTheHeroIsDoing) {
    // The two flags are held for the whole run, not pulsed, and the last column is the state on
    // layer 0 at its end.
    struct Case {
        const char* play;
        bool jump, fly;
        const char* after;  // 1.5 s later
    } cases[] = {
        {"Jump", true, false, "Falling"},            // so that landing is armed
        {"Jump", false, false, "Run"},               // a Falling with nothing holding it up runs on
        {"Left", false, false, "Run"},
        {"Right", true, false, "Falling"},           // a lane change in the air keeps landing armed
        {"Left", false, true, "Falling"},            // anything ended with Fly still set lands again
        {"Run", false, true, "Falling"},             // a trampoline's launch arms the landing
        {"StumbleOffLeft", false, false, "Run"},
        {"StumbleOffRight", false, true, "Falling"},
        {"StumbleLow", true, false, "Falling"},
        {"Landing", false, false, "Run"},
        {"Rolling", false, false, "Run"},
        {"Rolling", false, true, "Falling"},
        {"Falling", false, true, "Falling"},         // wings ended: falls until the landing
        {"Fly", false, true, "Fly"},
        {"DeathLower", false, false, "DeathLower"},  // held until a continue plays Run
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.play) + (c.jump ? " jumping" : "") + (c.fly ? " flying" : ""));
        // Both flags are set in every row, so nothing carries over from the row before, and they
        // are set ahead of Play so that the first frame already sees this row's values.
        animator->SetBool("Jump", c.jump);
        animator->SetBool("Fly", c.fly);
        animator->Play(c.play);
        Seconds(1.5);
        EXPECT_EQ(animator->CurrentStateName(0), c.after);
    }
    // Still about the last row, DeathLower: a time above 1 shows that the clip has ended and is
    // being held, not that 1.5 s was too short to finish it.
    EXPECT_GT(animator->NormalizedTime(0), 1);
}

TEST_F(HeroControllerTest, JumpReachesFallingAtItsEnd) {
    animator->SetBool("Jump", true);
    animator->CrossFade("Jump", 0.1f);
    const AnimatorController& c = *animator->Controller();
    // Read from the asset, so the test stays right when the clip's length is changed.
    const float jumpLength = c.layers[0].states[static_cast<size_t>(c.layers[0].FindState("Jump"))].length;
    int framesInJump = 0;
    bool reachedFalling = false;
    watch->onLate = [&] {
        if (animator->IsInState(0, "Jump")) ++framesInJump;
        // Latched, because what counts is that Falling was reached at some point, not that it is
        // current in the last frame.
        reachedFalling = reachedFalling || animator->IsInState(0, "Falling");
    };
    // The extra 0.05 s is 3 frames, enough to see the change of state after the clip's end.
    Seconds(jumpLength + 0.05);
    EXPECT_TRUE(reachedFalling);
    // A 0.8 s clip, for instance, should be current for about 48 frames. Leaving early, or adding
    // the 0.1 s fade to the clip's time, would fall outside the 1.5 frames allowed.
    EXPECT_NEAR(framesInJump, jumpLength * 60, 1.5);
}

TEST_F(HeroControllerTest, FearTriggerTurnsTheIdleFigureThenItRuns) {
    // Checked before any frame runs: Idle is the state the controller starts in.
    EXPECT_EQ(animator->CurrentStateName(0), "Idle");
    animator->SetTrigger("Fear");
    Seconds(0.1);
    EXPECT_EQ(animator->CurrentStateName(0), "Fear");
    Seconds(1.5);
    EXPECT_EQ(animator->CurrentStateName(0), "Run");
}

// The runner releases a stumble when it reads the clip's normalised time at 1 or more in
// its late pass; the clip must still be current when it gets there.
TEST_F(HeroControllerTest, StumblesAreSeenFinishedBeforeTheyHandBack) {
    for (const char* stumble : {"StumbleOffLeft", "StumbleOffRight", "StumbleLow"}) {
        SCOPED_TRACE(stumble);
        bool seenFinished = false;
        // Replaced on every pass before a frame runs, because the function refers to this pass's
        // seenFinished, which is gone once the pass ends.
        watch->onLate = [&] {
            // Both conditions must hold in the same late pass. If the state machine moved on in
            // the very frame in which the time reached 1, the clip would never be seen finished
            // and this would stay false.
            seenFinished = seenFinished || (animator->IsInState(0, stumble) && animator->NormalizedTime(0) >= 1);
        };
        animator->Play(stumble);
        Seconds(1.2);
        EXPECT_TRUE(seenFinished);
        EXPECT_EQ(animator->CurrentStateName(0), "Run");
    }
}

TEST(CameraStatesController, HasTheThreeCameraStates) {
    auto controller = Load(CAMERA_STATES);
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->layers.size(), 1u);
    std::vector<std::string> names;
    for (const AnimatorState& s : controller->layers[0].states) {
        names.push_back(s.name);
        EXPECT_TRUE(s.loop) << s.name << ": a camera state lasts until the next is played";
    }
    // Compares the whole set regardless of order, so an additional state fails as surely as a
    // missing one.
    EXPECT_THAT(names, UnorderedElementsAre("FearState", "PlayStateStatic", "PlayStateDynamic"));
    EXPECT_TRUE(controller->layers[0].transitions.empty()) << "only the runner changes camera states";
}

}  // namespace
}  // namespace engine
