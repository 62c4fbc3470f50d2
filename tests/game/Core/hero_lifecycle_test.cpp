// One run's life: the start sequence and the first-run tutorial, score and speed, section
// requests, death and continue, the wings routine, and routines that outlive their run.
#include <gtest/gtest.h>

#include "engine/animation/particle_system.h"
#include "game/Core/hero_tutorial_animation.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;

using HeroLifecycle = HeroFixture;

namespace {
// Listener for the run's events, bound by member pointer. It sums the amounts it is sent, so a
// test can compare the events with the model's own total.
struct Points {
    int count = 0;
    int sections = 0;
    void OnCurrentScoreAmount(int n) { count += n; }
    void OnCreateSection() { ++sections; }
};
}  // namespace

TEST_F(HeroLifecycle, ALaterRunStartsMovingAboutOneAndAHalfSecondsAfterItIsBuilt) {
    EnterPlay();
    // Until the run starts, NewHero stands in for the running figure. The start swaps them, and
    // the later null check shows that NewHero is gone, not merely hidden.
    EXPECT_FALSE(Find("HeroView/HeroTransform/HeroRotate/HeroAnimator/HeroGraphicTransform")->ActiveSelf());
    EXPECT_TRUE(Find("HeroView/NewHero")->ActiveSelf());
    Frames(60);
    EXPECT_EQ(CameraState(), "FearState");
    EXPECT_FALSE(Model().IsRun());
    Frames(31);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_EQ(CameraState(), "PlayStateStatic");
    EXPECT_LT(Model().StumbleTime(), 0.1f) << "the opening window is open";
    EXPECT_TRUE(Find("HeroView/HeroTransform/HeroRotate/HeroAnimator/HeroGraphicTransform")->ActiveInHierarchy());
    EXPECT_EQ(Find("HeroView/NewHero"), nullptr);
    // The window closes 5 s later and the security falls back.
    Seconds(5.1);
    // Exact equality after 5.1 s shows that the clock stops at 5 instead of counting on.
    EXPECT_FLOAT_EQ(Model().StumbleTime(), 5);
    Seconds(1.1);
    EXPECT_NEAR(Model().SecurityOffset(), 14, 1e-3f);
}

TEST_F(HeroLifecycle, TheFirstRunEverShowsTheTutorialAndMovesOnlyWhenTheHandHasPlayed) {
    EnterPlay(true, /*tutorialSeen=*/false);
    EXPECT_FALSE(store.HasKey("TutorialStart"));
    // 92 frames is one more than the 91 after which a later run is already moving, so here it is
    // the tutorial that holds the Hero back.
    Frames(92);
    EXPECT_EQ(store.GetInt("TutorialStart"), 1);
    auto* tutorial = Find("HeroView/AnimationEvent")->GetComponent<TutorialAnimation>();
    EXPECT_TRUE(tutorial->IsShowing());
    EXPECT_TRUE(Find("HeroView/AnimationEvent/ParentAnimator")->ActiveSelf());
    EXPECT_FALSE(Model().IsRun());
    Model().MoveRight();
    EXPECT_EQ(Model().CurrentSide(), Side::Mid) << "swipes are ignored during the tutorial";
    const float z = Hero().Position().z;
    Seconds(2);
    EXPECT_FALSE(Model().IsRun());
    EXPECT_NEAR(Hero().Position().z, z, 1e-4f);
    // 2 s and then 2.6 s bracket the hand's 2.5 s, so the run can start neither well before the
    // hand ends nor long after.
    Seconds(0.6);  // the hand animation lasts 2.5 s
    EXPECT_TRUE(Model().IsRun());
    EXPECT_FALSE(Find("HeroView/AnimationEvent/ParentAnimator")->ActiveSelf());
    Frames(2);
    EXPECT_GT(Hero().Position().z, z);
}

// 20 points a second is one point every third frame at 60 frames a second. Doubling with the
// argument 2 gives 30, one and a half times the rate. The listener is never reset, so its last
// count is 20 + 30 = 50.
TEST_F(HeroLifecycle, ScoresTwentyPointsASecondAndThirtyWithDoublePoints) {
    StartRun();
    Points points;
    Runner()->CurrentScoreAmount.Add<&Points::OnCurrentScoreAmount>(&points);
    const int before = Model().TotalScore();
    Frames(60);
    EXPECT_EQ(Model().TotalScore() - before, 20);
    EXPECT_EQ(points.count, 20);
    Runner()->OnDoubleCurrentScore(2);
    Frames(60);
    EXPECT_EQ(points.count, 20 + 30);
}

TEST_F(HeroLifecycle, SpeedBandsRampOnceEachFromTheirOwnStart) {
    StartRun();
    Model().SetTotalScoreForTest(497);
    // Three frames add one point, giving 498, still inside the first band. The nine after them add
    // three more, giving 501, which starts the ramp.
    Frames(3);
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 17) << "up to 500 the speed is held at 17";
    Frames(9);  // 501 is passed: the 17-to-20 ramp runs for 5 s
    EXPECT_GT(Model().TotalScore(), 500);
    // Half of the 5 s ramp from 17 to 20 would be 18.5 if linear; the loose bounds only require
    // that the speed is well under way.
    Seconds(2.5);
    EXPECT_GT(Model().HeroSpeed(), 17.5f);
    EXPECT_LT(Model().HeroSpeed(), 19.5f);
    Seconds(2.7);
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 20);
    Model().SetTotalScoreForTest(1501);
    // At 20 points a second, 5.2 s adds about 104 to 1501, so the score stays below 2500 and the
    // next ramp cannot begin early.
    Seconds(5.2);
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 23);
    // 1200 lies in the 17-to-20 band. If that ramp could start again, the speed would drop back
    // towards 17 within this half second.
    Model().SetTotalScoreForTest(1200);  // flags are never cleared: no second ramp
    Seconds(0.5);
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 23);
    Model().SetTotalScoreForTest(2501);
    Seconds(5.2);
    EXPECT_FLOAT_EQ(Model().HeroSpeed(), 25);
}

TEST_F(HeroLifecycle, ASectionIsRequestedEachTime163UnitsArePassed) {
    StartRun();
    Points points;
    Model().CreateSection.Add<&Points::OnCreateSection>(&points);
    // One frame at 17 units a second covers about 0.28, taking the Hero from 162.9 past 163. The
    // section amount then goes from 1 to 2, which puts the next threshold at 2 x 163 = 326.
    Hero().SetPosition({-0.05f, 0.04f, 162.9f});
    Frames(1);
    EXPECT_EQ(points.sections, 1);
    EXPECT_EQ(Model().SectionAmount(), 2);
    Hero().SetPosition({-0.05f, 0.04f, 500});  // past 326 and 489: at most one a frame
    Frames(1);
    EXPECT_EQ(points.sections, 2);
    Frames(1);
    EXPECT_EQ(points.sections, 3);
    // With the amount at 4 the next threshold is 652, so a Hero near 500 asks for nothing more.
    Frames(1);
    EXPECT_EQ(points.sections, 3);
    EXPECT_EQ(Model().SectionAmount(), 4);
}

TEST_F(HeroLifecycle, AContinueClearsNearbyDangerAndGivesInputBackHalfASecondLater) {
    StartRun();
    BoxAhead("Wall", -0.05f, 3, {2.4f, 3, 1});
    Seconds(1.5);  // dead, and the knock-back and the security's retreat are over
    ASSERT_FALSE(Model().IsRun());
    const int score = Model().TotalScore();
    // Handles turn false once their object is destroyed, so they can be tested after the continue
    // where raw pointers would dangle. Both boxes stand in the right lane, out of the Hero's path,
    // at 15 and 30 ahead to bracket the cleared distance.
    engine::Handle<engine::SceneObject> near(BoxAhead("Near", 3.3f, 15, {2.4f, 3, 2}, "Vehicle"));
    engine::Handle<engine::SceneObject> far(BoxAhead("Far", 3.3f, 30, {2.4f, 3, 2}, "Vehicle"));
    Runner()->OnContinueGame();
    EXPECT_EQ(HeroLayer(), "Live");
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "Run");
    EXPECT_GT(Find("HeroView/HeroTransform/ClearDangerParticle")->GetComponent<engine::ParticleSystem>()->EmittedCount(), 0);
    Frames(1);
    EXPECT_FALSE(near);
    EXPECT_TRUE(far);
    EXPECT_FALSE(Model().CanInput());
    // With the frame above this makes about 0.47 s, just short of the half second; the next 0.1 s
    // passes it.
    Seconds(0.45);
    EXPECT_FALSE(Model().IsRun());
    EXPECT_EQ(Model().TotalScore(), score) << "a continue keeps the score; nothing scores while waiting";
    Seconds(0.1);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_TRUE(Model().CanInput());
    EXPECT_FLOAT_EQ(Model().SecurityOffset(), 14);
}

TEST_F(HeroLifecycle, WingsReportTheCameraAndCloseTheOpeningWindowEarly) {
    StartRun();
    ASSERT_LT(Model().StumbleTime(), 5);
    CheckCamera check;
    Runner()->OnCheckStaticCamera(check);
    EXPECT_TRUE(check.Static);
    Runner()->OnHeroFollowYAxis(true);
    EXPECT_FLOAT_EQ(Model().IncreaseSpeed(), 4);
    EXPECT_TRUE(HeroAnimator().GetBool("Fly"));
    // Only a quarter of a second passes, so a stumble clock at 5 must have been set by the wings
    // and not reached by counting.
    Seconds(0.25);
    EXPECT_FLOAT_EQ(Model().StumbleTime(), 5);
    EXPECT_FALSE(Model().IsDanger());
    EXPECT_NEAR(Model().GoldParticle()->GetTransform().LocalPosition().y, 0.045f, 1e-6f);
    Runner()->OnHeroFollowYAxis(false);
    // No frame runs in between: switching the wings off restores the speed and the particle's
    // height within the call.
    EXPECT_FLOAT_EQ(Model().IncreaseSpeed(), 0);
    EXPECT_NEAR(Model().GoldParticle()->GetTransform().LocalPosition().y, 0.015f, 1e-6f);
}

TEST_F(HeroLifecycle, TheFlyAnimationGoesThroughTheGateThatAStumbleHolds) {
    StartRun();
    // Past the 5 s opening window, so the edge stumble below is not fatal and the run lives on to
    // test the gate.
    Seconds(5.2);
    Model().MoveLeft();
    Seconds(0.3);
    Model().MoveLeft();  // the outer edge: a stumble, which holds the gate
    ASSERT_TRUE(Model().StopAllState());
    Runner()->OnHeroFlyAnimation(true);
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "StumbleOffLeft");
    Seconds(0.6);  // the stumble has played through: the late pass opens the gate
    EXPECT_FALSE(Model().StopAllState());
    // The request is sent again, since the one made during the stumble did not change the
    // animation.
    Runner()->OnHeroFlyAnimation(true);
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "Fly");
}

TEST_F(HeroLifecycle, HeroInfoIsFilledBeforeInitialisation) {
    BuildMainScene();
    Frames(1);
    HeroFactory& factory = HeroFactory::Instance();
    // The parts come straight from the factory and no initialising call is made, so the Hero's
    // transform and body must already be there for other modules to ask for.
    auto controller = factory.CreateHeroController(factory.CreateHeroModel(), factory.CreateHeroView(nullptr));
    RequestHeroInfo info;
    controller->OnRequestHeroInfo(info);
    ASSERT_NE(info.HeroTransform, nullptr);
    EXPECT_EQ(info.HeroTransform->GetSceneObject().Name(), "HeroTransform");
    EXPECT_NE(info.HeroRigidBody, nullptr);
    // No play state was entered to clean up this view, so the test destroys its object itself.
    scene->Destroy(&controller->View()->GetSceneObject());
}

TEST_F(HeroLifecycle, LeavingThePlayStateEndsTheRunsObjectsAndItsWaitingRoutinesTouchNothing) {
    EnterPlay();
    Frames(10);  // the start routine is waiting on the routine host
    Model().MoveDown();
    Controller()->SwitchState(StateType::MenuState, nullptr);
    // Destroyed objects stand until the end of the frame, so one frame must pass before the
    // searches come back empty.
    Frames(1);
    EXPECT_EQ(Find("HeroView"), nullptr);
    EXPECT_EQ(Find("WorldView"), nullptr);
    // The start routine needs about 91 frames and has had 10, so 120 more carry it past every
    // point where it would have acted on the ended run.
    Frames(120);  // the routines wake to a run that is gone
    // A new run while the old model's routines may still wait: the new run is unharmed.
    Controller()->SwitchState(StateType::PlayState, nullptr);
    Frames(START_FRAMES);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_EQ(Play().Visits(), 2);
    Controller()->SwitchState(StateType::MenuState, nullptr);
    // About 6.7 s, longer than the 5 s opening window of the run just left. Nothing is asserted
    // afterwards: the check is that these frames run through without a routine reaching freed
    // objects.
    Frames(400);
}
