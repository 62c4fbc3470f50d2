/*
 * Runs the panel from a failed run to one of its two outcomes. OpenFailPanel keeps the run's
 * totals and opens the panel; a click or key then leads, directly or through the ad manager, to
 * ContinueButton or ReturnButton. `_isOpen` lets a failure be continued once, while `_returned`
 * ends the run for good, so late or repeated outcomes are dropped. The stored totals are only read
 * on opening and change when ReturnButton banks the run.
 */
#include "game/UI/FailPanel/fail_panel_view.h"

#include <string>

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"
#include "engine/tween/tween.h"
#include "engine/ui/ui_system.h"
#include "engine/ui/widgets.h"
#include "game/Core/game_controller.h"
#include "game/Managers/ad_manager.h"
#include "game/Managers/attribution_tracker.h"
#include "game/Online/leaderboard_client.h"
#include "game/Sound/sound_manager.h"
#include "game/UI/FailPanel/fail_panel_bank.h"

namespace ToviRunner::UI {

namespace {

void SetText(const engine::Handle<engine::Text>& text, std::string value) {
    if (engine::Text* t = text.Get()) t->SetText(std::move(value));
}

void SetActive(const engine::Handle<engine::SceneObject>& object, bool active) {
    if (engine::SceneObject* o = object.Get()) o->SetActive(active);
}

void PlaySfx(Sound::SFXSoundType type) {
    if (Sound::SoundManager* sound = Sound::SoundManager::Instance()) sound->PlaySfxSound(type);
}

// A key stands for a tap on the middle of the button: it presses the button only when such a
// tap would reach it, so nothing drawn over the panel can be pressed through.
void PressAsTap(engine::Button* button) {
    if (!button || !button->CanBePressed()) return;
    engine::UISystem& ui = engine::UISystem::Of(button->GetScene());
    // An empty rectangle has no middle to tap. ButtonAt must give back this very button: another
    // one lying over its centre makes the key do nothing.
    const engine::UIRect rect = ui.ScreenRect(button->GetSceneObject());
    if (!rect.Empty() && ui.ButtonAt(rect.Center()) == button) button->Press();
}

}  // namespace

void FailPanelView::Reflect(engine::FieldList<FailPanelView>& f) {
    f.Field("_defaultPanel", &FailPanelView::_defaultPanel)
        .Field("_defaultCurrentScoreText", &FailPanelView::_defaultCurrentScoreText)
        .Field("_defaultHighScoreText", &FailPanelView::_defaultHighScoreText)
        .Field("_defaultCurrentGoldAmountText", &FailPanelView::_defaultCurrentGoldAmountText)
        .Field("_defaultEarnGoldAmountText", &FailPanelView::_defaultEarnGoldAmountText)
        .Field("_highScorePanel", &FailPanelView::_highScorePanel)
        .Field("_highScoreCurrentScoreText", &FailPanelView::_highScoreCurrentScoreText)
        .Field("_highScoreCurrentGoldAmountText", &FailPanelView::_highScoreCurrentGoldAmountText)
        .Field("_highScoreEarnGoldAmountText", &FailPanelView::_highScoreEarnGoldAmountText)
        .Field("_continueButton", &FailPanelView::_continueButton)
        .Field("_returnMenu", &FailPanelView::_returnMenu)
        .Field("_continuesLeftText", &FailPanelView::_continuesLeftText);
}

void FailPanelView::Start() {
    if (engine::Button* b = _continueButton.Get()) {
        // Cleared before adding, so one click leads to exactly one call of the handler, whatever
        // was connected before.
        b->OnClick.Clear();
        b->OnClick.Add<&FailPanelView::OnClickContinueButton>(this);
    }
    if (engine::Button* b = _returnMenu.Get()) {
        b->OnClick.Clear();
        b->OnClick.Add<&FailPanelView::OnClickReturnMenu>(this);
    }
}

void FailPanelView::Update() {
    if (!_isOpen) return;
    // Return is tested first, so it wins when both keys go down in the same frame.
    if (engine::Input::GetKeyDown(engine::Key::Return))
        PressAsTap(_returnMenu.Get());
    else if (engine::Input::GetKeyDown(engine::Key::Space))
        PressAsTap(_continueButton.Get());
}

void FailPanelView::Initialize() {
    // The tween must end before the scale is set, or a panel still opening would go on growing
    // from 0.
    _openTween.Kill();
    GetTransform().SetLocalScale({0, 0, 0});
    _isOpen = false;
    _rewardedCount = 0;
    ShowContinuesLeft();
}

void FailPanelView::OpenFailPanel(int earnGold, int currentScore) {
    // Raised before anything else, so the power-ups are told to pause before the panel is filled
    // and shown.
    AllPowerPause.Raise();
    // The count rises with each granted continue, so after four of them the fifth opening hides
    // the button.
    if (_rewardedCount >= MAX_REWARDED_COUNT) {
        if (engine::Button* b = _continueButton.Get()) b->GetSceneObject().SetActive(false);
    }
    _currentScore = currentScore;
    _earnGoldAmount = earnGold;

    const engine::PlayerStore& store = engine::Store::Get();
    // Both values are read before this run is banked: with 1000 stored and 50 earned the panel
    // shows 1000 and "+50", and the high score is the one the run had to beat.
    const int32_t highScore = store.GetInt("HighScores");
    const int32_t totalGold = store.GetInt("TotalGoldsAmount");
    SetText(_defaultCurrentScoreText, std::to_string(_currentScore));
    SetText(_highScoreCurrentScoreText, std::to_string(_currentScore));
    SetText(_defaultHighScoreText, std::to_string(highScore));
    SetText(_defaultCurrentGoldAmountText, std::to_string(totalGold));
    SetText(_highScoreCurrentGoldAmountText, std::to_string(totalGold));
    SetText(_defaultEarnGoldAmountText, "+" + std::to_string(_earnGoldAmount));
    SetText(_highScoreEarnGoldAmountText, "+" + std::to_string(_earnGoldAmount));
    ShowContinuesLeft();

    // A tie counts as a new high score, by the same comparison as in BankRun, so the panel shown
    // agrees with what a return will store.
    const bool newHighScore = _currentScore >= highScore;
    SetActive(_highScorePanel, newHighScore);
    SetActive(_defaultPanel, !newHighScore);

    // Set before the tween has run, so the buttons already work while the panel is growing.
    _isOpen = true;
    _openTween.Kill();
    _openTween = engine::Tweens::Scale(GetTransform(), 1.0f, OPEN_SECONDS).SetEase(engine::Ease::OutBack);
}

void FailPanelView::CloseFailPanel() {
    _openTween.Kill();
    GetTransform().SetLocalScale({0, 0, 0});
    _isOpen = false;
}

// A shut panel (scale 0) cannot be tapped; a click that still arrives (a tool pressing the
// button by name) is not a player's choice and changes nothing.
void FailPanelView::OnClickContinueButton() {
    if (!_isOpen) return;
    PlaySfx(Sound::SFXSoundType::Button);
    AdManager* ads = _adManager;
    if (!ads)
        if (Core::GameController* game = Core::GameController::Instance()) ads = game->AdManager();
    // The panel stays open while the video is asked for, because ContinueButton, where a rewarded
    // video ends, ignores a shut panel.
    if (ads)
        ads->ShowRewardedVideo();
    else
        ContinueButton();
}

void FailPanelView::OnClickReturnMenu() {
    if (!_isOpen) return;
    PlaySfx(Sound::SFXSoundType::Button);
    ReturnButton();
}

void FailPanelView::ContinueButton() {
    // Each of the three rules out a continue: the panel is shut, the run has already left for the
    // menu, or this view is about to be destroyed.
    if (!_isOpen || _returned || IsDestroyPending()) {
        engine::Log::Info("FailPanelView: no failed run to continue; ignored");
        return;
    }
    RequestPowerUp request;
    // The request goes out by reference and its flags are read on the next lines, so handlers must
    // fill it in before Raise returns. A flag left unset leaves that power-up without an
    // AllPowerContinue.
    RequestStartPowerUp.Raise(request);
    if (request.IsStartDoublePoint) AllPowerContinue.Raise(Data::PowerUpType::DoublePoints);
    if (request.IsStartMagnet) AllPowerContinue.Raise(Data::PowerUpType::Magnet);
    if (request.IsStartShoes) AllPowerContinue.Raise(Data::PowerUpType::Shoes);
    if (request.IsStartWings) AllPowerContinue.Raise(Data::PowerUpType::Wings);
    // Shut before ContinueGame is raised, so a handler that calls ContinueButton again is stopped
    // by the check above.
    CloseFailPanel();
    ContinueGame.Raise();
    PlaySfx(Sound::SFXSoundType::Revive);
    // Only a granted continue counts; asking for a video does not. The label follows at the next
    // opening, which after one continue reads "3 left".
    ++_rewardedCount;
    Managers::AttributionTracker::Track(Managers::AttributionEvent::RunContinued);
}

void FailPanelView::ReturnButton() {
    if (_returned || IsDestroyPending()) {
        engine::Log::Info("FailPanelView: the run has already left for the menu; return ignored");
        return;
    }
    // Set before the banking and the state switch, so a second call arriving during either cannot
    // lower the rating counter and add the gold again.
    _returned = true;
    // A failed write is logged and does not hold the player here: the score is still submitted and
    // the menu still opens.
    if (!BankRun(engine::Store::Get(), _earnGoldAmount, _currentScore))
        engine::Log::Error("FailPanelView: the run could not be banked; the stored gold and high score are as before");
    FirebaseIntegration::LeaderboardClient::Get().AddScore(_currentScore, {});
    Managers::AttributionTracker::Track(Managers::AttributionEvent::ReturnToMenu);
    if (Core::GameController* game = Core::GameController::Instance(); game && game->GameState)
        game->GameState->SwitchState(Core::StateType::MenuState, nullptr);
    else
        engine::Log::Error("FailPanelView: no game state to return to the menu with");
}

void FailPanelView::ShowContinuesLeft() {
    // Never below 0: a count of 1 gives 3, and a count of 4 or more gives 0.
    const int32_t left = _rewardedCount < MAX_REWARDED_COUNT ? MAX_REWARDED_COUNT - _rewardedCount : 0;
    SetText(_continuesLeftText, std::to_string(left) + " left");
}

void FailPanelView::Summarize(nlohmann::ordered_json& out) const {
    out["_currentScore"] = _currentScore;
    out["_earnGoldAmount"] = _earnGoldAmount;
    out["_rewardedCount"] = _rewardedCount;
    out["open"] = _isOpen;
}

}  // namespace ToviRunner::UI
