// How the Hero meets the world: hit classification by bounds, the outcome of a hit (nothing,
// stumble, climb, death), the five-second stumble window, death and the fail panel's
// figures, and the trigger table (coins, pick-ups, markers).
#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/render/mesh_renderer.h"
#include "hero_fixture.h"
#include "game/Core/PowerUps/power_up_controller.h"
#include "game/UI/CurrentScore/current_score_controller.h"
#include "game/UI/EarnGold/earn_gold_controller.h"

using namespace ToviRunner::Core;
using ToviRunner::Data::PowerUpType;

namespace {
// Stands in for the play modules on the other ends of the runner's events.
struct Listener {
    std::vector<std::pair<int, int>> failPanels;
    std::vector<PowerUpType> powerUps;
    std::vector<SpecialType> specials;
    int gold = 0;
    int points = 0;
    // The figures OnRequestFailPanelInfo answers with; set them before the hit.
    int32_t goldToReport = 0, scoreToReport = 0;
    void OnOpenFailPanel(int gold, int score) { failPanels.emplace_back(gold, score); }
    // The record comes by reference, so writing its fields is the reply; the raiser reads them
    // once the call returns.
    void OnRequestFailPanelInfo(RequestFailPanelInfo& r) {
        r.CurrentGold = goldToReport;
        r.CurrentScore = scoreToReport;
    }
    void OnGoldIncrease(int amount) { gold += amount; }
    void OnActivePowerUp(PowerUpType t) { powerUps.push_back(t); }
    void OnActiveSpecial(SpecialType t) { specials.push_back(t); }
    void OnCurrentScoreAmount(int amount) { points += amount; }
    // Needs a live runner, so tests call it after StartRun. Events that go by before then are not
    // counted.
    void Connect(HeroController& c) {
        c.OpenFailPanel.Add<&Listener::OnOpenFailPanel>(this);
        c.RequestFailPanelInfo.Add<&Listener::OnRequestFailPanelInfo>(this);
        c.GoldIncrease.Add<&Listener::OnGoldIncrease>(this);
        c.ActivePowerUp.Add<&Listener::OnActivePowerUp>(this);
        c.ActiveSpecial.Add<&Listener::OnActiveSpecial>(this);
        c.CurrentScoreAmount.Add<&Listener::OnCurrentScoreAmount>(this);
    }
};
}  // namespace

class HeroCollisions : public HeroFixture {
protected:
    // A trigger ahead of the Hero in its lane.
    engine::SceneObject* TriggerAhead(const std::string& name, const char* tag, float ahead) {
        engine::SceneObject* o = scene->CreateObject(name);
        o->SetLayer(engine::ProjectSettings::Current().NameToLayer("Collectable"));
        o->SetTag(tag);
        // Placed from where the Hero stands now, not from the start of the track. At the run speed
        // of 17 units a second, 3 ahead is reached in under 0.2 s.
        o->GetTransform().SetPosition({Hero().Position().x, 0.8f, Hero().Position().z + ahead});
        o->AddComponent<engine::SphereCollider>()->SetIsTrigger(true);
        return o;
    }
    // A box grazing the Hero's right side (0.1 into it), `ahead` units in front.
    engine::SceneObject* SideHitAhead(const std::string& name, float ahead) {
        return Box(name, {Hero().Position().x + 1.5f, 1, Hero().Position().z + ahead}, {2.4f, 2, 1});
    }
    Listener listener;
};

TEST_F(HeroCollisions, HitsAreClassifiedByTheOverlapOfBounds) {
    EnterPlay();  // standing at z 2: the capsule spans x -0.35..0.25, y 0..1.7, z 1.7..2.3
    struct Case {
        engine::Vec3 min, max;
        HitX x;
        HitY y;
        HitZ z;
    };
    // In x the overlap's centre is measured along the obstacle: the box from -3 to 0 overlaps at
    // -0.35..0, near its own right end, so it is Right although that is the Hero's left half. In y
    // and z it is measured along the capsule: 1.2..1.7 has its centre at 1.45 of 1.7, so Up. The
    // third box is Right at 0.225 of 0.5, short of its middle, so a split into equal thirds would
    // fail here.
    const Case cases[] = {
        {{-2, 0, 0}, {2, 0.5f, 10}, HitX::Mid, HitY::Low, HitZ::Mid},            // wide, low
        {{0, 0, 0}, {0.5f, 1, 10}, HitX::Left, HitY::Down, HitZ::Mid},           // 0.5 wide, centre 0.125 in
        {{-0.2f, 0.5f, 0}, {0.3f, 1.5f, 10}, HitX::Right, HitY::Mid, HitZ::Mid},  // 0.5 wide, centre 0.225 in
        {{-3, 1.2f, 2.2f}, {0, 3, 5}, HitX::Right, HitY::Up, HitZ::Forward},
        {{-0.1f, 0, -5}, {2.9f, 3, 1.8f}, HitX::Left, HitY::Mid, HitZ::Backward},
    };
    int i = 0;
    for (const Case& c : cases) {
        // The cases give corners, while Box takes a centre and a size.
        engine::Vec3 size = c.max - c.min;
        engine::SceneObject* o = Box("Case" + std::to_string(i++), (c.min + c.max) * 0.5f, size);
        auto& col = *o->GetComponent<engine::BoxCollider>();
        EXPECT_EQ(Model().GetHitX(col), c.x) << o->Name();
        EXPECT_EQ(Model().GetHitY(col), c.y) << o->Name();
        EXPECT_EQ(Model().GetHitZ(col), c.z) << o->Name();
        // Removed at once and with no frame run, so the Hero stays at z 2 and no case is met as a
        // real obstacle.
        scene->DestroyImmediate(o);
    }
}

TEST_F(HeroCollisions, AFrontalHitKillsAndOpensTheFailPanelWithTheListenersFigures) {
    StartRun();
    Seconds(5.2);  // the window is closed: death does not depend on it
    listener.Connect(*Runner());
    listener.goldToReport = 7;
    listener.scoreToReport = 42;
    BoxAhead("Wall", -0.05f, 4, {2.4f, 3, 1});
    float zAtHit = 0;
    // The wall's near face is 3.5 ahead, about 0.2 s of running, so 30 frames are ample. The
    // position is taken after each frame, including the one that ends the run, which makes it the
    // place of death.
    for (int i = 0; i < 30 && Model().IsRun(); ++i) {
        Frames(1);
        zAtHit = Hero().Position().z;
    }
    ASSERT_FALSE(Model().IsRun());
    EXPECT_FALSE(Model().CanInput());
    EXPECT_EQ(HeroLayer(), "Death");
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "DeathLower");
    EXPECT_FLOAT_EQ(HeroAnimator().GetLayerWeight(1), 0);
    EXPECT_EQ(listener.failPanels, (std::vector<std::pair<int, int>>{{7, 42}}));
    Seconds(1.2);
    // The tolerance is a little more than one frame of running, 17 / 60 or about 0.28.
    EXPECT_NEAR(Hero().Position().z, zAtHit - 2, 0.35f) << "knocked back 2, then still";
    EXPECT_NEAR(Model().SecurityOffset(), 14, 1e-3f);
    EXPECT_EQ(listener.failPanels.size(), 1u);
}

TEST_F(HeroCollisions, TheFailPanelGetsTheTotalsTheRunHudHeldAtTheDeath) {
    StartRun();
    Listener panel;
    // Only the panel event is connected: a full Connect would also answer the request for figures,
    // with this listener's zeros.
    Runner()->OpenFailPanel.Add<&Listener::OnOpenFailPanel>(&panel);
    Runner()->GoldIncrease.Raise(3);  // three coins, each worth two in a run
    BoxAhead("Wall", -0.05f, 3, {2.4f, 3, 1});
    Seconds(0.5);
    ASSERT_FALSE(Model().IsRun());
    // Read some time after the death, so matching the panel's figure also shows that the score
    // stopped growing when the run ended.
    const int32_t score = Play().CurrentScoreController()->View()->CurrentScore();
    EXPECT_GT(score, 0);
    EXPECT_EQ(Play().EarnGoldController()->View()->EarnGoldAmount(), 6);
    EXPECT_EQ(panel.failPanels, (std::vector<std::pair<int, int>>{{6, score}}));
}

TEST_F(HeroCollisions, ASecondSideHitWithinFiveSecondsKillsAndOneAfterStumblesAgain) {
    StartRun();
    // The stumble clock also starts low with the run, so a side hit in the first five seconds
    // would count as the second one.
    Seconds(5.2);
    SideHitAhead("First", 3);
    Seconds(0.4);
    ASSERT_TRUE(Model().IsRun());
    EXPECT_LT(Model().StumbleTime(), 0.3f) << "the first side hit opened the window";
    EXPECT_TRUE(Model().IsDanger());
    SideHitAhead("Late", 5.2f * 17 + 3);  // met about 5.4 s later: the window has closed
    // 5.2 * 17 + 3 is 91.4 units. The wait ends just after that box is met, so the clock has
    // restarted and reads under 1, which leaves the next box well inside the new window.
    Seconds(5.6);
    EXPECT_TRUE(Model().IsRun()) << "a side hit after the window stumbles again";
    EXPECT_LT(Model().StumbleTime(), 1);
    SideHitAhead("Soon", 3);
    Seconds(0.4);
    EXPECT_FALSE(Model().IsRun()) << "a second side hit inside the window kills";
}

TEST_F(HeroCollisions, AStumbleTaggedObstacleStumblesOnceEvenHeadOn) {
    StartRun();
    Seconds(5.2);
    // The last two arguments are layer and tag. The box stands squarely in the lane, where the
    // untagged wall kills, so the tag alone makes the difference.
    BoxAhead("Cone", -0.05f, 3, {0.9f, 0.7f, 0.9f}, "Obstacle", "Stumble");
    Seconds(0.5);
    EXPECT_TRUE(Model().IsRun());
    // Without a stumble the clock would read over 5 by now.
    EXPECT_LT(Model().StumbleTime(), 0.5f);
    EXPECT_EQ(Model().LastHitX(), HitX::None);
}

TEST_F(HeroCollisions, GroundTaggedSolidsAreNeverClassified) {
    StartRun();
    BoxAhead("Kerb", -0.05f, 3, {2.4f, 3, 1}, "Obstacle", "Ground");
    Seconds(0.5);
    EXPECT_TRUE(Model().IsRun());
    // The box is met after about 0.13 s, so a stumble there would leave the clock near 0.37, below
    // this bound.
    EXPECT_GE(Model().StumbleTime(), 0.4f) << "no stumble either";
}

TEST_F(HeroCollisions, ACoinCountsOncePlaysAtTheStoredVolumeAndGoesHalfASecondLater) {
    store.SetFloat("SFXVolume", 0.25f);
    StartRun();
    listener.Connect(*Runner());
    engine::SceneObject* coin = TriggerAhead("Coin", "Gold", 3);
    auto* mesh = coin->AddComponent<engine::MeshRenderer>();
    auto* audio = coin->AddComponent<engine::AudioSource>();
    // The coin is destroyed during the test, so its life is followed by handle. The raw mesh and
    // audio pointers are read only after the handle is found still valid.
    engine::Handle<engine::SceneObject> handle(coin);
    Seconds(0.3);
    EXPECT_EQ(listener.gold, 1);
    ASSERT_TRUE(handle);
    EXPECT_FALSE(mesh->Enabled());
    EXPECT_FLOAT_EQ(audio->Volume(), 0.25f);
    // The pick-up came less than 0.2 s into the first 0.3 s, so this wait takes it past the half
    // second.
    Seconds(0.5);
    EXPECT_FALSE(handle);
    EXPECT_EQ(listener.gold, 1);
}

TEST_F(HeroCollisions, PickUpsRaiseTheirEventsAndGoAtOnceAndUnknownTriggersGo) {
    StartRun();
    // The runner's own events: the run's power-up module would lift the Hero over the rest.
    Runner()->ActivePowerUp.Remove<&ToviRunner::Core::PowerUpController::OnActivePowerUp>(Play().PowerUpController());
    Runner()->ActiveSpecial.Remove<&ToviRunner::Core::PowerUpController::OnActiveSpecial>(Play().PowerUpController());
    listener.Connect(*Runner());
    const std::tuple<const char*, PowerUpType> powerUps[] = {
        {"PowerUpShoes", PowerUpType::Shoes},
        {"PowerUpWings", PowerUpType::Wings},
        {"PowerUpMagnet", PowerUpType::Magnet},
        {"PowerUpDoublePoint", PowerUpType::DoublePoints},
    };
    std::vector<engine::Handle<engine::SceneObject>> handles;
    // Spaced 3 apart so they are met one by one in list order, which the expected vectors rely on.
    // The last lies 18 ahead, about 1.1 s away, within the 1.5 s run.
    float ahead = 3;
    for (auto [tag, type] : powerUps) {
        handles.emplace_back(TriggerAhead(tag, tag, ahead));
        ahead += 3;
    }
    handles.emplace_back(TriggerAhead("Trampoline", "SpecialTramboline", ahead));
    // A tag with no pick-up event: the object must go, yet add nothing to either list.
    handles.emplace_back(TriggerAhead("Stray", "Finish", ahead + 3));
    Seconds(1.5);
    EXPECT_EQ(listener.powerUps, (std::vector<PowerUpType>{PowerUpType::Shoes, PowerUpType::Wings,
                                                           PowerUpType::Magnet, PowerUpType::DoublePoints}));
    EXPECT_EQ(listener.specials, (std::vector<SpecialType>{SpecialType::Tramboline}));
    for (const auto& h : handles) EXPECT_FALSE(h);
}

TEST_F(HeroCollisions, MarkersRemoveTheSectionLeftAndStartAndStopMovingObstacles) {
    StartRun();
    struct Track {
        std::vector<std::pair<engine::Vec3, float>> starts;
        int destroys = 0;
        std::vector<engine::Transform*> entered;
        void OnStartMoving(engine::Vec3 p, float speed) { starts.emplace_back(p, speed); }
        void OnDestroyMoving() { ++destroys; }
        void OnSectionEnter(engine::Transform* t, float) { entered.push_back(t); }
    } track;
    Model().StartMoving.Add<&Track::OnStartMoving>(&track);
    Model().DestroyMoving.Add<&Track::OnDestroyMoving>(&track);
    Model().SectionEnter.Add<&Track::OnSectionEnter>(&track);
    engine::SceneObject* section = scene->CreateObject("OldSection");
    // Taken while the section exists. By the time of the comparison it is destroyed, so the
    // pointer must not be followed.
    engine::Transform* sectionTransform = &section->GetTransform();
    engine::SceneObject* exit = TriggerAhead("Exit", "ExitSection", 3);
    // The marker is a child of the section, and it is this parent that must be reported and
    // removed.
    exit->GetTransform().SetParent(&section->GetTransform());
    engine::Handle<engine::SceneObject> old(section);
    engine::SceneObject* start = TriggerAhead("Start", "MovingStart", 6);
    // Copied before the run, so the check does not depend on the marker still being there.
    const engine::Vec3 startAt = start->GetTransform().Position();
    TriggerAhead("Stop", "MovingDestroy", 9);
    Seconds(0.8);
    EXPECT_FALSE(old) << "the section left behind is removed";
    EXPECT_EQ(track.entered, (std::vector<engine::Transform*>{sectionTransform}));  // by address only
    ASSERT_EQ(track.starts.size(), 1u);
    EXPECT_NEAR(track.starts[0].first.z, startAt.z, 1e-4f);
    // The speed handed to moving obstacles is the Hero's run speed.
    EXPECT_FLOAT_EQ(track.starts[0].second, 17);
    EXPECT_EQ(track.destroys, 1);
}
