/*
 * Wires the modules of a run through events instead of direct calls between them. The runner's
 * controller is the hub: it raises coin, power-up, score and fail events for the others, and the
 * power-up and fail-panel modules reach back to it through links of their own. The links are made
 * with plain controller addresses, so the controllers must exist before RegisterControllerEvents
 * and outlast the links. End cuts the links but keeps the controllers, which stay readable until
 * the next Begin replaces them.
 */
#include "game/Core/play_state.h"

#include "game/Core/PowerUps/power_up_controller.h"
#include "game/Core/game_controller.h"
#include "game/Core/hero_controller.h"
#include "game/Managers/attribution_tracker.h"
#include "game/Managers/ga_event_manager.h"
#include "game/UI/CurrentScore/current_score_controller.h"
#include "game/UI/EarnGold/earn_gold_controller.h"
#include "game/UI/FailPanel/fail_panel_controller.h"
#include "game/UI/Pause/pause_controller.h"

namespace ToviRunner::Core {

PlayState::PlayState(Core::StateType stateType) : State(stateType) {}

// This body runs before the members are destroyed, so the links are cut while the controllers they
// point to still exist.
PlayState::~PlayState() { _links.DisconnectAll(); }

void PlayState::Begin(const ObjectList* /*list*/) {
    ++_visits;
    // The controllers of the last visit were torn down by its End; a new set replaces them.
    engine::Transform* canvas = GameController::Instance() ? GameController::Instance()->CanvasBoth() : nullptr;

    // Assigning a new controller frees the one of the previous visit. End must therefore have run
    // between two visits, or old links would still point at freed controllers. The runner's view
    // is asked for with no parent, while the other five are given the canvas.
    HeroFactory& hero = HeroFactory::Instance();
    _heroController = hero.CreateHeroController(hero.CreateHeroModel(), hero.CreateHeroView(nullptr));
    UI::EarnGoldFactory& earnGold = UI::EarnGoldFactory::Instance();
    _earnGoldController =
        earnGold.CreateEarnGoldController(earnGold.CreateEarnGoldModel(), earnGold.CreateEarnGoldView(canvas));
    PowerUpFactory& powerUp = PowerUpFactory::Instance();
    _powerUpController =
        powerUp.CreatePowerUpController(powerUp.CreatePowerUpModel(), powerUp.CreatePowerUpView(canvas));
    UI::CurrentScoreFactory& currentScore = UI::CurrentScoreFactory::Instance();
    _currentScoreController = currentScore.CreateCurrentScoreController(
        currentScore.CreateCurrentScoreModel(), currentScore.CreateCurrentScoreView(canvas));
    UI::FailPanelFactory& failPanel = UI::FailPanelFactory::Instance();
    _failPanelController =
        failPanel.CreateFailPanelController(failPanel.CreateFailPanelModel(), failPanel.CreateFailPanelView(canvas));
    UI::PauseFactory& pause = UI::PauseFactory::Instance();
    _pauseController = pause.CreatePauseController(pause.CreatePauseModel(), pause.CreatePauseView(canvas));

    // Wiring comes before the Initialize calls, so an event raised while a module initialises
    // already finds its handlers.
    RegisterControllerEvents();

    _heroController->Initialize();
    _earnGoldController->Initialize();
    _powerUpController->Initialize();
    _currentScoreController->Initialize();
    _failPanelController->Initialize();
    _pauseController->Initialize();

    // The start is reported only once the modules are built, wired and initialised. The analytics
    // manager is optional; without it the run still starts.
    Managers::AttributionTracker::Track(Managers::AttributionEvent::RunStart);
    if (Managers::GaEventManager* analytics = Managers::GaEventManager::Instance()) analytics->SendLevelStartEvent();
}

void PlayState::End() { UnRegisterControllerEvents(); }

void PlayState::RegisterControllerEvents() {
    // The pointers are dereferenced unchecked, so Begin builds the controllers before calling
    // this. A second call without UnRegisterControllerEvents in between would connect the links
    // twice, and one coin event would then reach the earnings twice.
    Core::HeroController& hero = *_heroController;
    UI::EarnGoldController& earnGold = *_earnGoldController;
    Core::PowerUpController& powerUp = *_powerUpController;
    UI::CurrentScoreController& currentScore = *_currentScoreController;
    UI::FailPanelController& failPanel = *_failPanelController;

    hero.RegisterControllerEvents();
    earnGold.RegisterControllerEvents();
    powerUp.RegisterControllerEvents();
    failPanel.RegisterControllerEvents();

    // The run's links, in their fixed order. Links 6 and 7 fill one request before the
    // runner reads it; links 1 and 8 count the runner's and the power-ups' coins alike.
    _links += hero.GoldIncrease.Add<&UI::EarnGoldController::OnGoldIncrease>(&earnGold);                // 1
    _links += hero.ActivePowerUp.Add<&Core::PowerUpController::OnActivePowerUp>(&powerUp);                   // 2
    _links += hero.ActiveSpecial.Add<&Core::PowerUpController::OnActiveSpecial>(&powerUp);                   // 3
    _links += hero.CurrentScoreAmount.Add<&UI::CurrentScoreController::OnCurrentScoreAmount>(&currentScore);  // 4
    _links += hero.OpenFailPanel.Add<&UI::FailPanelController::OnOpenFailPanel>(&failPanel);           // 5
    // Both fields of the request start at 0, so if either of these two links were dropped, the
    // panel's figure would silently stay 0 instead of failing.
    _links += hero.RequestFailPanelInfo.Add<&UI::EarnGoldController::OnRequestFailPanelInfo>(&earnGold);  // 6
    _links += hero.RequestFailPanelInfo.Add<&UI::CurrentScoreController::OnRequestFailPanelInfo>(&currentScore);  // 7
    _links += powerUp.GoldIncrease.Add<&UI::EarnGoldController::OnGoldIncrease>(&earnGold);            // 8
    // From here to link 15 the direction is reversed: the power-ups drive the runner and hold no
    // reference to its controller.
    _links += powerUp.RequestHeroInfo.Add<&Core::HeroController::OnRequestHeroInfo>(&hero);                  // 9
    _links += powerUp.SetJumpPower.Add<&Core::HeroController::OnSetJumpPower>(&hero);                        // 10
    _links += powerUp.HeroRollLock.Add<&Core::HeroController::OnHeroRollLock>(&hero);                        // 11
    _links += powerUp.HeroFollowYAxis.Add<&Core::HeroController::OnHeroFollowYAxis>(&hero);                  // 12
    _links += powerUp.HeroFlyAnimation.Add<&Core::HeroController::OnHeroFlyAnimation>(&hero);                // 13
    _links += powerUp.DoubleCurrentScore.Add<&Core::HeroController::OnDoubleCurrentScore>(&hero);            // 14
    _links += powerUp.CheckStaticCamera.Add<&Core::HeroController::OnCheckStaticCamera>(&hero);              // 15
    _links += failPanel.ContinueGame.Add<&Core::HeroController::OnContinueGame>(&hero);                      // 16
    _links += failPanel.AllPowerPause.Add<&Core::PowerUpController::OnAllPowerPause>(&powerUp);              // 17
    _links += failPanel.AllPowerContinue.Add<&Core::PowerUpController::OnAllPowerContinue>(&powerUp);        // 18
    _links += failPanel.RequestStartPowerUp.Add<&Core::PowerUpController::OnRequestStartPowerUp>(&powerUp);  // 19
    _links += earnGold.PlayParticle.Add<&Core::HeroController::OnPlayParticle>(&hero);                       // 20
}

void PlayState::UnRegisterControllerEvents() {
    // The null checks let this run before the first Begin, when no controller has been built yet.
    if (_heroController) _heroController->UnRegisterControllerEvents();
    if (_earnGoldController) _earnGoldController->UnRegisterControllerEvents();
    if (_powerUpController) _powerUpController->UnRegisterControllerEvents();
    if (_currentScoreController) _currentScoreController->UnRegisterControllerEvents();
    if (_failPanelController) _failPanelController->UnRegisterControllerEvents();
    if (_pauseController) _pauseController->UnRegisterControllerEvents();
    // Cut last, so the cross-module links are still connected while the controllers above undo
    // their own wiring.
    _links.DisconnectAll();
}

}  // namespace ToviRunner::Core
