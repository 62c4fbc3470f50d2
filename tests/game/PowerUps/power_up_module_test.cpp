// The power-up module as a whole: its view under the shared canvas, timer bars from the
// stored upgrade levels, refilling, pausing with the fail panel and resuming exactly what
// ran, the fail panel's request, the dump, and a teardown that leaves nothing of the run.
#include <gtest/gtest.h>

#include <string>

#include "engine/debug/inspector.h"
#include "engine/render/mesh_renderer.h"
#include "engine/ui/rect_transform.h"
#include "game/Data/power_up_data.h"
#include "power_up_fixture.h"

using namespace ToviRunner::Core;
using ToviRunner::Data::PowerUpType;
namespace Data = ToviRunner::Data;

class PowerUpModule : public PowerUpFixture {
protected:
    // Rewrites the stored upgrades record through `edit`.
    template <class Edit>
    void EditUpgrades(Edit edit) {
        Data::CurrentPowerUpData record;
        ASSERT_TRUE(Data::FromJson(store.GetString("PowerUpUpgradeDatas"), record, nullptr));
        edit(record);
        store.SetString("PowerUpUpgradeDatas", Data::ToJson(record));
    }
    static Data::PowerUpData& Entry(Data::CurrentPowerUpData& r, PowerUpType type) {
        for (Data::PowerUpData& e : r.CurrentPowerUpDatas)
            if (e.PowerUpType == type) return e;
        ADD_FAILURE() << "no entry";
        return r.CurrentPowerUpDatas.front();
    }
    struct Continues {
        std::vector<PowerUpType> types;
        void OnContinue(PowerUpType t) { types.push_back(t); }
    };
    // The fail panel's continue: ask, then resume each that ran, in its order.
    void ContinueAfterFailure() {
        ToviRunner::UI::RequestPowerUp request;
        powerUps->OnRequestStartPowerUp(request);
        if (request.IsStartDoublePoint) powerUps->OnAllPowerContinue(PowerUpType::DoublePoints);
        if (request.IsStartMagnet) powerUps->OnAllPowerContinue(PowerUpType::Magnet);
        if (request.IsStartShoes) powerUps->OnAllPowerContinue(PowerUpType::Shoes);
        if (request.IsStartWings) powerUps->OnAllPowerContinue(PowerUpType::Wings);
    }
};

TEST_F(PowerUpModule, TheViewStandsUnderTheCanvasWithEveryBarHiddenAndFull) {
    StartRunWithPowerUps();
    engine::SceneObject* view = Find("CanvasBoth/PowerUpView");
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetComponent<PowerUpView>(), powerUps->View());
    for (PowerUpType type : {PowerUpType::Wings, PowerUpType::Shoes, PowerUpType::Magnet, PowerUpType::DoublePoints}) {
        ASSERT_NE(View().Display(type), nullptr) << "one display per power-up";
        EXPECT_FALSE(Bar(type).IsShown());
        EXPECT_FLOAT_EQ(Bar(type).FillAmount(), 1);
    }
    EXPECT_EQ(PowerUps().DetectShoesLayerMask, engine::ProjectSettings::Current().GetMask({"Collectable"}));
}

TEST_F(PowerUpModule, ABarLastsTheSecondsOfItsStoredLevel) {
    EnterPlay();
    // Wings at level 2, magnet at its highest, double points missing from the record.
    EditUpgrades([](Data::CurrentPowerUpData& r) {
        Entry(r, PowerUpType::Wings).CurrentLevel = 2;
        Entry(r, PowerUpType::Magnet).CurrentLevel = 5;
        std::erase_if(r.CurrentPowerUpDatas, [](const Data::PowerUpData& e) { return e.PowerUpType == PowerUpType::DoublePoints; });
    });
    const std::tuple<PowerUpType, float> cases[] = {
        {PowerUpType::Wings, 15.0f},
        {PowerUpType::Shoes, 10.0f},
        {PowerUpType::Magnet, 22.5f},
        {PowerUpType::DoublePoints, 10.0f},
    };
    for (auto [type, seconds] : cases)
        EXPECT_FLOAT_EQ(PowerUpTimeDisplay::DurationOf(type), seconds) << ToviRunner::Data::PowerUpTypeName(type);
    // An unreadable record is logged and runs the power-up for 10 s; it is not rewritten.
    store.SetString("PowerUpUpgradeDatas", "{\"CurrentPowerUpDatas\":[{\"PowerUpType\":2,\"CurrentLevel\":9}]}");
    EXPECT_FLOAT_EQ(PowerUpTimeDisplay::DurationOf(PowerUpType::Magnet), 10.0f);
    EXPECT_EQ(store.GetString("PowerUpUpgradeDatas"), "{\"CurrentPowerUpDatas\":[{\"PowerUpType\":2,\"CurrentLevel\":9}]}");
}

TEST_F(PowerUpModule, APowerUpEndsWhenItsBarHasEmptiedAndAnUpgradeWaitsForTheNextPickUp) {
    EnterPlay();
    EditUpgrades([](Data::CurrentPowerUpData& r) { Entry(r, PowerUpType::Magnet).CurrentLevel = 3; });
    BuildPowerUps();
    Frames(START_FRAMES);
    Pick(PowerUpType::Magnet);
    Seconds(8.75);
    EXPECT_NEAR(Bar(PowerUpType::Magnet).FillAmount(), 0.5f, 0.01f) << "empties linearly over 17.5 s";
    // Upgrading now changes nothing for this run's bar, even on a refill.
    EditUpgrades([](Data::CurrentPowerUpData& r) { Entry(r, PowerUpType::Magnet).CurrentLevel = 5; });
    Pick(PowerUpType::Magnet);
    EXPECT_NEAR(Bar(PowerUpType::Magnet).SecondsLeft(), 17.5f, 1e-3f);
    Seconds(17.4);
    EXPECT_TRUE(PowerUps().IsStart(PowerUpType::Magnet));
    Seconds(0.2);
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Magnet));
    EXPECT_FALSE(PowerUps().IsActive(PowerUpType::Magnet));
    EXPECT_FALSE(Bar(PowerUpType::Magnet).IsShown());
    // The next pick-up reads the new level.
    Pick(PowerUpType::Magnet);
    EXPECT_NEAR(Bar(PowerUpType::Magnet).SecondsLeft(), 22.5f, 1e-3f);
}

TEST_F(PowerUpModule, PickingUpARunningPowerUpRefillsItsBarAndKeepsItsPlace) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Magnet);
    Seconds(1);
    Pick(PowerUpType::DoublePoints);
    engine::Transform& magnet = Bar(PowerUpType::Magnet).GetTransform();
    engine::Transform& doublePoints = Bar(PowerUpType::DoublePoints).GetTransform();
    EXPECT_EQ(doublePoints.SiblingIndex(), 0) << "the newest first";
    EXPECT_EQ(magnet.SiblingIndex(), 1);
    auto rowY = [](engine::Transform& t) {
        return t.GetSceneObject().GetComponent<engine::RectTransform>()->AnchoredPosition().y;
    };
    EXPECT_FLOAT_EQ(rowY(doublePoints), 0);
    EXPECT_LT(rowY(magnet), -100) << "stacked below";

    Seconds(5);
    EXPECT_NEAR(Bar(PowerUpType::Magnet).FillAmount(), 0.4f, 0.01f);
    Pick(PowerUpType::Magnet);
    EXPECT_FLOAT_EQ(Bar(PowerUpType::Magnet).FillAmount(), 1);
    EXPECT_EQ(magnet.SiblingIndex(), 1) << "a refill does not move it";
    // Double points end first; the magnet closes up to the top row.
    Seconds(5.1);
    EXPECT_FALSE(Bar(PowerUpType::DoublePoints).IsShown());
    EXPECT_FLOAT_EQ(rowY(magnet), 0);
    Seconds(4.8);
    EXPECT_TRUE(PowerUps().IsStart(PowerUpType::Magnet)) << "ends a full duration after the refill";
    Seconds(0.2);
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Magnet));
}

TEST_F(PowerUpModule, AFailurePausesEveryBarAndAContinueResumesExactlyWhatRan) {
    StartRunWithPowerUps();
    Pick(PowerUpType::DoublePoints);
    Pick(PowerUpType::Magnet);
    Pick(PowerUpType::Wings);
    Seconds(2);
    const float doubleLeft = Bar(PowerUpType::DoublePoints).SecondsLeft();

    powerUps->OnAllPowerPause();  // the fail panel opens
    for (PowerUpType type : {PowerUpType::Wings, PowerUpType::Shoes, PowerUpType::Magnet, PowerUpType::DoublePoints})
        EXPECT_FALSE(PowerUps().IsActive(type));
    engine::Handle<engine::SceneObject> coin(Spawn(COIN, HeroAt({2, 0.8f, 1.5f})));
    Seconds(3);
    EXPECT_FLOAT_EQ(Bar(PowerUpType::DoublePoints).SecondsLeft(), doubleLeft) << "bars stand still";
    EXPECT_TRUE(coin->GetComponent<engine::SphereCollider>()->Enabled()) << "no sweep while paused";
    EXPECT_EQ(Model().ScoreMultipler(), 2) << "applied effects stay";

    ToviRunner::UI::RequestPowerUp request;
    powerUps->OnRequestStartPowerUp(request);
    EXPECT_TRUE(request.IsStartDoublePoint);
    EXPECT_TRUE(request.IsStartMagnet);
    EXPECT_TRUE(request.IsStartWings);
    EXPECT_FALSE(request.IsStartShoes);

    Continues continues;
    PowerUps().PowerUpContinue.Add<&Continues::OnContinue>(&continues);
    ContinueAfterFailure();
    EXPECT_EQ(continues.types,
              (std::vector<PowerUpType>{PowerUpType::DoublePoints, PowerUpType::Magnet, PowerUpType::Wings}));
    EXPECT_TRUE(PowerUps().IsActive(PowerUpType::Magnet));
    EXPECT_FALSE(PowerUps().IsStart(PowerUpType::Shoes));
    Seconds(1);
    EXPECT_NEAR(Bar(PowerUpType::DoublePoints).SecondsLeft(), doubleLeft - 1, 0.02f) << "goes on with its time";
    Seconds(doubleLeft - 1 + 0.05);
    EXPECT_EQ(Model().ScoreMultipler(), 1) << "back to 1 only when its bar runs out";
}

// The fail panel shows the run's gold when it opens; a coin still on its way then must not
// raise the gold past what the return banks. It stops where it is, collectable again.
TEST_F(PowerUpModule, ACoinStillBeingPulledWhenTheRunFailsIsNotCounted) {
    StartRunWithPowerUps();
    Pick(PowerUpType::Magnet);
    engine::Handle<engine::SceneObject> coin(Spawn(COIN, HeroAt({2, 0.8f, 4})));
    Frames(2);
    ASSERT_EQ(PowerUps().Magnet()->PullsInFlightCount(), 1u) << "the pull is under way";
    powerUps->OnAllPowerPause();
    Seconds(1);
    EXPECT_EQ(listener.powerUpGold, 0);
    ASSERT_TRUE(coin);
    EXPECT_TRUE(coin->GetComponent<engine::SphereCollider>()->Enabled());
    EXPECT_TRUE(coin->GetComponent<engine::MeshRenderer>()->Enabled());
}

TEST_F(PowerUpModule, ARequestWithNothingRunningComesBackEmptyAndTheDumpShowsTheModel) {
    StartRunWithPowerUps();
    ToviRunner::UI::RequestPowerUp request;
    powerUps->OnRequestStartPowerUp(request);
    EXPECT_FALSE(request.IsStartWings || request.IsStartDoublePoint || request.IsStartMagnet || request.IsStartShoes);
    Pick(PowerUpType::Shoes);
    nlohmann::ordered_json dump = engine::Inspector::DumpAll();
    ASSERT_TRUE(dump.contains("PowerUpModel"));
    EXPECT_EQ(dump["PowerUpModel"]["Shoes"]["_isStart"], true);
    EXPECT_EQ(dump["PowerUpModel"]["Wings"]["_isStart"], false);
    powerUps->UnRegisterControllerEvents();
    EXPECT_FALSE(engine::Inspector::DumpAll().contains("PowerUpModel"));
}

// The end of a run with wings just started (camera check pending), a trampoline group and a
// wings trail standing, and a coin on its way to the Hero: nothing of the module remains and
// nothing acts afterwards.
TEST_F(PowerUpModule, TeardownLeavesNoHandlerNoObjectAndNoRoutineActing) {
    StartRun();
    engine::Handle<engine::SceneObject> coin(Spawn(COIN, HeroAt({0, -10, 0.5f})));
    Frames(1);
    const size_t routines = scene->Routines().Count();
    BuildPowerUps();
    Pick(PowerUpType::Shoes);
    PickTrampoline();
    Pick(PowerUpType::Wings);
    Pick(PowerUpType::Shoes);  // the sweep runs again during the flight
    Frames(2);
    ASSERT_FALSE(coin->GetComponent<engine::SphereCollider>()->Enabled()) << "the pull is under way";
    ASSERT_EQ(PowerUps().PendingCameraChecks(), 1u);
    engine::Handle<engine::SceneObject> trail(PowerUps().Wings()->Trail());
    engine::Handle<engine::SceneObject> group(PowerUps().Tramboline()->Groups().front());
    ASSERT_TRUE(trail && group);

    struct Late {
        int gold = 0, checks = 0;
        void OnGold(int n) { gold += n; }
        void OnCheck(CheckCamera&) { ++checks; }
    } late;
    PowerUpModel& model = PowerUps();
    // The run ends (the pause panel's return), the models live on until the next run.
    links.DisconnectAll();
    Controller()->SwitchState(StateType::MenuState, nullptr);
    // Anything the ended run still raised would show here.
    model.GoldIncrease.Add<&Late::OnGold>(&late);
    model.CheckStaticCamera.Add<&Late::OnCheck>(&late);

    EXPECT_EQ(powerUps->ConnectionCount(), 0u);
    EXPECT_EQ(model.SetJumpPower.HandlerCount() + model.HeroRollLock.HandlerCount() +
                  model.HeroFollowYAxis.HandlerCount() + model.HeroFlyAnimation.HandlerCount() +
                  model.DoubleCurrentScore.HandlerCount() + model.RequestHeroInfo.HandlerCount() +
                  model.ActivePowerUpTimeDisplay.HandlerCount() + model.PowerUpPause.HandlerCount() +
                  model.PowerUpContinue.HandlerCount(),
              0u);
    EXPECT_EQ(Runner()->ActivePowerUp.HandlerCount() + Runner()->ActiveSpecial.HandlerCount(), 0u);
    EXPECT_EQ(model.PendingCameraChecks(), 0u);
    EXPECT_EQ(model.Shoes()->PullsInFlightCount(), 0u);
    Frames(1);
    EXPECT_EQ(Find("CanvasBoth/PowerUpView"), nullptr);
    EXPECT_FALSE(trail);
    EXPECT_FALSE(group);
    EXPECT_EQ(scene->Routines().Count(), routines);
    Seconds(1);
    EXPECT_EQ(late.gold, 0);
    EXPECT_EQ(late.checks, 0);
    ASSERT_TRUE(coin);
    EXPECT_TRUE(coin->GetComponent<engine::MeshRenderer>()->Enabled()) << "the pull never finished";
}
