// FailPanelView: the card that opens when the Hero dies.
//
// It shows the run's score and earned gold against the stored high score and total gold, on
// one of two sub-panels (the high-score one when the run reached or beat the high score), and
// offers two ways on:
//   continue  after a rewarded video (through the ad manager, which ends in ContinueButton, or
//             in ReturnButton when the video is closed early): the power-ups that were running
//             resume and the run goes on; four continues a run at most;
//   return    the run is banked (gold, high score and the rating counter, in one store
//             transaction), the score goes to the leaderboard, and the game switches to the
//             menu.
// While it is open every power-up is paused. With keys, Return presses the return button and
// Space the continue button, each only when a tap on that button would reach it (not under
// the pause panel or a full-screen advertisement).
#pragma once

#include <cstdint>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "engine/tween/tween.h"
#include "game/Core/request_records.h"
#include "game/Data/power_up_type.h"

class AdManager;

namespace engine {
template <class T>
class FieldList;
class SceneObject;
}  // namespace engine

namespace ToviRunner::UI {

class FailPanelView : public engine::Component {
public:
    // Continues granted in one run; from the fifth failure on only the return is offered.
    static constexpr int32_t MAX_REWARDED_COUNT = 4;
    static constexpr float OPEN_SECONDS = 0.5f;

    static void Reflect(engine::FieldList<FailPanelView>& f);

    engine::Event<> ContinueGame;
    engine::Event<> AllPowerPause;
    engine::Event<Data::PowerUpType> AllPowerContinue;
    engine::Event<RequestPowerUp&> RequestStartPowerUp;

    // Hidden (scale 0), no continue granted yet.
    void Initialize();
    // Pauses every power-up, fills both sub-panels, shows the fitting one and tweens open.
    void OpenFailPanel(int earnGold, int currentScore);
    // Hides at once, without animation.
    void CloseFailPanel();

    void OnClickContinueButton();
    void OnClickReturnMenu();
    // Resumes the run with the power-ups that were running. Does nothing unless the panel is
    // open: a second outcome for one failure (a late video callback) must not continue twice.
    void ContinueButton();
    // Banks the run, submits the score and switches to the menu; once per run.
    void ReturnButton();

    bool IsOpen() const { return _isOpen; }
    int32_t CurrentScore() const { return _currentScore; }
    int32_t EarnGoldAmount() const { return _earnGoldAmount; }
    int32_t RewardedCount() const { return _rewardedCount; }
    engine::Button* ContinueButtonControl() const { return _continueButton.Get(); }
    engine::Button* ReturnMenuControl() const { return _returnMenu.Get(); }

    // Where the continue asks for its rewarded video: the game controller's ad manager, unless
    // a test names another here. With none at all a continue is granted at once, as the ad
    // manager itself does when no video is ready.
    static void UseAdManager(AdManager* adManager) { _adManager = adManager; }

    void Start() override;
    void Update() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    void ShowContinuesLeft();

    static inline AdManager* _adManager = nullptr;

    engine::Handle<engine::SceneObject> _defaultPanel;
    engine::Handle<engine::Text> _defaultCurrentScoreText;
    engine::Handle<engine::Text> _defaultHighScoreText;
    engine::Handle<engine::Text> _defaultCurrentGoldAmountText;
    engine::Handle<engine::Text> _defaultEarnGoldAmountText;
    engine::Handle<engine::SceneObject> _highScorePanel;
    engine::Handle<engine::Text> _highScoreCurrentScoreText;
    engine::Handle<engine::Text> _highScoreCurrentGoldAmountText;
    engine::Handle<engine::Text> _highScoreEarnGoldAmountText;
    engine::Handle<engine::Button> _continueButton;
    engine::Handle<engine::Button> _returnMenu;
    // Optional: "N left" on the continue button.
    engine::Handle<engine::Text> _continuesLeftText;
    int32_t _currentScore = 0;
    int32_t _earnGoldAmount = 0;
    int32_t _rewardedCount = 0;

    engine::Tween _openTween;
    bool _isOpen = false;
    bool _returned = false;
};

}  // namespace ToviRunner::UI
