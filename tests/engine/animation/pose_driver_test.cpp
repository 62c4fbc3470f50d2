/*
 * Checks the path from pose data to a moved transform: reading a pose set from JSON, sampling one
 * track at a normalised time, and driving a scene object from the state an Animator is in. The
 * fixture builds a figure with a single child, Leg, and a controller whose states match the test
 * poses by name, so a test only sets poses, runs frames and compares the leg with hand-worked
 * values. Offsets are relative to the leg's rest transform, and during a cross-fade they are
 * shared out by weight. The last test applies the name matching to the Hero's real assets.
 */
#include "engine/animation/pose_driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/animation/animator.h"
#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

using ::testing::HasSubstr;

constexpr double FRAME = 1.0 / 60;
constexpr float TOLERANCE = 1e-3f;

// Swing is a 1 s loop; Hold a 1 s one-shot; Swap blends Swing into Hold over 0.5 s.
constexpr const char* CONTROLLER = R"({
  "type": "AnimatorController", "name": "Figure",
  "parameters": [{"name": "Swap", "type": "trigger"}],
  "layers": [{"name": "Base", "defaultState": "Swing",
              "states": [{"name": "Swing", "length": 1}, {"name": "Hold", "length": 1, "loop": false},
                         {"name": "Still", "length": 1}],
              "transitions": [{"from": "Swing", "to": "Hold", "duration": 0.5,
                               "conditions": [{"trigger": "Swap"}]}]}]
})";

// Swing has no key at time 1: being a loop, it returns from the 0.5 key to the one at 0. Hold
// changes nothing but the scale, so in a blend any rotation or raised position comes from Swing
// alone. Still is left out on purpose of the state list here, though the controller has it.
constexpr const char* POSES = R"({
  "type": "PoseSet", "name": "TestPoses",
  "states": [
    {"name": "Swing", "parts": {"Leg": [{"time": 0, "rotation": [0, 0, 0]},
                                        {"time": 0.5, "rotation": [40, 0, 0], "position": [0, 0.2, 0]}]}},
    {"name": "Hold", "loop": false,
     "parts": {"Leg": [{"time": 0, "rotation": [0, 0, 0], "scale": [1, 0.5, 1]}]}}]
})";

// Returns null when the reader refuses the data; error may be left out by callers that expect
// success.
std::shared_ptr<const PoseSet> ReadPoses(const std::string& text, std::string* error = nullptr) {
    auto poses = std::make_shared<PoseSet>();
    if (!PoseSet::Read(Json::parse(text), *poses, error)) return nullptr;
    return poses;
}

// Expects the read to fail and hands back its message, so a text that is accepted by mistake fails
// the calling test too.
std::string ReadError(const std::string& text) {
    std::string error;
    EXPECT_EQ(ReadPoses(text, &error), nullptr);
    return error;
}

// Maps angles above 180 to negative ones, so 359.9 becomes -0.1. Without this a tiny dip below
// zero would look like almost a full turn and miss the tolerances.
float AngleX(Quat q) {
    float a = q.EulerAngles().x;
    return a > 180 ? a - 360 : a;
}

class PoseDriverTest : public ::testing::Test {
protected:
    PoseDriverTest() {
        auto controller = std::make_shared<AnimatorController>();
        std::string error;
        EXPECT_TRUE(AnimatorController::Read(Json::parse(CONTROLLER), *controller, &error)) << error;
        // The part is found by name: Leg must be spelled as in the pose data and belong to the
        // figure that carries the driver.
        SceneObject* figure = scene.CreateObject("Figure");
        animator = figure->AddComponent<Animator>();
        animator->SetController(controller);
        leg = &scene.CreateObject("Leg", &figure->GetTransform())->GetTransform();
        // This rest position is set before the driver is added and before any poses arrive. The
        // later expectations build on it, such as 1 + 0.2 = 1.2 for y.
        leg->SetLocalPosition({0.1f, 1, 0});
        driver = figure->AddComponent<PoseDriver>();
        driver->SetAnimator(animator);
        Log::SetQuiet(true);  // the faults some tests provoke are read from the capture
    }
    // The quiet flag belongs to Log, not to the fixture, so it would stay on for the tests that
    // follow unless it were reset here.
    ~PoseDriverTest() override { Log::SetQuiet(false); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(FRAME);
    }

    Scene scene;
    Animator* animator;
    Transform* leg;
    PoseDriver* driver;
};

TEST(PoseSetRead, ReadsKeysAndDefaultsLeftOutChannels) {
    auto poses = ReadPoses(POSES);
    ASSERT_NE(poses, nullptr);
    ASSERT_EQ(poses->states.size(), 2u);
    const PoseState* swing = poses->FindState("Swing");
    ASSERT_NE(swing, nullptr);
    // The text gives Swing no loop member, so this is the default; Hold has to switch it off
    // explicitly.
    EXPECT_TRUE(swing->loop);
    ASSERT_EQ(swing->tracks.size(), 1u);
    EXPECT_EQ(swing->tracks[0].part, "Leg");
    EXPECT_FLOAT_EQ(swing->tracks[0].keys[1].rotation.x, 40);
    EXPECT_FLOAT_EQ(swing->tracks[0].keys[0].scale.y, 1) << "a channel left out is at rest";
    EXPECT_FALSE(poses->FindState("Hold")->loop);
}

TEST(PoseSetRead, RefusesBadDataNamingTheMember) {
    // Each text below breaks one rule, and the expected message holds the path down to the
    // offending member, so an author can find it in a large file.
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [{"name": "A", "parts": {}, "lop": true}]})"),
                HasSubstr("states[0]: unknown member \"lop\""));
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [
                               {"name": "A", "parts": {"Leg": [{"time": 0, "rotation": [1, 2]}]}}]})"),
                HasSubstr("states[0].parts.Leg[0].rotation: expected 3 numbers"));
    // Equal times are refused as well as falling ones, since two keys at 0.5 would leave an
    // interval of zero length to interpolate over.
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [
                               {"name": "A", "parts": {"Leg": [{"time": 0.5}, {"time": 0.5}]}}]})"),
                HasSubstr("states[0].parts.Leg[1].time: key times must rise"));
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [{"name": "A", "parts": {"Leg": [{"time": 1.5}]}}]})"),
                HasSubstr("states[0].parts.Leg[0].time: must be within [0, 1]"));
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [{"name": "A", "parts": {"Leg": []}}]})"),
                HasSubstr("states[0].parts.Leg: expected a non-empty list of keys"));
    EXPECT_THAT(ReadError(R"({"name": "P", "states": [{"name": "A", "parts": {}}, {"name": "A", "parts": {}}]})"),
                HasSubstr("states[1].name: a second state named \"A\""));
}

TEST(PoseTrackSample, PassesThroughKeysWithoutOvershootAndWrapsLoops) {
    PoseTrack track;
    track.part = "Leg";
    // The first key keeps its defaults, which puts it at time 0 and at rest; only the second is
    // filled in.
    track.keys.resize(2);
    track.keys[1].time = 0.5f;
    track.keys[1].rotation = {40, 0, 0};
    EXPECT_NEAR(AngleX(SamplePoseTrack(track, true, 0.5f).rotation), 40, TOLERANCE);
    EXPECT_NEAR(AngleX(SamplePoseTrack(track, true, 2.0f).rotation), 0, TOLERANCE) << "a loop wraps";
    // 0.75 lies midway between the key at 0.5 (40 degrees) and the wrapped first key at 1 (0
    // degrees), hence 20.
    EXPECT_NEAR(AngleX(SamplePoseTrack(track, true, 0.75f).rotation), 20, TOLERANCE) << "halfway back";
    // Sampling in steps of 0.05 catches a curve that meets both keys but swings outside 0 to 40
    // between them.
    for (float t = 0; t < 1; t += 0.05f) {
        float a = AngleX(SamplePoseTrack(track, true, t).rotation);
        EXPECT_GE(a, -TOLERANCE) << t;
        EXPECT_LE(a, 40 + TOLERANCE) << t;
    }
    EXPECT_NEAR(AngleX(SamplePoseTrack(track, false, 3.0f).rotation), 40, TOLERANCE) << "a one-shot holds";
}

TEST_F(PoseDriverTest, PartReachesTheKeyPoseAtItsNormalisedTime) {
    driver->SetPoses(ReadPoses(POSES));
    Frames(30);  // 0.5 s into the 1 s loop
    ASSERT_NEAR(animator->NormalizedTime(), 0.5f, TOLERANCE);
    EXPECT_NEAR(AngleX(leg->LocalRotation()), 40, 0.1f);
    EXPECT_NEAR(leg->LocalPosition().y, 1.2f, TOLERANCE) << "offset added to the rest position";
    EXPECT_NEAR(leg->LocalPosition().x, 0.1f, TOLERANCE);
    // Another 30 frames bring the loop to a normalised time of 1, which wraps to the key at 0.
    Frames(30);
    EXPECT_NEAR(AngleX(leg->LocalRotation()), 0, 0.1f) << "back at rest a loop later";
    EXPECT_NEAR(leg->LocalPosition().y, 1, TOLERANCE);
}

TEST_F(PoseDriverTest, BlendsBetweenStatesOverTheCrossFade) {
    driver->SetPoses(ReadPoses(POSES));
    Frames(30);  // Swing at its key: 40 degrees, raised 0.2, full scale
    animator->SetTrigger("Swap");
    Frames(1);  // the transition fires and the blend begins
    ASSERT_TRUE(animator->IsInTransition());
    // With the frame above, some 15 of the blend's 30 frames have passed. The weight is then read
    // back instead of assumed, and the bounds below only make sure that both states contribute.
    Frames(14);  // about halfway through the 0.5 s blend
    AnimatorLayerPose pose = animator->Pose();
    ASSERT_EQ(pose.previousState, "Swing");
    float w = pose.previousWeight;
    ASSERT_GT(w, 0.3f);
    ASSERT_LT(w, 0.7f);
    PoseState swingState = *driver->Poses()->FindState("Swing");
    // Sampled at the outgoing state's own time, not at Hold's, because that is the pose the driver
    // has to mix in.
    PartOffset swing = SamplePoseTrack(swingState.tracks[0], true, pose.previousNormalizedTime);
    // Swing has scale 1 and Hold 0.5, so the mix is 1 * w + 0.5 * (1 - w); at w = 0.5 that is
    // 0.75. Hold has no position offset, so the height below is Swing's offset times w.
    EXPECT_NEAR(leg->LocalScale().y, 0.5f + 0.5f * w, TOLERANCE) << "scale shared by weight";
    EXPECT_NEAR(leg->LocalPosition().y, 1 + swing.position.y * w, TOLERANCE);
    Frames(30);
    EXPECT_FALSE(animator->IsInTransition());
    EXPECT_NEAR(leg->LocalScale().y, 0.5f, TOLERANCE) << "all Hold once the blend is over";
    EXPECT_NEAR(AngleX(leg->LocalRotation()), 0, 0.1f);
}

TEST_F(PoseDriverTest, StateWithoutPoseShowsRestAndIsReportedOnce) {
    driver->SetPoses(ReadPoses(POSES));
    Log::StartCapture();
    // Half a loop of Swing first turns the leg to 40 degrees, so the checks prove that it is put
    // back to rest and not just that it was never moved.
    Frames(30);
    animator->Play("Still");
    Frames(10);
    auto lines = Log::StopCapture();
    EXPECT_NEAR(leg->LocalPosition().y, 1, TOLERANCE);
    EXPECT_NEAR(AngleX(leg->LocalRotation()), 0, 0.1f);
    int reports = 0;
    // The comparison adds 0 or 1 per line. Still is current for 10 frames, so a report in each of
    // them would give about 10 instead of 1.
    for (const auto& l : lines) reports += l.find("no pose for state \"Still\"") != std::string::npos;
    EXPECT_EQ(reports, 1);
}

TEST_F(PoseDriverTest, UnknownPartIsAnAuthoringErrorNamingIt) {
    driver->SetPoses(ReadPoses(R"({"name": "Typo", "states": [
        {"name": "Swing", "parts": {"Lge": [{"time": 0, "rotation": [10, 0, 0]}],
                                    "Leg": [{"time": 0, "rotation": [10, 0, 0]}]}}]})"));
    Log::StartCapture();
    Frames(5);
    auto lines = Log::StopCapture();
    int reports = 0;
    for (const auto& l : lines)
        reports += l.find("\"Typo\"") != std::string::npos && l.find("part \"Lge\"") != std::string::npos;
    EXPECT_EQ(reports, 1) << "logged once, not per frame";
    EXPECT_NEAR(AngleX(leg->LocalRotation()), 10, 0.1f) << "the parts that exist are still posed";
}

// The Hero's poses as shipped cover every state of the Hero's base layer.
TEST(ShippedHeroPoses, CoverEveryStateOfTheHeroController) {
    RegisterAnimationTypes();
    std::string error;
    auto poses = Resources::Load<PoseSet>("GameResources/PlayState/HeroMVC/HeroPoses", &error);
    ASSERT_NE(poses, nullptr) << error;
    auto controller = Resources::Load<AnimatorController>("GameResources/PlayState/HeroMVC/HeroAnimator", &error);
    ASSERT_NE(controller, nullptr) << error;
    for (const AnimatorState& state : controller->layers[0].states) {
        const PoseState* pose = poses->FindState(state.name);
        // Stops at the first state without a pose, because the next line dereferences the pointer.
        ASSERT_NE(pose, nullptr) << state.name;
        // Controller and pose set each store a loop flag of their own, and sampling wraps or holds
        // by the flag it is given. Changing one asset therefore means changing the other.
        EXPECT_EQ(pose->loop, state.loop) << state.name;
    }
}

}  // namespace
}  // namespace engine
