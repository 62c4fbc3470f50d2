// A run with the power-up module: the runner of the hero fixture, and a power-up module built
// by its factory under the shared canvas and joined to the runner by the play state's links
// (2, 3 and 9 to 15), plus a stand-in for the earned gold (link 8). The fixture makes the
// links itself and removes them, with the module's teardown, at the end.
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
        if (powerUps) powerUps->UnRegisterControllerEvents();
        links.DisconnectAll();
        powerUps.reset();
        HeroFixture::TearDown();
    }

    // Builds, wires and initialises the module as the play state does, after the runner.
    void BuildPowerUps() {
        using namespace ToviRunner::Core;
        PowerUpFactory& factory = PowerUpFactory::Instance();
        powerUps = factory.CreatePowerUpController(factory.CreatePowerUpModel(),
                                                   factory.CreatePowerUpView(Controller()->CanvasBoth()));
        ASSERT_NE(powerUps->View(), nullptr);
        powerUps->RegisterControllerEvents();
        HeroController& hero = *Runner();
        PowerUpController& p = *powerUps;
        links += hero.GoldIncrease.Add<&Listener::OnRunnerGold>(&listener);
        links += hero.ActivePowerUp.Add<&PowerUpController::OnActivePowerUp>(&p);
        links += hero.ActiveSpecial.Add<&PowerUpController::OnActiveSpecial>(&p);
        links += hero.CurrentScoreAmount.Add<&Listener::OnPoints>(&listener);
        links += p.GoldIncrease.Add<&Listener::OnPowerUpGold>(&listener);
        links += p.RequestHeroInfo.Add<&HeroController::OnRequestHeroInfo>(&hero);
        links += p.SetJumpPower.Add<&HeroController::OnSetJumpPower>(&hero);
        links += p.HeroRollLock.Add<&HeroController::OnHeroRollLock>(&hero);
        links += p.HeroFollowYAxis.Add<&HeroController::OnHeroFollowYAxis>(&hero);
        links += p.HeroFlyAnimation.Add<&HeroController::OnHeroFlyAnimation>(&hero);
        links += p.DoubleCurrentScore.Add<&HeroController::OnDoubleCurrentScore>(&hero);
        links += p.CheckStaticCamera.Add<&HeroController::OnCheckStaticCamera>(&hero);
        // The same effects, as seen from outside.
        links += p.SetJumpPower.Add<&Listener::OnJumpPower>(&listener);
        links += p.DoubleCurrentScore.Add<&Listener::OnDouble>(&listener);
        links += p.HeroRollLock.Add<&Listener::OnRollLock>(&listener);
        links += p.HeroFollowYAxis.Add<&Listener::OnFollowYAxis>(&listener);
        links += p.HeroFlyAnimation.Add<&Listener::OnFly>(&listener);
        links += p.CheckStaticCamera.Add<&Listener::OnCheckCamera>(&listener);
        powerUps->Initialize();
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
    std::unique_ptr<ToviRunner::Core::PowerUpController> powerUps;
};
