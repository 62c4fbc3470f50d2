// HouseAdService: advertisements the game serves itself. A rewarded video or an interstitial
// is a full-screen panel inside the game (HouseAdView) with one of the authored creatives and
// a countdown of the authored duration; a banner is a strip at the bottom of the screen.
//
// Closing a video before its countdown ends is an early close: only the dismissal is
// reported. A video closed at or after its end reports its completion and then its
// dismissal, at the close, so the run only goes on once the player can see it again.
//
// Scripted control, for scripts and tests (and a "no fill" day): whether a rewarded video is
// available, and how the next shown video ends (played to its end and dismissed, closed
// early at its first frame, or failing to show). With `dismissAtEnd` (headless) a video with
// no scripted outcome plays its duration and is dismissed at its end; in the window the
// player closes it.
//
// With the online services connected (FetchServerCreative) the rewarded video shows the
// operator's creative when the server has one, fetched in the background at start and again,
// revalidated by its ETag, at a video load once five minutes have passed; the bundled
// creatives otherwise (none set, or the server unreachable before the first answer). The
// creative's picture is fetched after it (also by ETag) and decoded on the online worker;
// until it has come, and in its place when it is refused (not a PNG or JPEG, over 2 MiB,
// unreadable) or cannot be had, the bundled creative's sprite shows, the failure logged once
// until it mends and the picture asked for again at the next refresh.
//
// Every callback is delivered on the main thread: from the call that caused it, or from the
// view's frame update and click handlers.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Managers/ad_data.h"
#include "game/Managers/ad_service.h"
#include "game/Managers/house_ad_view.h"

namespace engine {
class SceneObject;
}
namespace services {
class ServicesApi;
}

enum class HouseAdOutcome { Complete, Close, Fail };

class HouseAdService final : public IAdService, private IHouseAdViewListener {
public:
    static constexpr const char* VIEW_PATH = "GameResources/Ads/HouseAdView";
    static constexpr const char* BANNER_PATH = "GameResources/Ads/HouseBannerView";
    static constexpr const char* NO_FILL = "no fill";

    explicit HouseAdService(bool dismissAtEnd);
    ~HouseAdService() override;
    HouseAdService(const HouseAdService&) = delete;
    HouseAdService& operator=(const HouseAdService&) = delete;

    // Scripted control.
    void SetVideoAvailable(bool available);
    bool VideoAvailable() const { return _videoAvailable; }
    void SetNextVideoOutcome(HouseAdOutcome outcome) { _nextOutcome = outcome; }
    std::optional<HouseAdOutcome> NextVideoOutcome() const { return _nextOutcome; }
    void SetDismissAtEnd(bool dismissAtEnd) { _dismissAtEnd = dismissAtEnd; }

    // Takes the rewarded creative from the services from now on (`api` outlives the service
    // or is disconnected with nullptr first).
    void FetchServerCreative(services::ServicesApi* api);
    // The operator's creative in use, if any.
    const std::optional<HouseAdCreative>& ServerCreative() const { return _serverCreative; }

    // The panel on screen, or nullptr.
    HouseAdView* ShowingView() const { return _view.Get(); }
    engine::SceneObject* BannerView() const { return _banner.Get(); }

    // IAdService.
    void Start(const AdConfig& config, IAdListener* listener) override;
    void SetListener(IAdListener* listener) override { _listener = listener; }
    bool IsInitialized() const override { return _initialized; }
    void LoadBanner() override;
    void ShowBanner() override;
    void HideBanner() override;
    void LoadInterstitial() override;
    bool IsInterstitialReady() const override { return _interstitialLoaded; }
    void ShowInterstitial() override;
    void LoadRewardedVideo() override;
    bool IsRewardedVideoReady() const override { return _videoLoaded && _videoAvailable; }
    void ShowRewardedVideo() override;
    bool IsShowing() const override { return _showing.has_value(); }
    void Shutdown() override;

private:
    bool HasCreatives() const { return _data && !_data->Creatives.empty(); }
    void RefreshServerCreative();
    void FetchPicture();
    const HouseAdCreative& NextCreative();
    // Puts the panel on screen; false (logged) when the template would not build.
    bool Present(HouseAdKind kind, float seconds, bool closeAtOnce);
    void Close();

    void OnHouseAdFinished() override;
    void OnHouseAdClosed() override;
    void OnHouseAdClicked() override;
    void OnHouseAdGone() override;
    void OnBannerClicked();

    IAdListener* _listener = nullptr;
    std::shared_ptr<const HouseAdData> _data;
    bool _initialized = false;
    bool _dismissAtEnd;

    bool _videoAvailable = true;
    bool _videoLoaded = false;
    bool _videoWanted = false;  // a load was asked for while none was available
    std::optional<HouseAdOutcome> _nextOutcome;
    bool _interstitialLoaded = false;
    bool _bannerLoaded = false;

    std::optional<HouseAdKind> _showing;
    bool _dismissThisAtEnd = false;
    bool _finished = false;
    size_t _nextCreative = 0;
    services::ServicesApi* _api = nullptr;
    std::optional<HouseAdCreative> _serverCreative;
    float _serverSeconds = 0;
    std::string _serverEtag;
    bool _fetching = false;
    bool _fetchFailing = false;
    std::chrono::steady_clock::time_point _fetchedAt{};
    std::string _imagePath;  // the server creative's picture, "" for none
    std::shared_ptr<const engine::RgbaImage> _picture;
    std::string _pictureEtag;
    uint64_t _pictureRequest = 0;  // answers of older requests are dropped
    bool _pictureFailing = false;
    // Answers check it: one that arrives after the service went does nothing.
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
    engine::Handle<HouseAdView> _view;
    engine::Handle<engine::SceneObject> _banner;
    engine::Connection _bannerClick;
};
