// HouseAdView: the full-screen panel of a house advertisement ("GameResources/Ads/
// HouseAdView"): a creative (title, tagline, a picture from a sprite recipe or the
// operator's own picture centred in its place, its colours),
// a countdown ring with the seconds left, and a close button that may be pressed at any
// time. It only shows and counts; what a close means is its listener's business (the
// house-ad service).
//
// The countdown runs on unscaled time: an advertisement on screen plays on whether or not
// the game under it is paused. Headless frames are 1/60 s, so it ends after its duration
// of frames there too.
#pragma once

#include <string>

#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/raw_image.h"
#include "engine/ui/widgets.h"
#include "game/Managers/ad_data.h"

namespace engine {
template <class T>
class FieldList;
}

class IHouseAdViewListener {
public:
    virtual ~IHouseAdViewListener() = default;
    virtual void OnHouseAdFinished() = 0;  // the countdown reached 0
    virtual void OnHouseAdClosed() = 0;    // the close button, or a scripted close
    virtual void OnHouseAdClicked() = 0;   // a tap on the creative
    virtual void OnHouseAdGone() = 0;      // destroyed without a close (the scene went)
};

enum class HouseAdKind { RewardedVideo, Interstitial };

class HouseAdView : public engine::Component {
public:
    static constexpr const char* VIEW_NAME = "HouseAdView";
    static void Reflect(engine::FieldList<HouseAdView>& f);

    // Shows `creative` for `seconds`. With `closeAtOnce` the view closes itself at its first
    // frame, before its end (a scripted early close).
    void Play(HouseAdKind kind, const HouseAdCreative& creative, float seconds, bool closeAtOnce,
              IHouseAdViewListener* listener);
    // The listener is gone: report nothing more.
    void Detach() { _listener = nullptr; }

    float SecondsLeft() const { return _secondsLeft; }
    bool Finished() const { return _finished; }

    void OnClickCloseButton();
    void OnClickCreativeButton();

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    void ShowSeconds(int seconds);
    void Finish();

    engine::Handle<engine::Image> _background;
    engine::Handle<engine::Image> _creativeImage;
    engine::Handle<engine::RawImage> _creativePicture;  // over the sprite's place, for a picture of its own
    engine::Handle<engine::Button> _creativeButton;
    engine::Handle<engine::Text> _titleText;
    engine::Handle<engine::Text> _taglineText;
    engine::Handle<engine::Text> _rewardText;
    engine::Handle<engine::Button> _closeButton;
    engine::Handle<engine::Image> _countdownRing;
    engine::Handle<engine::Text> _countdownText;
    engine::Handle<engine::SceneObject> _closeIcon;

    IHouseAdViewListener* _listener = nullptr;
    HouseAdKind _kind = HouseAdKind::RewardedVideo;
    float _seconds = 1;
    float _secondsLeft = 0;
    int _shownSeconds = -1;
    bool _playing = false;
    bool _finished = false;
    bool _closeAtOnce = false;
    bool _closed = false;
};
