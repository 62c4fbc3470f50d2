/*
 * Drives a timed panel: Play fills the widgets and arms the countdown, Update lowers it frame by
 * frame, and Finish marks its end and gives the ring its close look. The view then stays until a
 * close, scripted or tapped, arrives through OnClickCloseButton. The listener pointer is cleared
 * before a closed or gone report, so one Play yields one of these two at most. Each widget is
 * looked up at its use and passed over when absent, so the counting and the reports do not depend
 * on the layout.
 */
#include "game/Managers/house_ad_view.h"

#include <cmath>

#include "engine/assets/field_codec.h"
#include "engine/scene/scene.h"

void HouseAdView::Reflect(engine::FieldList<HouseAdView>& f) {
    f.Field("_background", &HouseAdView::_background)
        .Field("_creativeImage", &HouseAdView::_creativeImage)
        .Field("_creativePicture", &HouseAdView::_creativePicture)
        .Field("_creativeButton", &HouseAdView::_creativeButton)
        .Field("_titleText", &HouseAdView::_titleText)
        .Field("_taglineText", &HouseAdView::_taglineText)
        .Field("_rewardText", &HouseAdView::_rewardText)
        .Field("_closeButton", &HouseAdView::_closeButton)
        .Field("_countdownRing", &HouseAdView::_countdownRing)
        .Field("_countdownText", &HouseAdView::_countdownText)
        .Field("_closeIcon", &HouseAdView::_closeIcon);
}

void HouseAdView::Start() {
    if (engine::Button* close = _closeButton.Get()) {
        close->OnClick.Clear();
        close->OnClick.Add<&HouseAdView::OnClickCloseButton>(this);
    }
    if (engine::Button* creative = _creativeButton.Get()) {
        // Without the clear, a repeated Start would bind the handler twice and one tap would be
        // reported as two clicks.
        creative->OnClick.Clear();
        creative->OnClick.Add<&HouseAdView::OnClickCreativeButton>(this);
    }
}

void HouseAdView::Play(HouseAdKind kind, const HouseAdCreative& creative, float seconds, bool closeAtOnce,
                       IHouseAdViewListener* listener) {
    _kind = kind;
    // Kept above zero because Update divides by it for the ring; a duration of 0 or less becomes
    // 0.1 s.
    _seconds = seconds > 0 ? seconds : 0.1f;
    _secondsLeft = _seconds;
    _closeAtOnce = closeAtOnce;
    _listener = listener;
    _playing = true;
    _finished = false;
    _closed = false;
    if (engine::Image* background = _background.Get()) background->SetColor(creative.BackgroundColor);
    // A picture of its own takes the sprite's place; the button under both still takes taps.
    if (engine::Image* image = _creativeImage.Get()) {
        image->SetSprite(creative.Sprite);
        image->SetEnabled(!creative.Picture);
    }
    if (engine::RawImage* picture = _creativePicture.Get()) picture->SetPicture(creative.Picture);
    if (engine::Text* title = _titleText.Get()) {
        title->SetText(creative.Title);
        title->SetColor(creative.AccentColor);
    }
    if (engine::Text* tagline = _taglineText.Get()) tagline->SetText(creative.Tagline);
    if (engine::Image* ring = _countdownRing.Get()) {
        ring->SetColor(creative.AccentColor);
        ring->SetFillAmount(1);
    }
    if (engine::SceneObject* icon = _closeIcon.Get()) icon->SetActive(false);
    // -1 matches no count on screen, so the texts are written anew even when this ad starts on the
    // number the last one stopped at.
    _shownSeconds = -1;
    // Rounded up: a 5 s ad opens on 5 and shows 1 through its last second, and 0 first appears in
    // Finish.
    ShowSeconds(static_cast<int>(std::ceil(_secondsLeft)));
}

void HouseAdView::ShowSeconds(int seconds) {
    // Update comes here every running frame while the number changes about once a second; the
    // other calls stop here.
    if (seconds == _shownSeconds) return;
    _shownSeconds = seconds;
    // Short texts: they stay within the string's own buffer, so no frame allocates.
    if (engine::Text* countdown = _countdownText.Get()) countdown->SetText(seconds > 0 ? std::to_string(seconds) : "");
    if (engine::Text* reward = _rewardText.Get()) {
        if (_kind == HouseAdKind::Interstitial)
            reward->SetText(seconds > 0 ? "Ad ends in " + std::to_string(seconds) + " s" : "Ad over");
        else
            reward->SetText(seconds > 0 ? "Reward in " + std::to_string(seconds) + " s" : "Reward earned");
    }
}

void HouseAdView::Update() {
    if (!_playing || _closed) return;
    // Taken before the countdown step, so the listener hears of the close while Finished() is
    // still false.
    if (_closeAtOnce && !_finished) {
        OnClickCloseButton();
        return;
    }
    if (_finished) return;
    _secondsLeft -= GetScene().GetClock().unscaledDeltaTime;
    if (_secondsLeft <= 0) {
        Finish();
        return;
    }
    // The share of time left: 3 s of 12 s fills a quarter of the ring.
    if (engine::Image* ring = _countdownRing.Get()) ring->SetFillAmount(_secondsLeft / _seconds);
    ShowSeconds(static_cast<int>(std::ceil(_secondsLeft)));
}

void HouseAdView::Finish() {
    // The last step can overshoot below zero; SecondsLeft and Summarize must not give a negative
    // time.
    _secondsLeft = 0;
    _finished = true;
    ShowSeconds(0);
    // The ring turns into the close button: the reward is earned, closing is free now.
    if (engine::Image* ring = _countdownRing.Get()) ring->SetFillAmount(1);
    if (engine::SceneObject* icon = _closeIcon.Get()) icon->SetActive(true);
    // Sent last, so a listener that queries or closes the view from inside this call finds it
    // finished. The pointer is kept, because the close is still to be reported.
    if (_listener) _listener->OnHouseAdFinished();
}

void HouseAdView::OnClickCloseButton() {
    if (_closed || !_playing) return;
    // Flag and pointer are settled before the call out, so a listener that closes again or
    // destroys the view from inside it gets no second report.
    _closed = true;
    if (IHouseAdViewListener* listener = _listener) {
        _listener = nullptr;
        listener->OnHouseAdClosed();
    }
}

void HouseAdView::OnClickCreativeButton() {
    if (_listener && !_closed) _listener->OnHouseAdClicked();
}

void HouseAdView::OnDestroy() {
    // Null after a close or a Detach, so only a view destroyed while still open reports itself
    // gone.
    if (IHouseAdViewListener* listener = _listener) {
        _listener = nullptr;
        listener->OnHouseAdGone();
    }
}

void HouseAdView::Summarize(nlohmann::ordered_json& out) const {
    out["secondsLeft"] = std::round(_secondsLeft * 100) / 100;
    out["finished"] = _finished;
}
