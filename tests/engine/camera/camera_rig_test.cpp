/*
 * Runs small scenes frame by frame and checks where the virtual cameras stand, which one is shown
 * and what pose and lens the output camera receives. In each update a virtual camera is placed
 * from its follow target, aimed and finalized, with extensions called after each stage; the rig
 * then picks a source by priority and writes it to the output camera. A state-driven camera sits
 * in between, choosing among its cameras by animator state and blending from one to the next.
 * Objects and components belong to the scene, so the tests keep plain pointers and must not use
 * them once destruction has taken effect.
 */
#include "engine/camera/camera_rig.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../assets/temp_assets.h"
#include "engine/animation/animator.h"
#include "engine/assets/resources.h"
#include "engine/camera/camera.h"
#include "engine/camera/state_driven_camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/core/log.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// The frame counts below rest on this step: 30 frames are 0.5 s and 60 are 1 s.
constexpr double FRAME = 1.0 / 60;

::testing::AssertionResult Near(Vec3 a, Vec3 b, float eps) {
    // Compares axis by axis and includes the limit itself, so an eps of 0 asks for equal
    // coordinates.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << eps
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

// As the game's static play camera: the height is pinned once the body stage has placed it.
struct PinHeight : CameraExtension {
    float height = 7;
    // The stages in the order they were called, for tests that check the sequence.
    std::vector<CameraStage> stages;
    void PostPipelineStageCallback(VirtualCamera&, CameraStage stage, CameraState& state, float) override {
        stages.push_back(stage);
        // Changed after the body stage and before the aim stage, so the camera is aimed from the
        // pinned height. Done any later, the view would still point from the old one.
        if (stage == CameraStage::Body) state.rawPosition.y = height;
    }
};

struct NoOp : CameraExtension {
    void PostPipelineStageCallback(VirtualCamera&, CameraStage, CameraState&, float) override {}
};

class CameraRigTest : public ::testing::Test {
protected:
    Transform& Object(const char* name, Vec3 position = {}) {
        Transform& t = scene.CreateObject(name)->GetTransform();
        t.SetPosition(position);
        return t;
    }
    // Both targets may be null; a camera without them keeps the pose of its own transform. The
    // component belongs to the scene.
    VirtualCamera& Vcam(const char* name, Transform* follow, Vec3 offset = {0, 5, -10}, Transform* lookAt = nullptr) {
        auto* v = Object(name).GetSceneObject().AddComponent<VirtualCamera>();
        v->SetFollow(follow);
        v->SetFollowOffset(offset);
        v->SetLookAt(lookAt);
        return *v;
    }
    // A camera with no targets, standing where it is put.
    VirtualCamera& FixedVcam(const char* name, Vec3 position, float fieldOfView = 60) {
        VirtualCamera& v = Vcam(name, nullptr);
        v.GetTransform().SetPosition(position);
        v.SetFieldOfView(fieldOfView);
        return v;
    }
    // Adds a new output camera on each call, so a test keeps the reference instead of calling
    // again.
    Camera& Output() { return *Object("MainCamera").GetSceneObject().AddComponent<Camera>(); }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(FRAME);
    }
    CameraRig& Rig() { return scene.System<CameraRig>(); }
    Vec3 Shown() { return Rig().OutputState() ? Rig().OutputState()->FinalPosition() : Vec3{-999, -999, -999}; }

    Scene scene;
};

// ---- Body and aim -----------------------------------------------------------------------

TEST_F(CameraRigTest, OffsetsHoldAndTheOutputCameraTakesThePose) {
    Transform& hero = Object("Hero", {1, 0, 5});
    VirtualCamera& vcam = Vcam("Cam", &hero, {0, 5, -10}, &hero);
    vcam.SetLookAtOffset({0, 1, 0});
    vcam.SetFieldOfView(50);
    Camera& camera = Output();

    // The hero moves at the end of each pass, so each frame must catch up with a new position.
    // Without damping there may be no lag at all.
    for (int i = 0; i < 5; ++i) {
        Frames(1);
        const Vec3 eye = hero.Position() + Vec3{0, 5, -10};
        EXPECT_TRUE(Near(vcam.State().rawPosition, eye, 1e-4f));
        const Vec3 toPoint = (hero.Position() + Vec3{0, 1, 0} - eye).Normalized();
        // The dot product of two unit vectors is 1 only when they point the same way.
        EXPECT_NEAR(Dot(vcam.State().rawOrientation * Vec3::Forward(), toPoint), 1, 1e-5f);
        EXPECT_GT((vcam.State().rawOrientation * Vec3::Up()).y, 0) << "upright";
        EXPECT_NEAR((vcam.State().rawOrientation * Vec3::Right()).y, 0, 1e-5f) << "no roll";

        EXPECT_TRUE(Near(camera.GetTransform().Position(), eye, 1e-4f));
        EXPECT_NEAR(Dot(camera.GetTransform().Forward(), toPoint), 1, 1e-5f);
        EXPECT_FLOAT_EQ(camera.FieldOfView(), 50);
        hero.Translate({0.5f, 0, 17.0f / 60});
    }
    EXPECT_TRUE(Near(vcam.GetTransform().Position(), vcam.State().rawPosition, 1e-5f))
        << "the virtual camera's own transform shows its raw pose";
}

// Runs a target step in a fresh scene at `fps` and returns where the damped camera is after
// `seconds`.
Vec3 DampedAfter(double fps, double seconds) {
    // A scene of its own, so that runs at different frame rates start from the same state.
    Scene scene;
    Transform& hero = scene.CreateObject("Hero")->GetTransform();
    auto* vcam = scene.CreateObject("Cam")->AddComponent<VirtualCamera>();
    vcam->SetFollow(&hero);
    vcam->SetFollowOffset({0, 5, -10});
    vcam->SetDamping({0.5f, 0, 2});
    // The first update places the camera at (0, 5, -10) without damping. It must come before the
    // step, or there would be no gap left to close.
    scene.Frame(1 / fps);
    hero.SetPosition({10, 0, 10});
    // Adding 0.5 rounds to the nearest whole number of frames: 15 at 30 fps, 72 at 144 fps.
    for (int i = 0; i < static_cast<int>(seconds * fps + 0.5); ++i) scene.Frame(1 / fps);
    return vcam->State().rawPosition;
}

// A damping time is how long an axis takes to close 99% of its gap, so after t seconds gap *
// 0.01^(t / time) is left. That formula does not depend on how the time is cut into frames, which
// is what the last two checks compare.
TEST_F(CameraRigTest, DampingClosesNinetyNinePercentOfAGapInItsTimeOnEachAxis) {
    Transform& hero = Object("Hero");
    VirtualCamera& vcam = Vcam("Cam", &hero);
    // Far from the target, so a first update that slid instead of placing would be seen at once.
    vcam.GetTransform().SetPosition({100, 100, 100});
    vcam.SetDamping({0.5f, 0, 2});
    Frames(1);
    EXPECT_TRUE(Near(vcam.State().rawPosition, Vec3(0, 5, -10), 1e-5f)) << "the first update places, not slides";

    // The camera now belongs at (10, 5, 0) and stands at (0, 5, -10). Both gaps start at 10, and
    // as the goal on z is 0, the gap there is simply -p.z.
    hero.SetPosition({10, 0, 10});
    float lastGapX = 10, lastGapZ = 10;
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        const Vec3 p = vcam.State().rawPosition;
        EXPECT_LT(10 - p.x, lastGapX);
        EXPECT_GT(10 - p.x, 0) << "never overshoots";
        EXPECT_LT(-p.z, lastGapZ);
        EXPECT_FLOAT_EQ(p.y, 5) << "an undamped axis follows at once";
        lastGapX = 10 - p.x;
        lastGapZ = -p.z;
    }
    // 30 frames are the 0.5 s set for x, so 1% of 10 is left.
    EXPECT_NEAR(lastGapX, 0.1f, 1e-3f) << "0.5 s: 1% of the gap is left";
    // With the 30 frames before, this makes 120, the 2 s set for z.
    Frames(90);
    EXPECT_NEAR(-vcam.State().rawPosition.z, 0.1f, 1e-3f) << "2 s on z";
    Frames(120);
    EXPECT_NEAR(vcam.State().rawPosition.x, 10, 1e-4f);

    EXPECT_TRUE(Near(DampedAfter(30, 0.5), DampedAfter(60, 0.5), 1e-4f)) << "the same at any frame rate";
    EXPECT_TRUE(Near(DampedAfter(144, 0.5), DampedAfter(60, 0.5), 1e-4f));
}

TEST_F(CameraRigTest, ABodyStageExtensionPinsTheHeightWhileXAndZFollow) {
    Transform& hero = Object("Hero");
    VirtualCamera& vcam = Vcam("Static", &hero, {0, 3, -8}, &hero);
    auto* pin = vcam.GetSceneObject().AddComponent<PinHeight>();
    Camera& camera = Output();

    // The hero's height changes while x and z move on steadily, so a camera that followed y would
    // show it.
    const Vec3 jump[] = {{0, 0, 0}, {0.5f, 2, 1}, {1, 4, 2}, {1.5f, 1, 3}, {2, 0, 4}};
    for (Vec3 at : jump) {
        hero.SetPosition(at);
        Frames(1);
        // The offset puts the camera 8 behind on z; its 3 on y is overwritten by the pinned 7.
        EXPECT_TRUE(Near(camera.GetTransform().Position(), Vec3(at.x, 7, at.z - 8), 1e-4f));
        const Vec3 fromPinned = (at - Vec3{at.x, 7, at.z - 8}).Normalized();
        EXPECT_NEAR(Dot(camera.GetTransform().Forward(), fromPinned), 1, 1e-5f) << "aimed from the pinned height";
    }
    EXPECT_THAT(std::vector<CameraStage>(pin->stages.begin(), pin->stages.begin() + 3),
                ElementsAre(CameraStage::Body, CameraStage::Aim, CameraStage::Finalize));
    // Five frames with three stages each. A second update of the camera in a frame would raise the
    // count.
    EXPECT_EQ(pin->stages.size(), 15u) << "each stage once a frame";

    pin->SetEnabled(false);
    hero.SetPosition({2, 5, 5});
    Frames(1);
    // With the pin off, the height is the hero's 5 plus the offset's 3.
    EXPECT_FLOAT_EQ(camera.GetTransform().Position().y, 8) << "a disabled extension is skipped";
}

TEST_F(CameraRigTest, ANoOpExtensionChangesNothing) {
    Transform& hero = Object("Hero");
    VirtualCamera& plain = Vcam("Plain", &hero, {0, 4, -9}, &hero);
    VirtualCamera& extended = Vcam("Extended", &hero, {0, 4, -9}, &hero);
    extended.GetSceneObject().AddComponent<NoOp>();
    // With damping, a pose depends on the frames before it, so even a tiny difference between the
    // twins would carry on into later frames.
    for (VirtualCamera* v : {&plain, &extended}) {
        v->SetDamping({0.3f, 0.6f, 0.1f});
        v->SetLookAtOffset({0, 1, 2});
    }
    for (int i = 0; i < 60; ++i) {
        // Moves on all three axes at different rhythms, so that damping and aiming never settle.
        hero.SetPosition({std::sin(i * 0.3f) * 3.3f, std::fabs(std::sin(i * 0.1f)) * 4, i * 0.28f});
        Frames(1);
        // Exact equality, without a tolerance: the mere presence of an extension must not alter
        // the arithmetic.
        ASSERT_EQ(plain.State().rawPosition, extended.State().rawPosition) << "frame " << i;
        ASSERT_EQ(plain.State().rawOrientation, extended.State().rawOrientation) << "frame " << i;
    }
}

// The extensions are found once and found again only when the object's components change:
// one added after the first update runs, one destroyed stops at the frame's end (never called
// once gone), and one a hook adds runs in that same stage, after the hook.
struct AddsPinOnce : CameraExtension {
    bool added = false;
    void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState&, float) override {
        if (added || stage != CameraStage::Body) return;
        // The hook is called for each stage of each frame; without this flag it would add another
        // pin on every one.
        added = true;
        // The component list changes while the camera is calling its extensions, so the camera
        // must cope with growth in the middle of a stage.
        vcam.GetSceneObject().AddComponent<PinHeight>()->height = 3;
    }
};

TEST_F(CameraRigTest, ExtensionsAddedOrDestroyedLaterAreHeardOrDropped) {
    Transform& hero = Object("Hero");
    VirtualCamera& vcam = Vcam("Cam", &hero, {0, 5, -10});
    Output();
    Frames(1);
    EXPECT_FLOAT_EQ(vcam.State().rawPosition.y, 5);

    auto* pin = vcam.GetSceneObject().AddComponent<PinHeight>();
    Frames(1);
    EXPECT_FLOAT_EQ(vcam.State().rawPosition.y, 7) << "added after the first update";
    EXPECT_THAT(pin->stages, ElementsAre(CameraStage::Body, CameraStage::Aim, CameraStage::Finalize));

    // The pointer is dead after the next frame, so the test does not touch it again and checks the
    // camera's height instead.
    scene.Destroy(pin);
    Frames(1);  // still runs this frame; deleted at its end
    Frames(2);
    EXPECT_FLOAT_EQ(vcam.State().rawPosition.y, 5) << "a destroyed extension is no longer called";

    auto* adder = vcam.GetSceneObject().AddComponent<AddsPinOnce>();
    Frames(1);
    EXPECT_TRUE(adder->added);
    EXPECT_FLOAT_EQ(vcam.State().rawPosition.y, 3) << "added by a hook, it ran in the same body stage";
    // The first pin is gone by now, so this finds the one the hook added.
    auto* added = vcam.GetSceneObject().GetComponent<PinHeight>();
    ASSERT_NE(added, nullptr);
    // Starting with Body shows that it was called in the stage in which it was added, not from the
    // next one on.
    EXPECT_THAT(added->stages, ElementsAre(CameraStage::Body, CameraStage::Aim, CameraStage::Finalize));
}

TEST_F(CameraRigTest, ADestroyedTargetLeavesTheCameraWhereItWas) {
    Transform& hero = Object("Hero");
    VirtualCamera& vcam = Vcam("Cam", &hero, {0, 5, -10}, &hero);
    // The camera is still trailing the moving hero when the target goes. If it kept closing the
    // gap to the last known place, it would drift in the frames that follow.
    vcam.SetDamping({0.4f, 0.4f, 0.4f});
    Camera& camera = Output();
    for (int i = 0; i < 20; ++i) {
        hero.Translate({0.2f, 0.1f, 0.3f});
        Frames(1);
    }
    scene.Destroy(&hero.GetSceneObject());
    // Destruction takes effect at the end of this frame, so the pose to be kept is read after it.
    Frames(1);
    const Vec3 position = camera.GetTransform().Position();
    const Quat rotation = camera.GetTransform().Rotation();
    Frames(30);
    // The camera must report no target itself, rather than keep a pointer to the destroyed
    // transform.
    EXPECT_EQ(vcam.Follow(), nullptr);
    EXPECT_TRUE(Near(camera.GetTransform().Position(), position, 1e-6f));
    EXPECT_LT(Angle(camera.GetTransform().Rotation(), rotation), 1e-3f);
}

// ---- State-driven camera ------------------------------------------------------------------

class StateDrivenTest : public CameraRigTest {
protected:
    // Builds an animator with the game's camera states and three fixed cameras, one for each state
    // used here. Positions and fields of view differ, so the output camera's pose tells which is
    // live or how far a blend has come. The blend times are 0 s for static, 0.5 s for dynamic and
    // 1 s for fear, each applying to the switch into that state.
    void SetUp() override {
        RegisterAnimationTypes();
        std::string error;
        auto states = Resources::Load<AnimatorController>("GameResources/PlayState/HeroMVC/CameraStates", &error);
        // A fatal failure in SetUp also keeps the test body from running, so no test meets the
        // null pointers below.
        ASSERT_NE(states, nullptr) << error;
        target = Object("CameraTarget").GetSceneObject().AddComponent<Animator>();
        target->SetController(states);
        staticCam = &FixedVcam("Static", {0, 7, -10}, 60);
        dynamicCam = &FixedVcam("Dynamic", {10, 2, -10}, 40);
        fearCam = &FixedVcam("Fear", {0, 3, 10}, 60);
        driven = Object("Rig").GetSceneObject().AddComponent<StateDrivenCamera>();
        driven->SetAnimatedTarget(target);
        driven->AddInstruction("PlayStateStatic", staticCam, 0);
        driven->AddInstruction("PlayStateDynamic", dynamicCam, 0.5f);
        driven->AddInstruction("FearState", fearCam, 1);
        camera = &Output();
    }

    Animator* target = nullptr;
    VirtualCamera *staticCam = nullptr, *dynamicCam = nullptr, *fearCam = nullptr;
    StateDrivenCamera* driven = nullptr;
    Camera* camera = nullptr;
};

TEST_F(StateDrivenTest, AStateChangeSwitchesCameraWithAnEasedBlend) {
    Frames(1);
    EXPECT_EQ(driven->LiveCamera(), staticCam);
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 7, -10), 1e-5f));

    target->Play("PlayStateDynamic");
    Frames(1);
    EXPECT_EQ(driven->LiveCamera(), dynamicCam) << "the state of this frame picks the camera";
    EXPECT_TRUE(driven->IsBlending());
    // An even blend would be at 1/30 after one of 30 frames, which is x = 0.33; staying under 0.1
    // shows the easing.
    EXPECT_LT(camera->GetTransform().Position().x, 0.1f) << "eased: the blend starts slowly";
    // Together with the frame above, 15 of the blend's 30 frames. An eased curve is at one half
    // there too, midway between (0, 7, -10) and (10, 2, -10), and the field of view between 60 and
    // 40.
    Frames(14);  // 0.25 s of 0.5
    EXPECT_NEAR(driven->BlendWeight(), 0.5f, 1e-4f);
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(5, 4.5f, -10), 1e-3f));
    EXPECT_NEAR(camera->FieldOfView(), 50, 1e-3f) << "the lens blends too";

    // Frames still run but game time stands still, so the blend must neither advance nor fall
    // back.
    scene.GetClock().timeScale = 0;
    Frames(10);
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(5, 4.5f, -10), 1e-3f)) << "a paused game holds the blend";
    scene.GetClock().timeScale = 1;

    // The other 15 frames; the blend resumes from its middle and ends exactly on time.
    Frames(15);
    EXPECT_FALSE(driven->IsBlending());
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(10, 2, -10), 1e-5f));
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 40);

    target->Play("PlayStateStatic");
    Frames(1);
    EXPECT_FALSE(driven->IsBlending()) << "a blend of 0 cuts";
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 7, -10), 1e-5f));
}

TEST_F(StateDrivenTest, TheBlendFollowsAMovingOutgoingCamera) {
    Transform& hero = Object("Hero");
    // With the hero at the origin, this offset gives the same pose as the fixed one in SetUp.
    staticCam->SetFollow(&hero);
    staticCam->SetFollowOffset({0, 7, -10});
    Frames(1);
    target->Play("PlayStateDynamic");
    Frames(15);
    // The jump takes the outgoing camera from z = -10 to z = 10, while the incoming one stays at
    // -10. A blend from a frozen pose would remain at -10 and show nothing of the move.
    hero.SetPosition({0, 0, 20});
    Frames(1);
    // Weight about 0.53 at 16/60 s: the static camera's share moved 20 along z with it.
    const float w = driven->BlendWeight();
    EXPECT_NEAR(camera->GetTransform().Position().z, Lerp(10.0f, -10.0f, w), 1e-3f);
}

TEST_F(StateDrivenTest, ASwitchDuringABlendStartsFromWhatIsOnScreen) {
    Frames(1);
    target->Play("PlayStateDynamic");
    Frames(15);
    // Halfway through the first blend, near (5, 4.5, -10). Starting the next blend from the
    // dynamic camera's own place at (10, 2, -10) would jump by more than 5.
    const Vec3 onScreen = camera->GetTransform().Position();
    target->Play("FearState");
    Frames(1);
    EXPECT_EQ(driven->LiveCamera(), fearCam);
    EXPECT_LT(Distance(camera->GetTransform().Position(), onScreen), 0.05f) << "no jump: the cameras are 20 apart";
    // The new blend lasts 1 s and one frame of it has run, so 60 more take it past its end.
    Frames(60);
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 3, 10), 1e-5f));
}

TEST_F(StateDrivenTest, AStateWithoutACameraKeepsTheLiveOne) {
    auto* bare = Object("Bare").GetSceneObject().AddComponent<StateDrivenCamera>();
    bare->SetAnimatedTarget(target);
    // The only state this camera knows. The two states played below have no instruction here.
    bare->AddInstruction("PlayStateDynamic", dynamicCam, 0);
    bare->SetPriority(5);  // below the main one: only its choice is tested here
    target->Play("FearState");
    Frames(1);
    EXPECT_EQ(bare->LiveCamera(), dynamicCam) << "until a state names one: the instructions' best camera";
    target->Play("PlayStateStatic");
    Frames(1);
    // Having a camera live already, it must not drop it for a state it has no instruction for.
    EXPECT_EQ(bare->LiveCamera(), dynamicCam);
}

TEST_F(StateDrivenTest, LosingTheLiveCameraOrTheTargetIsNoCrash) {
    Frames(1);
    target->Play("PlayStateDynamic");
    // Five frames into a blend of 30, so the camera is lost while its pose is being mixed into the
    // picture.
    Frames(5);
    scene.Destroy(&dynamicCam->GetSceneObject());
    // The object goes at the end of the first frame, and the second has to choose again. The
    // animator still asks for the dynamic state, whose camera is gone.
    Frames(2);
    EXPECT_EQ(driven->LiveCamera(), staticCam) << "the best camera left takes over";
    EXPECT_FALSE(driven->IsBlending());
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 7, -10), 1e-5f));

    target->Play("FearState");
    // One frame more than the 1 s blend needs, so the fear camera is fully live before the
    // animator is destroyed.
    Frames(61);
    scene.Destroy(&target->GetSceneObject());
    Frames(10);
    EXPECT_EQ(driven->LiveCamera(), fearCam) << "no target: the live camera stays";
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 3, 10), 1e-5f));
}

// ---- Which source is shown -----------------------------------------------------------------

TEST_F(CameraRigTest, TheHighestPriorityIsShownAndTiesGoToTheLatestEnabled) {
    Camera& camera = Output();
    VirtualCamera& a = FixedVcam("A", {1, 0, 0});
    VirtualCamera& b = FixedVcam("B", {2, 0, 0});
    a.SetPriority(10);
    b.SetPriority(20);
    Frames(1);
    EXPECT_EQ(Rig().ShownVirtualCamera(), &b);
    a.SetPriority(30);
    Frames(1);
    EXPECT_FLOAT_EQ(camera.GetTransform().Position().x, 1);
    // Both now have priority 30, which leaves the order of enabling to decide.
    b.SetPriority(30);
    Frames(1);
    EXPECT_EQ(Rig().ShownVirtualCamera(), &b) << "B was enabled after A";
    // Switching off and on again moves A to the end of that order; nothing else about it changes.
    a.SetEnabled(false);
    a.SetEnabled(true);
    Frames(1);
    EXPECT_EQ(Rig().ShownVirtualCamera(), &a) << "now A is the latest";

    // A camera that a state-driven camera manages is shown only through it.
    auto* driven = Object("Rig").GetSceneObject().AddComponent<StateDrivenCamera>();
    VirtualCamera& managed = FixedVcam("Managed", {3, 0, 0});
    // The highest number in the scene: if the managed camera competed for itself, it would win at
    // once.
    managed.SetPriority(100);
    driven->AddInstruction("SomeState", &managed, 0);
    // Below A's 30, so the group loses even though the camera inside it has 100.
    driven->SetPriority(10);
    Frames(1);
    EXPECT_EQ(Rig().ShownVirtualCamera(), &a);
    // Now the group's own priority wins. It has no animator, so no state picks a camera and it
    // shows the only one it was given.
    driven->SetPriority(40);
    Frames(1);
    EXPECT_EQ(Rig().ShownStateDrivenCamera(), driven);
    EXPECT_FLOAT_EQ(camera.GetTransform().Position().x, 3);
}

TEST_F(CameraRigTest, AnOutputCameraNotDrivenByTheRigIsLeftAlone) {
    FixedVcam("Cam", {4, 5, 6});
    Camera& ui = Output();
    // Otherwise this camera would be moved to (4, 5, 6), the pose of the one virtual camera.
    ui.SetRigDriven(false);
    ui.GetTransform().SetPosition({0, 0, -1});
    Frames(2);
    EXPECT_TRUE(Near(ui.GetTransform().Position(), Vec3(0, 0, -1), 0));
}

// ---- From a template ------------------------------------------------------------------------

TEST(CameraRigFromTemplate, BindsTargetsCamerasAndInstructionsByPath) {
    // The template names its components by type, so the types have to be registered before it is
    // instantiated.
    RegisterAnimationTypes();
    RegisterCameraTypes();
    test::TempAssets assets;
    assets.Write("Cams/States", R"({"type": "AnimatorController", "name": "States",
        "layers": [{"name": "Base", "states": [{"name": "PlayStateStatic", "length": 1}]}]})");
    // References are written as paths to other objects in the template and must end up as pointers
    // to the new instances. The hero stands at z = 3, so that a missed binding would show in the
    // camera's position.
    assets.Write("Cams/Rig", R"({"type": "Template", "name": "Rig", "children": [
        {"name": "Hero", "position": [0, 0, 3]},
        {"name": "CameraTarget", "components": [{"type": "Animator", "_controller": "Cams/States"}]},
        {"name": "StaticCam", "components": [{"type": "VirtualCamera", "_priority": 11, "_follow": "Hero",
            "_lookAt": "Hero", "_followOffset": [0, 6, -9], "_damping": [0, 0.5, 0], "_lookAtOffset": [0, 1, 0],
            "_fieldOfView": 55}]},
        {"name": "States", "components": [{"type": "StateDrivenCamera", "_animatedTarget": "CameraTarget",
            "_instructions": [{"state": "PlayStateStatic", "camera": "StaticCam", "blend": 0.5}]}]},
        {"name": "MainCamera", "components": [{"type": "Camera", "_fieldOfView": 70, "_nearClipPlane": 0.1,
            "_farClipPlane": 500}]}]})");
    Scene scene;
    std::string error;
    SceneObject* rig = Resources::Instantiate(scene, "Cams/Rig", nullptr, &error);
    ASSERT_NE(rig, nullptr) << error;
    auto* vcam = scene.FindPath("Rig/StaticCam")->GetComponent<VirtualCamera>();
    auto* driven = scene.FindPath("Rig/States")->GetComponent<StateDrivenCamera>();
    auto* camera = scene.FindPath("Rig/MainCamera")->GetComponent<Camera>();
    // Fatal, since the checks below follow these pointers.
    ASSERT_TRUE(vcam && driven && camera);
    EXPECT_EQ(vcam->Follow(), &scene.FindPath("Rig/Hero")->GetTransform());
    EXPECT_EQ(vcam->LookAt(), vcam->Follow());
    EXPECT_EQ(vcam->Priority(), 11);
    EXPECT_EQ(driven->AnimatedTarget(), scene.FindPath("Rig/CameraTarget")->GetComponent<Animator>());
    ASSERT_EQ(driven->Instructions().size(), 1u);
    EXPECT_EQ(driven->Instructions()[0].camera.Get(), vcam);
    EXPECT_FLOAT_EQ(driven->Instructions()[0].blend, 0.5f);
    EXPECT_FLOAT_EQ(camera->NearClipPlane(), 0.1f);

    scene.Frame(FRAME);
    // The hero at (0, 0, 3) plus the offset (0, 6, -9) gives (0, 6, -6). The damping on y has no
    // effect yet, because the first update places the camera.
    EXPECT_TRUE(Near(camera->GetTransform().Position(), Vec3(0, 6, -6), 1e-5f));
    // The virtual camera's lens replaces the 70 that the output camera was given in the template.
    EXPECT_FLOAT_EQ(camera->FieldOfView(), 55);
    nlohmann::ordered_json summary;
    driven->Summarize(summary);
    EXPECT_EQ(summary["liveCamera"], "StaticCam");

    // The error below is expected, so logging is silenced for that one load and turned on again
    // afterwards, or later tests would run without their log.
    Log::SetQuiet(true);
    assets.Write("Cams/Bad", R"({"type": "Template", "name": "Bad", "components": [{"type": "StateDrivenCamera",
        "_instructions": [{"state": "PlayStateStatic", "blend": 0.5}]}]})");
    // An incomplete instruction must fail the whole template, not leave a camera with an
    // instruction that can never be carried out.
    EXPECT_EQ(Resources::Instantiate(scene, "Cams/Bad", nullptr, &error), nullptr);
    Log::SetQuiet(false);
    EXPECT_THAT(error, HasSubstr("an instruction needs a state and a camera"));
}

}  // namespace
}  // namespace engine
