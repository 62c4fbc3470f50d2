// What each power-up does to the Hero and the track, through the runner it is joined to:
// wings (rise, coin trail, flight camera, the shoes waiting), shoes (jump power, the sweep
// below), magnet (the pull within reach), double points (score rate), trampoline (impulse,
// coin group), and the pick-up templates met by the Hero.
#include <gtest/gtest.h>

#include <tuple>

#include "engine/audio/audio_source.h"
#include "engine/render/mesh_renderer.h"
#include "power_up_fixture.h"

using namespace ToviRunner::Core;
using ToviRunner::Data::PowerUpType;

using PowerUpBehaviours = PowerUpFixture;

TEST_F(PowerUpBehaviours, WingsLiftTheHeroOverATrailAndHoldTheShoesTillTheyEnd) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Shoes);
    Seconds(2);
    Model().MoveUp();
    Frames(3);
    ASSERT_GT(Body().Velocity().y, 1) << "in a jump";

    const float z0 = Hero().Position().z;
    Pick(PowerUpType::Wings);
    EXPECT_FLOAT_EQ(Body().Velocity().y, 0);
    EXPECT_FALSE(Body().UseGravity());
    EXPECT_TRUE(Model().RollLockStatus());
    EXPECT_FLOAT_EQ(Model().IncreaseSpeed(), 4) << "flight mode on";
    EXPECT_EQ(listener.flyAnimations, std::vector<bool>{true});
    engine::Handle<engine::SceneObject> trail(PowerUps().Wings()->Trail());
    ASSERT_TRUE(trail);
    EXPECT_EQ(trail->GetTransform().Parent(), nullptr) << "at the scene root";
    EXPECT_NEAR(trail->GetTransform().Position().x, 2.6f, 1e-4f);
    EXPECT_NEAR(trail->GetTransform().Position().y, 18, 1e-4f);
    EXPECT_NEAR(trail->GetTransform().Position().z, z0 + 275, 1e-3f);
    // The shoes stand still while the Hero flies: bar and sweep.
    EXPECT_TRUE(Bar(PowerUpType::Shoes).HasBar());
    EXPECT_FALSE(Bar(PowerUpType::Shoes).IsRunning());
    EXPECT_FALSE(PowerUps().IsActive(PowerUpType::Shoes));
    const float shoesLeft = Bar(PowerUpType::Shoes).SecondsLeft();
    EXPECT_NEAR(shoesLeft, 10 - 2 - 3 / 60.0f, 1e-3f);

    // 0.1 s later the runner is asked about its camera and closes the opening stumble window.
    Frames(5);
    EXPECT_EQ(listener.cameraChecks, 0);
    Frames(2);
    EXPECT_EQ(listener.cameraChecks, 1);
    Seconds(0.3);
    EXPECT_FLOAT_EQ(Model().StumbleTime(), Model().StumbleTolerance());
    EXPECT_EQ(CameraState(), "PlayStateDynamic");

    Seconds(0.7);  // one second after the pick-up
    EXPECT_NEAR(Hero().Position().y, 10, 1e-3f);
    Seconds(3);
    EXPECT_NEAR(Hero().Position().y, 10, 1e-3f) << "no gravity while flying";
    EXPECT_GE(listener.runnerGold, 5) << "the trail leads the flight";
    EXPECT_NEAR(Bar(PowerUpType::Shoes).SecondsLeft(), shoesLeft, 1e-4f);

    Seconds(6);  // the wings' 10 s ended 7 frames ago (607 frames since the pick-up)
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Wings));
    EXPECT_TRUE(Body().UseGravity());
    EXPECT_FALSE(Model().RollLockStatus());
    EXPECT_EQ(listener.flyAnimations, (std::vector<bool>{true, false}));
    EXPECT_EQ(listener.followYAxis, (std::vector<bool>{true, false}));
    EXPECT_TRUE(PowerUps().IsActive(PowerUpType::Shoes)) << "the shoes go on";
    EXPECT_TRUE(Bar(PowerUpType::Shoes).IsRunning());
    EXPECT_NEAR(Bar(PowerUpType::Shoes).SecondsLeft(), shoesLeft - 7 / 60.0f, 1e-3f) << "with the time it had left";
    EXPECT_TRUE(trail) << "the trail lingers a second";
    Seconds(1.1);
    EXPECT_FALSE(trail);
    Seconds(shoesLeft);
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Shoes));
    EXPECT_FLOAT_EQ(Model().JumpPower(), 10);
}

// Shoes that never ran stay off when the wings end (no sweep without a bar to end it).
TEST_F(PowerUpBehaviours, TheEndOfWingsLeavesShoesThatNeverRanOff) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Wings);
    Seconds(10.1);
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Wings));
    EXPECT_FALSE(PowerUps().IsActive(PowerUpType::Shoes));
    EXPECT_FALSE(Bar(PowerUpType::Shoes).HasBar());
    EXPECT_FALSE(Bar(PowerUpType::Shoes).IsShown());
}

TEST_F(PowerUpBehaviours, ShoesRaiseTheJumpAndSweepUpWhatLiesBelowTheHero) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Shoes);
    EXPECT_EQ(listener.jumpPowers, std::vector<int>{15});
    EXPECT_FLOAT_EQ(Model().JumpPower(), 15);

    // A coin 40 below the Hero, in its column.
    engine::Handle<engine::SceneObject> coin(Spawn(COIN, HeroAt({0, -40, 0.2f})));
    const engine::Vec3 target = HeroAt({0, 0, 2.5f});  // the sweep runs before the Hero moves on
    Frames(1);
    EXPECT_FALSE(coin->GetComponent<engine::SphereCollider>()->Enabled());
    Frames(6);
    ASSERT_TRUE(coin);
    EXPECT_NEAR(coin->GetTransform().Position().x, target.x, 1e-3f);
    EXPECT_NEAR(coin->GetTransform().Position().y, target.y, 0.05f);
    EXPECT_NEAR(coin->GetTransform().Position().z, target.z, 1e-3f);
    EXPECT_EQ(listener.powerUpGold, 1);
    EXPECT_FALSE(coin->GetComponent<engine::MeshRenderer>()->Enabled());
    Seconds(0.6);
    EXPECT_FALSE(coin);
    EXPECT_EQ(listener.powerUpGold, 1) << "counted once";

    // A pick-up swept up starts as if the Hero had met it, with the power-up sound.
    engine::Handle<engine::SceneObject> magnet(
        Spawn("GameResources/PlayState/PickUps/PowerUpMagnet", HeroAt({0, -30, 0.3f})));
    Frames(8);
    EXPECT_FALSE(magnet);
    EXPECT_TRUE(PowerUps().IsStart(PowerUpType::Magnet));
    EXPECT_TRUE(Bar(PowerUpType::Magnet).IsShown());
    ASSERT_NE(audio.LastPlayed(), nullptr);
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "PowerUp");

    // A coin beside the column stays.
    engine::Handle<engine::SceneObject> aside(Spawn(COIN, HeroAt({2.5f, -20, 0})));
    PowerUps().Magnet()->Deactive();
    Frames(10);
    EXPECT_TRUE(aside->GetComponent<engine::SphereCollider>()->Enabled());

    Seconds(10);
    EXPECT_EQ(listener.jumpPowers, (std::vector<int>{15, 10}));
    EXPECT_FLOAT_EQ(Model().JumpPower(), 10);
}

TEST_F(PowerUpBehaviours, TheMagnetPullsInTheCoinsWithinReachOnly) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Magnet);
    // The reach is 8 from 1.5 ahead of the Hero; a coin's sphere is 0.49 across its radius.
    engine::Handle<engine::SceneObject> near(Spawn(COIN, HeroAt({8.3f, 0.8f, 1.5f})));
    engine::Handle<engine::SceneObject> far(Spawn(COIN, HeroAt({-8.6f, 0.8f, 1.5f})));
    engine::Handle<engine::SceneObject> shoes(
        Spawn("GameResources/PlayState/PickUps/PowerUpShoes", HeroAt({3.3f, 1, 4})));
    const engine::Vec3 target = HeroAt({0, 0.35f, 6});
    Frames(13);
    EXPECT_EQ(listener.powerUpGold, 1);
    ASSERT_TRUE(near);
    EXPECT_NEAR(near->GetTransform().Position().x, target.x, 1e-3f);
    EXPECT_NEAR(near->GetTransform().Position().z, target.z, 1e-3f);
    EXPECT_TRUE(far->GetComponent<engine::SphereCollider>()->Enabled());
    // A pick-up is left for the Hero to take.
    ASSERT_TRUE(shoes);
    EXPECT_TRUE(shoes->GetComponent<engine::SphereCollider>()->Enabled());
    Seconds(1);
    EXPECT_EQ(listener.powerUpGold, 1);
    EXPECT_FALSE(near);
}

// A coin the Hero has just taken keeps sounding (collider on) for half a second: a sweep that
// starts meanwhile must not count it again.
TEST_F(PowerUpBehaviours, ACoinTheHeroHasTakenIsNotCountedAgainByASweep) {
    StartRunWithPowerUps();
    engine::Handle<engine::SceneObject> coin(Spawn(COIN, HeroAt({0, 0.8f, 3})));
    for (int i = 0; i < 30 && listener.runnerGold == 0; ++i) Frames(1);
    ASSERT_EQ(listener.runnerGold, 1);
    ASSERT_TRUE(coin);
    Pick(PowerUpType::Magnet);
    Pick(PowerUpType::Shoes);
    Seconds(0.6);
    EXPECT_EQ(listener.Gold(), 1);
    EXPECT_FALSE(coin);
}

TEST_F(PowerUpBehaviours, DoublePointsScoreThirtyASecondUntilTheirBarRunsOut) {
    StartRunWithPowerUps();
    Pick(PowerUpType::DoublePoints);
    EXPECT_EQ(listener.doubles, std::vector<int>{2});
    EXPECT_EQ(Model().ScoreMultipler(), 2);
    listener.points = 0;
    Frames(60);
    EXPECT_EQ(listener.points, 30);
    Seconds(9.1);
    EXPECT_EQ(listener.doubles, (std::vector<int>{2, 1}));
    EXPECT_EQ(Model().ScoreMultipler(), 1);
    listener.points = 0;
    Frames(60);
    EXPECT_EQ(listener.points, 20);
}

TEST_F(PowerUpBehaviours, TheTrampolineThrowsTheHeroStraightUpOverACoinGroup) {
    StartRunWithPowerUps();
    Model().MoveRight();
    Seconds(0.5);
    // Met through its template, as on the track.
    Spawn("GameResources/PlayState/PickUps/SpecialTramboline", HeroAt({0, 0.5f, 3}));
    for (int i = 0; i < 30 && !PowerUps().Tramboline()->IsActive(); ++i) Frames(1);
    ASSERT_TRUE(PowerUps().Tramboline()->IsActive());
    const float z0 = Hero().Position().z;
    // The impulse replaced whatever the Hero had: 30 over its mass of 2, straight up.
    EXPECT_NEAR(Body().Velocity().x, 0, 1e-4f);
    EXPECT_NEAR(Body().Velocity().y, 15, 0.25f);
    EXPECT_NEAR(Body().Velocity().z, 0, 1e-4f);
    ASSERT_EQ(PowerUps().Tramboline()->Groups().size(), 1u);
    engine::SceneObject* group = PowerUps().Tramboline()->Groups()[0].Get();
    ASSERT_NE(group, nullptr);
    EXPECT_NEAR(group->GetTransform().Position().x, 0, 1e-4f);
    EXPECT_NEAR(group->GetTransform().Position().y, 0, 1e-4f);
    EXPECT_NEAR(group->GetTransform().Position().z, z0 + 4, 0.5f);
    EXPECT_EQ(listener.followYAxis, std::vector<bool>{true});
    for (PowerUpType type : {PowerUpType::Wings, PowerUpType::Shoes, PowerUpType::Magnet, PowerUpType::DoublePoints})
        EXPECT_FALSE(Bar(type).IsShown()) << "no timer for the special";

    Seconds(1.5);
    EXPECT_GT(Hero().Position().y, 8) << "near the top of the throw";
    Seconds(2.5);
    EXPECT_LT(Hero().Position().y, 0.3f) << "landed";
    EXPECT_GE(listener.runnerGold, 8) << "the coins follow the throw";
    EXPECT_EQ(listener.followYAxis, std::vector<bool>{true}) << "never a false for the special";
}

// What a run spawns for its power-ups does not pile up behind the Hero for as long as the run
// lasts: a passed coin group (or a trail a second pair of wings replaced) goes when the next
// is spawned; one still in reach stays.
TEST_F(PowerUpBehaviours, CoinGroupsAndTrailsTheHeroHasPassedGoWhenTheNextIsSpawned) {
    StartRunWithPowerUps();
    auto& tramboline = *PowerUps().Tramboline();
    PickTrampoline();
    ASSERT_EQ(tramboline.Groups().size(), 1u);
    engine::Handle<engine::SceneObject> first(tramboline.Groups()[0].Get());
    Seconds(1);
    PickTrampoline();
    EXPECT_EQ(tramboline.Groups().size(), 2u) << "the first group still reaches ahead of the Hero";
    Seconds(15);  // far past both
    PickTrampoline();
    Frames(1);
    EXPECT_EQ(tramboline.Groups().size(), 1u);
    EXPECT_FALSE(first.Get()) << "destroyed";

    Pick(PowerUpType::Wings);
    engine::Handle<engine::SceneObject> replaced(PowerUps().Wings()->Trail());
    Seconds(1);
    Pick(PowerUpType::Wings);  // a second pair while the first flies: a new trail ahead
    Frames(1);
    EXPECT_TRUE(replaced.Get()) << "the replaced trail is still ahead";
    Seconds(20);  // far past the replaced trail
    Pick(PowerUpType::Wings);
    Frames(1);
    EXPECT_FALSE(replaced.Get());
    EXPECT_TRUE(PowerUps().Wings()->Trail());
}

// Swept up by the shoes during a flight, a trampoline must not throw a Hero that has no
// gravity to bring it back.
TEST_F(PowerUpBehaviours, ATrampolineMetInFlightLeavesTheHeroAtItsHeight) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Wings);
    Seconds(1.2);
    PickTrampoline();
    EXPECT_NEAR(Body().Velocity().y, 0, 1e-4f);
    Seconds(2);
    EXPECT_NEAR(Hero().Position().y, 10, 1e-3f);
}

// The pick-up templates carry the tags the Hero's trigger knows: run into each in turn.
TEST_F(PowerUpBehaviours, ThePickUpTemplatesStartTheirPowerUpsWhenTheHeroMeetsThem) {
    StartRunWithPowerUps();
    const std::tuple<const char*, PowerUpType> pickUps[] = {
        {"PowerUpDoublePoint", PowerUpType::DoublePoints},
        {"PowerUpMagnet", PowerUpType::Magnet},
        {"PowerUpShoes", PowerUpType::Shoes},
        {"PowerUpWings", PowerUpType::Wings},
    };
    for (auto [name, type] : pickUps) {
        engine::Handle<engine::SceneObject> pickUp(
            Spawn(std::string("GameResources/PlayState/PickUps/") + name, HeroAt({0, 1, 6})));
        ASSERT_TRUE(pickUp);
        EXPECT_EQ(pickUp->Tag(), name);
        Seconds(0.6);
        EXPECT_FALSE(pickUp) << name;
        EXPECT_TRUE(PowerUps().IsStart(type)) << name;
        EXPECT_TRUE(Bar(type).IsShown()) << name;
    }
}
