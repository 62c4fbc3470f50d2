// The Hero's movement in a real run on a flat track: lanes, blocked lanes and the outer
// edge, jumps (from "Ground" and from a raised "Ground2" run), rolls, forward motion, camera.
#include <gtest/gtest.h>

#include "engine/camera/camera.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;
using HeroMovement = HeroFixture;

TEST_F(HeroMovement, LaneChangesSetTheSideAtOnceAndTweenTheHeroAndSecurity) {
    StartRun();
    EXPECT_NEAR(Hero().Position().x, -0.05f, 1e-4f);
    Seconds(5.2);  // past the opening stumble window, so edge stumbles are not fatal
    Model().MoveRight();
    EXPECT_EQ(Model().CurrentSide(), Side::Right);
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "Right");
    Seconds(0.3);
    EXPECT_NEAR(Hero().Position().x, 3.3f, 1e-3f);
    // Two quick swipes from Right: Mid, then Left; the side changes at once.
    Model().MoveLeft();
    EXPECT_EQ(Model().CurrentSide(), Side::Mid);
    Model().MoveLeft();
    EXPECT_EQ(Model().CurrentSide(), Side::Left);
    Seconds(0.6);
    EXPECT_NEAR(Hero().Position().x, -3.3f, 1e-3f);
    EXPECT_NEAR(Find("HeroView/SecurityTransform")->GetTransform().Position().x, -3.3f, 1e-3f);
    EXPECT_TRUE(Model().IsRun());
}

TEST_F(HeroMovement, ABlockerBesideTheHeroTurnsTheLaneChangeIntoAStumble) {
    StartRun();
    Seconds(5.2);
    ASSERT_GE(Model().StumbleTime(), 5);
    // A vehicle in the right lane, reaching 1.5 ahead of the Hero.
    BoxAhead("Train", 3.3f, 3, {2.4f, 3, 10}, "Vehicle");
    Model().MoveRight();
    EXPECT_EQ(Model().CurrentSide(), Side::Mid);
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "StumbleOffRight");
    EXPECT_FLOAT_EQ(Model().StumbleTime(), 0);
    EXPECT_TRUE(Model().IsRun()) << "a stumble outside the window is not fatal";
    Seconds(0.3);
    EXPECT_NEAR(Hero().Position().x, -0.05f, 1e-3f);
}

TEST_F(HeroMovement, TheOuterEdgeStumblesUnlessFlyingAndTheFirstSecondsAreFatal) {
    StartRun();
    Model().MoveLeft();
    Seconds(0.3);
    ASSERT_EQ(Model().CurrentSide(), Side::Left);
    // Inside the run's opening window a stumble kills.
    Model().MoveLeft();
    EXPECT_FALSE(Model().IsRun());
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "DeathLower");
    EXPECT_EQ(HeroLayer(), "Death");
}

TEST_F(HeroMovement, FlyingSkipsTheOuterEdgeStumbleButNotTheBlockerProbe) {
    StartRun();
    Seconds(5.2);
    Model().MoveLeft();
    Seconds(0.3);
    HeroAnimator().SetBool("Fly", true);
    Model().MoveLeft();
    EXPECT_EQ(Model().CurrentSide(), Side::Left);
    EXPECT_GE(Model().StumbleTime(), 5) << "no stumble while flying";
    BoxAhead("Train", -0.05f, 3, {2.4f, 3, 10}, "Vehicle");
    Model().MoveRight();
    EXPECT_EQ(Model().CurrentSide(), Side::Left);
    EXPECT_FLOAT_EQ(Model().StumbleTime(), 0);
}

TEST_F(HeroMovement, InputIsIgnoredUntilTheRunBegins) {
    EnterPlay();
    Frames(30);
    Model().MoveRight();
    Model().MoveUp();
    EXPECT_EQ(Model().CurrentSide(), Side::Mid);
    EXPECT_FALSE(Model().InJump());
    EXPECT_NEAR(Hero().Position().z, 2, 1e-4f) << "the late pass does nothing before the run";
}

TEST_F(HeroMovement, JumpsFromGroundWithItsPowerAndNotInTheAir) {
    StartRun();
    const float mass = Body().Mass();
    Model().MoveUp();
    EXPECT_TRUE(Model().InJump());
    EXPECT_NEAR(Body().Velocity().y, 10 / mass, 1e-4f);
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "Jump");
    Frames(10);
    ASSERT_GT(Hero().Position().y, 0.5f);
    float vy = Body().Velocity().y;
    Model().MoveUp();  // airborne: dropped
    EXPECT_NEAR(Body().Velocity().y, vy, 1e-4f);
    // Up, through "Falling", and down onto the track: the landing is played.
    bool landed = false;
    for (int i = 0; i < 120 && !landed; ++i) {
        Frames(1);
        landed = HeroAnimator().CurrentStateName(0) == "Landing";
    }
    EXPECT_TRUE(landed);
    EXPECT_FALSE(Model().InJump());
    EXPECT_EQ(CameraState(), "PlayStateStatic");
}

TEST_F(HeroMovement, ClimbsARampOntoGround2JumpsHigherThereAndFollowsWithTheDynamicCamera) {
    StartRun();
    const float z = Hero().Position().z;
    // A ramp in the middle lane rising to a raised run 5.2 high.
    engine::SceneObject* ramp = Box("Ramp", {-0.05f, 2.35f, z + 15}, {2.4f, 0.5f, 11.3f}, "Ground2", "Ramp");
    ramp->GetTransform().SetLocalEulerAngles({-27.5f, 0, 0});
    Box("Raised", {-0.05f, 2.6f, z + 50}, {2.4f, 5.2f, 60}, "Ground2", "Ground2");
    Seconds(2);
    EXPECT_NEAR(Hero().Position().y, 5.25f, 0.1f);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_EQ(CameraState(), "PlayStateDynamic");
    EXPECT_FALSE(Model().StaticCamera());
    Model().MoveUp();
    EXPECT_NEAR(Body().Velocity().y, 12 / Body().Mass(), 1e-4f) << "jump power + 2 on Ground2";
    // A side move off the raised run is blocked by nothing at that height.
    Seconds(1);
    EXPECT_TRUE(Model().IsRun());
}

TEST_F(HeroMovement, AFrontalHitOnGround2ClimbsButASideHitDoesNothing) {
    StartRun();
    Box("Raised", {-0.05f, 2.6f, Hero().Position().z + 30}, {2.4f, 5.2f, 30}, "Ground2", "Ground2");
    // Beside the Hero, its edge 0.1 into the Hero's right side.
    Box("Beside", {1.35f, 2.6f, Hero().Position().z + 3}, {2.4f, 5.2f, 4}, "Ground2", "Ground2");
    Seconds(0.4);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_NEAR(Hero().Position().y, 0.04f, 0.05f) << "a side hit on Ground2 does nothing";
    Seconds(1.2);
    EXPECT_NEAR(Hero().Position().y, 5.25f, 0.1f);
    EXPECT_TRUE(Model().IsRun());
}

TEST_F(HeroMovement, ARollHalvesTheCapsuleAndEachRollRestoresItHalfASecondLater) {
    StartRun();
    const float height = Capsule().Height();
    const float centre = Capsule().Center().y;
    Model().MoveUp();
    Frames(10);
    Model().MoveDown();  // in mid-air: allowed, pulls down, no landing follows
    EXPECT_FALSE(Model().InJump());
    EXPECT_FLOAT_EQ(Capsule().Height(), height * 0.5f);
    EXPECT_FLOAT_EQ(Capsule().Center().y, centre * 0.5f);
    Frames(4);
    EXPECT_LT(Hero().Position().y, 0.2f) << "pulled down onto the track";
    Frames(11);
    EXPECT_FLOAT_EQ(Capsule().Height(), height * 0.5f);
    Model().MoveDown();  // a second roll: the first restore still comes 0.5 s after the first
    Frames(16);
    EXPECT_FLOAT_EQ(Capsule().Height(), height);
    Frames(2);
    EXPECT_FLOAT_EQ(Capsule().Height(), height) << "restored, though the second roll came later";
    Model().HeroRollLock(true);
    Model().MoveDown();
    EXPECT_FLOAT_EQ(Capsule().Height(), height) << "locked: no roll";
}

TEST_F(HeroMovement, RunsForwardAlongWorldZAtSeventeenAndTheCompanionsKeepTheirDistances) {
    StartRun();
    Hero().SetLocalEulerAngles({0, 90, 0});  // its facing does not matter
    const engine::Vec3 before = Hero().Position();
    Frames(60);
    engine::Vec3 after = Hero().Position();
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 17);
    EXPECT_NEAR(after.z - before.z, 17, 1e-2f);
    EXPECT_NEAR(after.x, before.x, 1e-4f);
    const engine::Vec3 cloud = Find("HeroView/CloudTransform")->GetTransform().Position();
    EXPECT_NEAR(cloud.z - after.z, 148, 1e-3f);
    const engine::Vec3 security = Find("HeroView/SecurityTransform")->GetTransform().Position();
    EXPECT_NEAR(after.z - security.z, Model().SecurityOffset(), 1e-3f);
}

TEST_F(HeroMovement, TheStaticCameraHoldsHeightSevenWhileTheHeroJumps) {
    StartRun();
    Seconds(1);
    auto* camera = Find("HeroView/MainCamera");
    ASSERT_NE(camera, nullptr);
    EXPECT_NEAR(camera->GetTransform().Position().y, 7, 1e-3f);
    Model().MoveUp();
    for (int i = 0; i < 30; ++i) {
        Frames(1);
        EXPECT_NEAR(camera->GetTransform().Position().y, 7, 1e-3f);
    }
    EXPECT_GT(Hero().Position().y, 0.5f);
}
