// A run with the play screens: the shipped main scene, the play state entered as a tap would,
// and the run HUD, fail panel and pause modules of that run. Where the play state already
// builds and wires them they are taken from it; otherwise they are built here from their
// factories under the shared canvas and wired to the runner by the play state's links
// (1, 4 to 7, 16 and 20), so the tests read the same either way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "../Core/hero_fixture.h"
#include "engine/input/input.h"
#include "engine/ui/ui_system.h"
#include "game/Online/leaderboard_client.h"
#include "game/UI/CurrentScore/current_score_controller.h"
#include "game/UI/EarnGold/earn_gold_controller.h"
#include "game/UI/FailPanel/fail_panel_controller.h"
#include "game/UI/Pause/pause_controller.h"

// Remembers every score submitted to the leaderboard.
struct RecordingLeaderboard : FirebaseIntegration::ILeaderboardClient {
    std::vector<float> scores;
    void AddScore(int64_t score, std::function<void()>) override { scores.push_back(static_cast<float>(score)); }
};

class PanelsFixture : public HeroFixture {
protected:
    void SetUp() override {
        HeroFixture::SetUp();
        engine::Input::Reset();
        scene->System<engine::InputSystem>();  // queued keys and taps reach the frame, as in the app
        FirebaseIntegration::LeaderboardClient::Install(&leaderboard);
    }
    void TearDown() override {
        Unwire();
        ToviRunner::UI::FailPanelView::UseAdManager(nullptr);
        FirebaseIntegration::LeaderboardClient::Install(nullptr);
        engine::Input::Reset();
        HeroFixture::TearDown();
    }

    // Enters play and finds (or builds and wires) the play screens of this run.
    void EnterRun(bool flat = true) {
        EnterPlay(flat);
        AttachPanels();
    }
    void StartPanelRun() {
        EnterRun();
        Frames(START_FRAMES);
        ASSERT_TRUE(Model().IsRun());
    }

    void AttachPanels() {
        using namespace ToviRunner::UI;
        earnGold = View<EarnGoldView>("EarnGoldView");
        if (earnGold) {
            currentScore = View<CurrentScoreView>("CurrentScoreView");
            failPanel = View<FailPanelView>("FailPanelView");
            pause = View<PauseView>("PauseView");
            return;
        }
        engine::Transform* canvas = Controller()->CanvasBoth();
        auto& eg = EarnGoldFactory::Instance();
        _earnGold = eg.CreateEarnGoldController(eg.CreateEarnGoldModel(), eg.CreateEarnGoldView(canvas));
        auto& cs = CurrentScoreFactory::Instance();
        _currentScore = cs.CreateCurrentScoreController(cs.CreateCurrentScoreModel(), cs.CreateCurrentScoreView(canvas));
        auto& fp = FailPanelFactory::Instance();
        _failPanel = fp.CreateFailPanelController(fp.CreateFailPanelModel(), fp.CreateFailPanelView(canvas));
        auto& pa = PauseFactory::Instance();
        _pause = pa.CreatePauseController(pa.CreatePauseModel(), pa.CreatePauseView(canvas));
        _earnGold->RegisterControllerEvents();
        _failPanel->RegisterControllerEvents();
        ToviRunner::Core::HeroController& hero = *Runner();
        _links += hero.GoldIncrease.Add<&EarnGoldController::OnGoldIncrease>(_earnGold.get());
        _links += hero.CurrentScoreAmount.Add<&CurrentScoreController::OnCurrentScoreAmount>(_currentScore.get());
        _links += hero.OpenFailPanel.Add<&FailPanelController::OnOpenFailPanel>(_failPanel.get());
        _links += hero.RequestFailPanelInfo.Add<&EarnGoldController::OnRequestFailPanelInfo>(_earnGold.get());
        _links += hero.RequestFailPanelInfo.Add<&CurrentScoreController::OnRequestFailPanelInfo>(_currentScore.get());
        _links += _failPanel->ContinueGame.Add<&ToviRunner::Core::HeroController::OnContinueGame>(&hero);
        _links += _earnGold->PlayParticle.Add<&ToviRunner::Core::HeroController::OnPlayParticle>(&hero);
        _earnGold->Initialize();
        _currentScore->Initialize();
        _failPanel->Initialize();
        _pause->Initialize();
        earnGold = _earnGold->View();
        currentScore = _currentScore->View();
        failPanel = _failPanel->View();
        pause = _pause->View();
    }

    // Runs the Hero into a wall in its lane; the fail panel opens.
    void Die() {
        BoxAhead("Wall" + std::to_string(++_walls), Hero().Position().x - 0.05f, 3, {2.4f, 3, 1});
        Seconds(0.6);
        ASSERT_FALSE(Model().IsRun());
        ASSERT_TRUE(failPanel->IsOpen());
    }

    void PressKey(engine::Key key) {
        engine::Input::QueueKey(key, true);
        engine::Input::QueueKey(key, false);
        Frames(1);
    }
    // Taps the middle of an object's rectangle, as a finger would.
    void Tap(const engine::SceneObject& object) {
        const engine::Vec2 at = engine::UISystem::Of(*scene).ScreenRect(object).Center();
        engine::Input::QueuePointer(true, at);
        Frames(1);
        engine::Input::QueuePointer(false, at);
        Frames(1);
    }

    bool InMenu() const {
        const ToviRunner::Core::State* current = Controller()->GameState->CurrentState();
        return current && current->StateType == ToviRunner::Core::StateType::MenuState;
    }

    ToviRunner::UI::EarnGoldView* earnGold = nullptr;
    ToviRunner::UI::CurrentScoreView* currentScore = nullptr;
    ToviRunner::UI::FailPanelView* failPanel = nullptr;
    ToviRunner::UI::PauseView* pause = nullptr;
    RecordingLeaderboard leaderboard;

private:
    template <class V>
    V* View(const std::string& name) const {
        engine::SceneObject* o = scene->FindPath("CanvasBoth/" + name);
        return o ? o->GetComponent<V>() : nullptr;
    }
    void Unwire() {
        _links.DisconnectAll();
        if (_earnGold) _earnGold->UnRegisterControllerEvents();
        if (_currentScore) _currentScore->UnRegisterControllerEvents();
        if (_failPanel) _failPanel->UnRegisterControllerEvents();
        if (_pause) _pause->UnRegisterControllerEvents();
    }

    std::unique_ptr<ToviRunner::UI::EarnGoldController> _earnGold;
    std::unique_ptr<ToviRunner::UI::CurrentScoreController> _currentScore;
    std::unique_ptr<ToviRunner::UI::FailPanelController> _failPanel;
    std::unique_ptr<ToviRunner::UI::PauseController> _pause;
    engine::ConnectionBag _links;
    int _walls = 0;
};
