// The lifetimes around a run: what an ended run leaves behind in the frame it ends in (its
// objects stand until the frame's end, the next run may already have begun), and what a
// script that destroys the game's objects from outside leaves the game in.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/log.h"
#include "engine/scene/handle.h"
#include "game/Core/hero_collision.h"
#include "game/Core/hero_tutorial_animation.h"
#include "game/Core/menu_state.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;

namespace {

class RunLifetimes : public HeroFixture {
protected:
    void Switch(StateType state) { Controller()->SwitchState(state, nullptr); }
    bool Logged(const std::vector<std::string>& lines, const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
    int Roots(const std::string& name) const {
        return static_cast<int>(std::count_if(scene->Roots().begin(), scene->Roots().end(),
                                              [&](engine::SceneObject* o) { return o->Name() == name; }));
    }
    size_t ModelHandlers() const {
        HeroModel& m = Model();
        return m.GoldIncrease.HandlerCount() + m.ActivePowerUp.HandlerCount() + m.ActiveSpecial.HandlerCount() +
               m.CurrentScoreAmount.HandlerCount() + m.SectionEnter.HandlerCount() + m.OpenFailPanel.HandlerCount() +
               m.RequestFailPanelInfo.HandlerCount() + m.StartMoving.HandlerCount() + m.DestroyMoving.HandlerCount() +
               m.CreateSection.HandlerCount();
    }
};

TEST_F(RunLifetimes, AnEndedRunIsInertAtOnceReachesNoModelAndIsGoneByTheEndOfTheFrame) {
    BuildMainScene();  // a first run ever: the tutorial hand holds the model too
    Frames(1);
    const size_t menuObjects = scene->ObjectCount();
    const size_t menuLive = engine::detail::HandleTable::LiveCount();
    for (int visit = 1; visit <= 3; ++visit) {
        SCOPED_TRACE(visit);
        Switch(StateType::PlayState);
        Frames(visit * 60);  // within the start routine, in the tutorial, well into a run
        for (int s = 0; s < visit; ++s) Runner()->World()->OnCreateSection();  // the track grows
        EXPECT_GT(ModelHandlers(), 0u);
        HeroView* view = Runner()->View();
        ASSERT_NE(view, nullptr);
        ASSERT_EQ(view->Model, &Model());
        engine::Handle<HeroCollision> relay(Hero().GetSceneObject().GetComponent<HeroCollision>());
        engine::Handle<TutorialAnimation> hand(Find("HeroView/AnimationEvent")->GetComponent<TutorialAnimation>());
        engine::Handle<WorldView> world(Runner()->World()->View());
        ASSERT_TRUE(relay && hand && world);

        Switch(StateType::MenuState);
        // Still there until the frame ends, but cut off from the model and out of play.
        ASSERT_TRUE(relay && hand && world);
        EXPECT_EQ(view->Model, nullptr);
        EXPECT_EQ(relay->HeroModel, nullptr);
        EXPECT_EQ(hand->Model, nullptr);
        EXPECT_FALSE(view->LateUpdated.HasHandlers());
        EXPECT_EQ(ModelHandlers(), 0u);
        EXPECT_FALSE(view->GetSceneObject().ActiveInHierarchy());
        EXPECT_TRUE(world->GetSceneObject().IsDestroyPending());

        Frames(1);
        EXPECT_FALSE(relay || hand || world);
        EXPECT_EQ(scene->ObjectCount(), menuObjects) << "no view or track section of the run is left";
        EXPECT_EQ(engine::detail::HandleTable::LiveCount(), menuLive) << "nor any component";
    }
    EXPECT_EQ(Play().Visits(), 3);
}

TEST_F(RunLifetimes, ARunBegunInTheFrameThePreviousOneEndedIsUnharmedByIt) {
    EnterPlay(false);
    Frames(START_FRAMES + 30);
    ASSERT_TRUE(Model().IsRun());
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        Model().MoveDown();  // a collider restore waits on the routine host
        Switch(StateType::MenuState);
        Switch(StateType::PlayState);  // frees the previous run's model now
        // Both Heroes overlap where they start; the old body must not knock the new one over.
        Frames(START_FRAMES + 40);
        EXPECT_TRUE(Model().IsRun());
        EXPECT_TRUE(Model().CanInput());
        EXPECT_EQ(HeroLayer(), "Live");
        EXPECT_EQ(Roots("HeroView"), 1);
    }
}

TEST_F(RunLifetimes, DestroyingTheGameControllerEndsTheRunAndItsRoutinesAndTheCanvas) {
    EnterPlay(false);
    Frames(10);  // the start routine waits on the controller
    const size_t routines = scene->Routines().Count();
    ASSERT_GT(routines, 0u);
    engine::Log::StartCapture();
    scene->Destroy(&Controller()->GetSceneObject());
    Frames(1);
    auto lines = engine::Log::StopCapture();
    EXPECT_TRUE(Logged(lines, "GameController destroyed: PlayState ends and no state follows"));
    EXPECT_EQ(GameController::Instance(), nullptr);
    EXPECT_EQ(Roots("HeroView") + Roots("CanvasBoth") + Roots("GameController"), 0);
    EXPECT_EQ(Roots("SoundManager"), 1);
    EXPECT_LT(scene->Routines().Count(), routines);
    const size_t left = scene->ObjectCount();
    Frames(300);
    EXPECT_EQ(scene->ObjectCount(), left);
}

TEST_F(RunLifetimes, ADestroyedHeroViewStopsTheRunAndTheOtherModulesCanStillCallIt) {
    StartRun();
    const int score = Model().TotalScore();
    engine::Log::StartCapture();
    scene->Destroy(&Runner()->View()->GetSceneObject());
    Frames(1);
    auto lines = engine::Log::StopCapture();
    EXPECT_TRUE(Logged(lines, "HeroView destroyed during a run: the run stops"));
    EXPECT_EQ(Runner()->View(), nullptr);
    // What the power-up, earned-gold and fail-panel modules may still send.
    HeroController& runner = *Runner();
    RequestHeroInfo info;
    runner.OnRequestHeroInfo(info);
    EXPECT_EQ(info.HeroTransform, nullptr);
    CheckCamera camera;
    runner.OnCheckStaticCamera(camera);
    runner.OnHeroFollowYAxis(true);
    runner.OnHeroFlyAnimation(true);
    runner.OnPlayParticle();
    runner.OnContinueGame();
    runner.OnSetJumpPower(12);
    Frames(60);
    EXPECT_EQ(Model().TotalScore(), score);

    Switch(StateType::MenuState);
    Switch(StateType::PlayState);
    Frames(START_FRAMES);
    EXPECT_TRUE(Model().IsRun());
}

TEST_F(RunLifetimes, ADestroyedCanvasIsMadeAnewForTheNextPanel) {
    BuildMainScene();
    Frames(1);
    scene->Destroy(&Controller()->CanvasBoth()->GetSceneObject());
    Frames(1);
    EXPECT_EQ(Roots("CanvasBoth"), 0);
    engine::Log::StartCapture();
    engine::Transform* canvas = Controller()->CanvasBoth();
    auto lines = engine::Log::StopCapture();
    ASSERT_NE(canvas, nullptr);
    EXPECT_EQ(canvas->GetSceneObject().Name(), "CanvasBoth");
    EXPECT_EQ(Controller()->CanvasBoth(), canvas);
    EXPECT_EQ(Roots("CanvasBoth"), 1);
    EXPECT_TRUE(Logged(lines, "GameController: the shared canvas is gone; a new one is made"));
}

}  // namespace
