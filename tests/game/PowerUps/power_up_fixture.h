// A run with the power-up module: the runner of the hero fixture and the power-up module the
// play state built and joined to it, with a listener on both that sees what reaches the other
// modules (the coins, points, jump power, flight and camera checks). The listener's
// connections go at the end; the module goes with the play state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../Core/hero_fixture.h"
#include "engine/assets/resources.h"
#include "engine/events/event.h"
#include "game/Core/PowerUps/power_up_controller.h"

class PowerUpFixture : public HeroFixture {
protected:
    using PowerUpType = ToviRunner::Data::PowerUpType;

    static constexpr const char* COIN = "GameResources/PlayState/PickUps/Coin";

    // What reaches the other modules.
    struct Listener {
        int powerUpGold = 0;  // coins a power-up collected (to the earned gold)
        int runnerGold = 0;   // coins the Hero ran into
        int points = 0;
        std::vector<int> jumpPowers, doubles;
        std::vector<bool> rollLocks, followYAxis, flyAnimations;
        int cameraChecks = 0;
        void OnPowerUpGold(int n) { powerUpGold += n; }
        void OnRunnerGold(int n) { runnerGold += n; }
        void OnPoints(int n) { points += n; }
        void OnJumpPower(int p) { jumpPowers.push_back(p); }
        void OnDouble(int d) { doubles.push_back(d); }
        void OnRollLock(bool b) { rollLocks.push_back(b); }
        void OnFollowYAxis(bool b) { followYAxis.push_back(b); }
        void OnFly(bool b) { flyAnimations.push_back(b); }
        void OnCheckCamera(ToviRunner::Core::CheckCamera&) { ++cameraChecks; }
        int Gold() const { return powerUpGold + runnerGold; }
    };

    void TearDown() override {
        links.DisconnectAll();
        HeroFixture::TearDown();
    }

    // Takes the play state's power-up module and listens to what it and the runner raise.
    void BuildPowerUps() {
        using namespace ToviRunner::Core;
        powerUps = Play().PowerUpController();
        ASSERT_NE(powerUps, nullptr);
        ASSERT_NE(powerUps->View(), nullptr);
        HeroController& hero = *Runner();
        PowerUpController& p = *powerUps;
        links += hero.GoldIncrease.Add<&Listener::OnRunnerGold>(&listener);
        links += hero.CurrentScoreAmount.Add<&Listener::OnPoints>(&listener);
        links += p.GoldIncrease.Add<&Listener::OnPowerUpGold>(&listener);
        links += p.SetJumpPower.Add<&Listener::OnJumpPower>(&listener);
        links += p.DoubleCurrentScore.Add<&Listener::OnDouble>(&listener);
        links += p.HeroRollLock.Add<&Listener::OnRollLock>(&listener);
        links += p.HeroFollowYAxis.Add<&Listener::OnFollowYAxis>(&listener);
        links += p.HeroFlyAnimation.Add<&Listener::OnFly>(&listener);
        links += p.CheckStaticCamera.Add<&Listener::OnCheckCamera>(&listener);
    }
    // A run under way (the Hero moving), with the module.
    void StartRunWithPowerUps() {
        StartRun();
        BuildPowerUps();
    }

    // As if the Hero had run into the pick-up.
    void Pick(PowerUpType type) { Model().PowerUpActive(type); }
    void PickTrampoline() { Model().SpecialActive(ToviRunner::Core::SpecialType::Tramboline); }

    ToviRunner::Core::PowerUpModel& PowerUps() const { return powerUps->Model(); }
    ToviRunner::Core::PowerUpView& View() const { return *powerUps->View(); }
    ToviRunner::Core::PowerUpTimeDisplay& Bar(PowerUpType type) const { return *View().Display(type); }

    // A template instance at a world position.
    engine::SceneObject* Spawn(const std::string& resource, engine::Vec3 position) {
        engine::SceneObject* o = engine::Resources::Instantiate(*scene, resource);
        EXPECT_NE(o, nullptr) << resource;
        if (o) o->GetTransform().SetPosition(position);
        return o;
    }
    engine::Vec3 HeroAt(engine::Vec3 offset) const { return Hero().Position() + offset; }

    Listener listener;
    engine::ConnectionBag links;
    ToviRunner::Core::PowerUpController* powerUps = nullptr;
};
