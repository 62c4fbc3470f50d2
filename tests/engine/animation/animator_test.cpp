/*
 * Runs animators inside real scenes, frame by frame, and checks the state of each layer, the time
 * played in it, and how blends, triggers and events behave. Calls such as Play and CrossFade take
 * effect at once, while time and the controller's own transitions move in Scene::Frame. Most tests
 * share a fixture with one animator on TEST_CONTROLLER, whose state lengths turn frame counts into
 * known fractions: 15 frames are 0.25 s, half of a 0.5 s state. Frame counts often stop just short
 * of a threshold and then just past it, so changing a length or FRAME means working them out
 * again.
 */
#include "engine/animation/animator.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "../assets/temp_assets.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// A fixed step, so that a number of frames stands for a known time.
constexpr double FRAME = 1.0 / 60;
// Leaves room for the rounding of many added steps, yet stays far below one frame: even in the 2 s
// state a frame moves normalised time by about 0.008, so being one frame off still fails.
constexpr float TOLERANCE = 1e-4f;

// Loop 0.5 s loops; Once hands over to Next at its end; Go lets Loop go to Next halfway
// through a loop; Hit sends any state to Hurt, which returns to Loop; Held is held at its end.
constexpr const char* TEST_CONTROLLER = R"({
  "type": "AnimatorController", "name": "TestController",
  "parameters": [{"name": "Go", "type": "bool"}, {"name": "Hit", "type": "trigger"}],
  "layers": [
    {"name": "Base", "defaultState": "Loop",
     "states": [
       {"name": "Loop", "length": 0.5},
       {"name": "Once", "length": 1, "loop": false},
       {"name": "Next", "length": 2},
       {"name": "Hurt", "length": 0.25, "loop": false},
       {"name": "Held", "length": 0.5, "loop": false,
        "events": [{"time": 0.5, "name": "Mid"}, {"time": 1, "name": "End"}]},
       {"name": "Stepping", "length": 0.5, "events": [{"time": 0.5, "name": "Step"}]}],
     "transitions": [
       {"from": "Once", "to": "Next", "exitTime": 1, "duration": 0.25},
       {"from": "Loop", "to": "Next", "exitTime": 0.5, "conditions": [{"bool": "Go", "equals": true}]},
       {"from": "Any", "to": "Hurt", "duration": 0.1, "conditions": [{"trigger": "Hit"}]},
       {"from": "Hurt", "to": "Loop", "exitTime": 1}]},
    {"name": "Overlay", "weight": 0.5, "states": [{"name": "Wave", "length": 1}]}]
})";

// The result is const and shared, so a test can hand it straight to an animator. A failed read is
// recorded without stopping, as a fatal check is not possible in a function that returns a value.
std::shared_ptr<const AnimatorController> ReadController(const char* text) {
    auto controller = std::make_shared<AnimatorController>();
    std::string error;
    EXPECT_TRUE(AnimatorController::Read(Json::parse(text), *controller, &error)) << error;
    return controller;
}

// The test framework builds a new fixture for every test, so states, triggers and weights set in
// one do not reach the next.
class AnimatorTest : public ::testing::Test {
protected:
    AnimatorTest() {
        animator = scene.CreateObject("Hero")->AddComponent<Animator>();
        // Puts each layer into its default state without waiting for a frame; several tests rely
        // on being in Loop from here on.
        animator->SetController(ReadController(TEST_CONTROLLER));
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(FRAME);
    }

    Scene scene;
    // Obtained from the scene and not deleted here.
    Animator* animator;
};

// ---- States and time --------------------------------------------------------------------

TEST_F(AnimatorTest, PlayIsImmediateAndNormalisedTimeCountsPlayThroughs) {
    EXPECT_EQ(animator->CurrentStateName(0), "Loop");
    Frames(45);  // 0.75 s of a 0.5 s loop
    EXPECT_NEAR(animator->NormalizedTime(0), 1.5f, TOLERANCE) << "a looping state keeps counting";

    // The arguments are the state, the layer and the normalised time to start at, here halfway
    // through Held.
    animator->Play("Held", 0, 0.5f);
    EXPECT_TRUE(animator->IsInState(0, "Held"));
    EXPECT_FLOAT_EQ(animator->NormalizedTime(0), 0.5f);
    EXPECT_FALSE(animator->IsInTransition(0));
    Frames(60);
    EXPECT_TRUE(animator->IsInState(0, "Held")) << "a non-looping state is held on its end";
    // From 0.5, 60 frames add 1 s, which is two lengths of Held: 2.5. Time goes on counting
    // although the state is held.
    EXPECT_NEAR(animator->NormalizedTime(0), 2.5f, TOLERANCE);

    animator->Play("Held");
    EXPECT_FLOAT_EQ(animator->NormalizedTime(0), 0) << "playing the current state again restarts it";
}

TEST_F(AnimatorTest, ExitTimeHandsOverWithABlendMeasuredInSeconds) {
    animator->Play("Once");
    // Once lasts 60 frames. Stopping at 58 and then at 61 keeps clear of frame 60 itself, where
    // the rounding of the summed steps could decide the outcome.
    Frames(58);
    EXPECT_TRUE(animator->IsInState(0, "Once"));
    Frames(3);
    ASSERT_TRUE(animator->IsInState(0, "Next"));
    EXPECT_TRUE(animator->IsInTransition(0));
    AnimatorLayerPose pose = animator->Pose(0);
    EXPECT_EQ(pose.state, "Next");
    EXPECT_EQ(pose.previousState, "Once");
    EXPECT_GT(pose.previousNormalizedTime, 1) << "the outgoing state plays on while it fades";

    float lastWeight = pose.previousWeight;
    // The blend lasts 15 frames. These 10 lie inside it, so the weight must fall at every one;
    // with the 5 that follow, the blend has had its full time and must be over.
    for (int i = 0; i < 10; ++i) {
        Frames(1);
        float w = animator->Pose(0).previousWeight;
        EXPECT_LT(w, lastWeight);
        lastWeight = w;
    }
    // 0.25 s whatever the 2 s length of Next: a duration, not a share of the state.
    Frames(5);
    EXPECT_FALSE(animator->IsInTransition(0));
    EXPECT_TRUE(animator->Pose(0).previousState.empty());
    // Exactly 0, not nearly: with no blend running, the pose names no previous state and gives it
    // no weight.
    EXPECT_EQ(animator->Pose(0).previousWeight, 0);
}

TEST_F(AnimatorTest, CrossFadeEntersAtOnceAndFadesTheOldStateOut) {
    // Moves Loop off its start, so that the 0 read after the cross-fade can only be the time of
    // Next.
    Frames(6);
    animator->CrossFade("Next", 0.5f);
    EXPECT_TRUE(animator->IsInState(0, "Next"));
    EXPECT_FLOAT_EQ(animator->NormalizedTime(0), 0);
    EXPECT_TRUE(animator->IsInTransition(0));
    // No frame has run since the call, so the old state still has its full weight even though Next
    // is already the current state.
    EXPECT_FLOAT_EQ(animator->Pose(0).previousWeight, 1);
    Frames(15);
    // 15 of the 30 frames of the fade. At an even rate one frame moves the weight by about 0.033,
    // so the 0.02 allowed does not hide a frame too many or too few.
    EXPECT_NEAR(animator->Pose(0).previousWeight, 0.5f, 0.02f);
    Frames(16);
    EXPECT_FALSE(animator->IsInTransition(0));

    animator->CrossFade("Loop", 0);
    EXPECT_TRUE(animator->IsInState(0, "Loop"));
    EXPECT_FALSE(animator->IsInTransition(0)) << "a cross-fade of 0 s is a cut";
}

// The exit of Loop lies at 0.5 of each loop, thus at 0.5, 1.5 and so on. A condition that comes
// true after the exit went by must not fire it late; it has to wait for the next pass.
TEST_F(AnimatorTest, ALoopingStateOffersItsExitOncePerLoop) {
    Frames(18);  // 0.6: the exit at 0.5 went by while Go was false
    animator->SetBool("Go", true);
    EXPECT_TRUE(animator->GetBool("Go"));
    Frames(26);  // 1.4666
    EXPECT_TRUE(animator->IsInState(0, "Loop")) << "waits for the exit of the next loop";
    // 46 frames in all make 1.533, just past the exit at 1.5.
    Frames(2);
    EXPECT_TRUE(animator->IsInState(0, "Next"));
    EXPECT_FALSE(animator->IsInTransition(0)) << "no duration: a cut";
}

TEST_F(AnimatorTest, ATriggerIsConsumedByTheTransitionItFires) {
    animator->SetTrigger("Hit");
    EXPECT_TRUE(animator->IsInState(0, "Loop")) << "transitions fire in the animation step";
    Frames(1);
    EXPECT_TRUE(animator->IsInState(0, "Hurt"));
    // Hurt plays for 15 frames and then returns to Loop. The transition to Hurt starts from any
    // state, so a trigger still set would send Loop straight back; the second run of 20 frames
    // gives that time to show.
    Frames(20);
    EXPECT_TRUE(animator->IsInState(0, "Loop")) << "consumed: Hurt returned and was not entered again";
    Frames(20);
    EXPECT_TRUE(animator->IsInState(0, "Loop"));

    animator->SetTrigger("Hit");
    // Taken back before a frame has run, so no transition gets to see it.
    animator->ResetTrigger("Hit");
    Frames(2);
    EXPECT_TRUE(animator->IsInState(0, "Loop"));
}

// Hit may fire from any state, so only the running blend holds it back here. The blend lasts 30
// frames: after 27 it still blocks, and after 32 the trigger, which was kept, has been taken.
TEST_F(AnimatorTest, TransitionsWaitForARunningBlendToEnd) {
    animator->CrossFade("Next", 0.5f);
    animator->SetTrigger("Hit");
    Frames(27);
    EXPECT_TRUE(animator->IsInState(0, "Next"));
    Frames(5);
    EXPECT_TRUE(animator->IsInState(0, "Hurt")) << "the trigger stayed set until a transition took it";
}

// Frozen time stops transitions as well as playing, but it does not drop a trigger: Hit is set
// during the freeze and fires on the first frame that moves again. The second half shows that the
// clock's scale and the animator's speed multiply.
TEST_F(AnimatorTest, TimeScaleZeroFreezesAndSpeedsScaleTime) {
    Frames(6);
    const float before = animator->NormalizedTime(0);
    scene.GetClock().timeScale = 0;
    animator->SetTrigger("Hit");
    Frames(30);
    EXPECT_FLOAT_EQ(animator->NormalizedTime(0), before);
    EXPECT_TRUE(animator->IsInState(0, "Loop")) << "no transition fires while time stands";
    scene.GetClock().timeScale = 1;
    Frames(1);
    EXPECT_TRUE(animator->IsInState(0, "Hurt"));

    // Starts Next from 0, leaving the blend into Hurt behind, so that only the frames below count.
    animator->Play("Next");
    scene.GetClock().timeScale = 0.5f;
    animator->SetSpeed(4);
    Frames(30);  // 0.25 s of game time, 1 s at the animator's speed, half of Next
    EXPECT_NEAR(animator->NormalizedTime(0), 0.5f, TOLERANCE);
}

// 10 frames are 1/6 s, and at a speed of 3 that plays 0.5 s of a 1 s state. The animator's own
// speed is left alone, so the factor comes from the state.
TEST_F(AnimatorTest, StateSpeedScalesItsOwnTime) {
    animator->SetController(ReadController(R"({"name": "Fast", "layers": [{"name": "Base",
        "states": [{"name": "Sprint", "length": 1, "speed": 3}]}]})"));
    Frames(10);
    EXPECT_NEAR(animator->NormalizedTime(0), 0.5f, TOLERANCE);
}

// ---- Layers -----------------------------------------------------------------------------

TEST_F(AnimatorTest, LayersKeepTheirOwnStatesAndWeights) {
    ASSERT_EQ(animator->LayerCount(), 2);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(0), 1);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f) << "the authored weight";
    EXPECT_EQ(animator->CurrentStateName(1), "Wave");
    animator->SetLayerWeight(1, 0);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0);
    EXPECT_FLOAT_EQ(animator->Pose(1).layerWeight, 0);
    // Weights are kept within 0 to 1, so 3 reads back as 1.
    animator->SetLayerWeight(1, 3);
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 1);

    // Once and Wave both last 1 s and both stand at 0 here, so the same 30 frames must bring each
    // layer to 0.5.
    animator->Play("Once");
    Frames(30);
    EXPECT_NEAR(animator->NormalizedTime(1), 0.5f, TOLERANCE);
    EXPECT_NEAR(animator->NormalizedTime(0), 0.5f, TOLERANCE);
    animator->Play("Wave", 1, 0.25f);
    EXPECT_NEAR(animator->NormalizedTime(1), 0.25f, TOLERANCE);
    EXPECT_TRUE(animator->IsInState(0, "Once")) << "one layer's Play leaves the others alone";
}

// The state, the bool and the layer weight are each moved off their defaults first. The second
// controller has the same content, so the values can only come back because setting a controller
// resets them.
TEST_F(AnimatorTest, SetControllerStartsOverFromTheDefaults) {
    animator->Play("Next");
    animator->SetBool("Go", true);
    animator->SetLayerWeight(1, 0);
    animator->SetController(ReadController(TEST_CONTROLLER));
    EXPECT_EQ(animator->CurrentStateName(0), "Loop");
    EXPECT_FALSE(animator->GetBool("Go"));
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f);
}

// ---- Authoring faults -------------------------------------------------------------------

TEST_F(AnimatorTest, UnknownNamesLogOneErrorEachAndChangeNothing) {
    struct Case {
        const char* call;
        std::function<void(Animator&)> run;
        // A part of the logged line, matched as a substring.
        const char* named;
    } cases[] = {
        {"Play", [](Animator& a) { a.Play("Jmup"); }, "no state 'Jmup'"},
        {"CrossFade", [](Animator& a) { a.CrossFade("Lnding", 0.1f); }, "no state 'Lnding'"},
        {"Play on another layer's state", [](Animator& a) { a.Play("Loop", 1); }, "no state 'Loop' in layer 1"},
        {"SetBool", [](Animator& a) { a.SetBool("Fyl", true); }, "no parameter 'Fyl'"},
        {"GetBool", [](Animator& a) { EXPECT_FALSE(a.GetBool("Fyl2")); }, "no parameter 'Fyl2'"},
        {"SetTrigger on a bool", [](Animator& a) { a.SetTrigger("Go"); }, "'Go' is not a trigger"},
        {"SetBool on a trigger", [](Animator& a) { a.SetBool("Hit", true); }, "'Hit' is not a bool"},
        {"Layer", [](Animator& a) { a.SetLayerWeight(4, 0); }, "no layer 4"},
    };
    Log::SetQuiet(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        // Capture restarts for each case, so the count below covers that case alone.
        Log::StartCapture();
        for (int i = 0; i < 3; ++i) {
            c.run(*animator);
            // A frame between the calls shows that the fault adds no further lines and starts no
            // transition in the animation step.
            Frames(1);
        }
        std::vector<std::string> lines = Log::StopCapture();
        ASSERT_EQ(lines.size(), 1u) << "once, not per call";
        EXPECT_THAT(lines[0], HasSubstr("TestController"));
        EXPECT_THAT(lines[0], HasSubstr(c.named));
        EXPECT_TRUE(animator->IsInState(0, "Loop"));
        EXPECT_FALSE(animator->IsInTransition(0));
    }
    Log::SetQuiet(false);
    // The call for layer 4 must not have landed on a layer that exists.
    EXPECT_FLOAT_EQ(animator->GetLayerWeight(1), 0.5f);
}

// Two different calls and a frame share a single line. It names the object, since there is no
// controller to name. Reading the state is no error and gives an empty name and a time of 0.
TEST(AnimatorWithoutController, ReadsAsEmptyAndSaysSoOnce) {
    Scene scene;
    auto* animator = scene.CreateObject("Bare")->AddComponent<Animator>();
    Log::SetQuiet(true);
    Log::StartCapture();
    animator->Play("Run");
    animator->SetBool("Jump", true);
    scene.Frame(FRAME);
    EXPECT_EQ(animator->CurrentStateName(0), "");
    EXPECT_EQ(animator->NormalizedTime(0), 0);
    std::vector<std::string> lines = Log::StopCapture();
    Log::SetQuiet(false);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], HasSubstr("Bare"));
    EXPECT_THAT(lines[0], HasSubstr("no controller"));
}

// ---- Place in the frame, activity, events -------------------------------------------------

// Plays a state in its update and reads the animator in its late update.
struct FrameProbe : Component {
    Animator* animator = nullptr;
    const char* playInUpdate = nullptr;
    std::vector<float> lateTimes;
    void Update() override {
        if (playInUpdate) animator->Play(playInUpdate);
        // Cleared so that the state is played in the first update only; playing it in every frame
        // would restart it and hide the second step.
        playInUpdate = nullptr;
    }
    void LateUpdate() override { lateTimes.push_back(animator->NormalizedTime(0)); }
};

// Held lasts 0.5 s, so one step of 1/60 s makes 0.033. If the animator moved before Update, or
// only after LateUpdate, the first reading would be 0 instead.
TEST_F(AnimatorTest, AdvancesAfterUpdatesAndBeforeLateUpdates) {
    auto* probe = scene.CreateObject("Probe")->AddComponent<FrameProbe>();
    probe->animator = animator;
    probe->playInUpdate = "Held";
    Frames(2);
    ASSERT_EQ(probe->lateTimes.size(), 2u);
    EXPECT_NEAR(probe->lateTimes[0], (1.0f / 60) / 0.5f, TOLERANCE) << "played in Update, advanced once by LateUpdate";
    EXPECT_NEAR(probe->lateTimes[1], (2.0f / 60) / 0.5f, TOLERANCE);
}

// Hit is pending before the object is switched off and would fire on the first frame if the
// animator ran. Thirty frames later neither the state nor its time may have changed, which is why
// the time is compared with 0 exactly.
TEST_F(AnimatorTest, AnInactiveAnimatorKeepsItsStateAndStandsStill) {
    animator->Play("Next");
    animator->SetTrigger("Hit");
    animator->GetSceneObject().SetActive(false);
    Frames(30);
    EXPECT_TRUE(animator->IsInState(0, "Next"));
    EXPECT_EQ(animator->NormalizedTime(0), 0);
    animator->Play("Once");
    EXPECT_TRUE(animator->IsInState(0, "Once")) << "calls still work while inactive";
    animator->GetSceneObject().SetActive(true);
    Frames(1);
    EXPECT_TRUE(animator->IsInState(0, "Hurt")) << "the trigger set while inactive fires once it runs";
}

// The object is switched off before the animator is added, so the controller and the state are set
// on a component that has not yet been active. Once is not the default state, so an activation
// that started the layers over would show up as Loop.
TEST(AnimatorBeforeActivation, WorksOnAnObjectNeverActiveYet) {
    Scene scene;
    SceneObject* object = scene.CreateObject("Later");
    object->SetActive(false);
    auto* animator = object->AddComponent<Animator>();
    animator->SetController(ReadController(TEST_CONTROLLER));
    animator->Play("Once");
    object->SetActive(true);
    for (int i = 0; i < 30; ++i) scene.Frame(FRAME);
    EXPECT_TRUE(animator->IsInState(0, "Once"));
    EXPECT_NEAR(animator->NormalizedTime(0), 0.5f, TOLERANCE);
}

// Records the events of an animator and can act on them from inside the call, which puts the
// handler in the middle of the animation step.
struct EventLog {
    std::vector<std::string> names;
    std::function<void(const std::string&)> then;
    void OnEvent(const std::string& name) {
        // Recorded before the reaction runs, so the log also holds the event whose handler changes
        // the state.
        names.push_back(name);
        // Calling an empty std::function throws, and most logs here may have no reaction set.
        if (then) then(name);
    }
};

// Event times are fractions of the state: in Held, Mid comes at 0.25 s, which is frame 15, and End
// at 0.5 s, frame 30. The counts of 14 and 16 frames stand on either side of Mid. The 60 after
// that run well past the end, where a held state could wrongly repeat its events.
TEST_F(AnimatorTest, StateEventsAreRaisedAsTheirTimePasses) {
    EventLog log;
    animator->AnimationEvent.Add<&EventLog::OnEvent>(&log);
    animator->Play("Held");
    Frames(14);
    EXPECT_THAT(log.names, IsEmpty());
    Frames(2);
    EXPECT_THAT(log.names, ElementsAre("Mid"));
    Frames(60);
    EXPECT_THAT(log.names, ElementsAre("Mid", "End")) << "a held state announces each event once";

    log.names.clear();
    animator->Play("Stepping");
    // Step falls on about frames 15 and 45, far from the last one, so rounding cannot add or lose
    // an event.
    Frames(60);  // two loops
    EXPECT_THAT(log.names, ElementsAre("Step", "Step")) << "a looping state announces it every loop";
}

// The handler runs while the animation system is working through its animators. It switches off
// another one and replaces the very state whose event is being raised, so the system must cope
// with both its list and the current state changing under it.
TEST_F(AnimatorTest, EventHandlersMayChangeStatesAndDisableAnimators) {
    auto* other = scene.CreateObject("Other")->AddComponent<Animator>();
    other->SetController(ReadController(TEST_CONTROLLER));
    EventLog log;
    log.then = [&](const std::string&) {
        other->SetEnabled(false);
        animator->Play("Next");
    };
    animator->AnimationEvent.Add<&EventLog::OnEvent>(&log);
    animator->Play("Held");
    // Long enough to pass End at frame 30, had Held gone on playing.
    Frames(40);
    EXPECT_THAT(log.names, ElementsAre("Mid")) << "End never came: the handler left Held";
    EXPECT_TRUE(animator->IsInState(0, "Next"));
    const float frozen = other->NormalizedTime(0);
    Frames(5);
    EXPECT_EQ(other->NormalizedTime(0), frozen);
    // Two animators were added, but a disabled one is no longer counted by the system.
    EXPECT_EQ(scene.System<AnimationSystem>().Count(), 1u);
}

// ---- From a template ------------------------------------------------------------------------

TEST(AnimatorFromTemplate, LoadsItsControllerAndSpeedAndSummarisesItsState) {
    // Has to come before the template is instantiated, as the template names its component by the
    // type "Animator".
    RegisterAnimationTypes();
    test::TempAssets assets;
    // The path is the one the template gives in "_controller", and the asset must exist by the
    // time Instantiate follows that reference.
    assets.Write("Anim/TestController", TEST_CONTROLLER);
    assets.Write("Anim/Figure", R"({"type": "Template", "name": "Figure",
        "components": [{"type": "Animator", "_controller": "Anim/TestController", "_speed": 2}]})");
    Scene scene;
    std::string error;
    SceneObject* figure = Resources::Instantiate(scene, "Anim/Figure", nullptr, &error);
    ASSERT_NE(figure, nullptr) << error;
    auto* animator = figure->GetComponent<Animator>();
    ASSERT_NE(animator, nullptr);
    ASSERT_NE(animator->Controller(), nullptr);
    EXPECT_EQ(animator->Controller()->name, "TestController");
    for (int i = 0; i < 6; ++i) scene.Frame(FRAME);
    // 6 frames are 0.1 s, doubled by "_speed" to 0.2 s, which is 0.4 of the 0.5 s Loop. Without
    // the authored speed it would be 0.2.
    EXPECT_NEAR(animator->NormalizedTime(0), 0.4f, TOLERANCE);

    nlohmann::ordered_json summary;
    animator->Summarize(summary);
    EXPECT_EQ(summary["animatorState"], "Loop");
    EXPECT_NEAR(summary["normalizedTime"].get<float>(), 0.4f, TOLERANCE);
}

}  // namespace
}  // namespace engine
