/*
 * Plays the part of an ad network with the game's own panels, reporting each load, show, click and
 * close to one listener. A show goes through Present, which puts up the view and sets _showing;
 * the view then calls back, and Close or OnHouseAdGone clears that state, so one full-screen ad is
 * up at a time. Alongside, a creative and then its picture are fetched from the services and
 * replace the bundled creative in rewarded videos. Those answers arrive later, so each checks that
 * the service, the connection and, for pictures, the request are still current.
 */
#include "game/Managers/house_ad_service.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/render/image_decode.h"
#include "engine/scene/scene.h"
#include "engine/ui/widgets.h"
#include "services_client/services_api.h"

HouseAdService::HouseAdService(bool dismissAtEnd) : _dismissAtEnd(dismissAtEnd) {}

HouseAdService::~HouseAdService() {
    // The banner's button and the view both hold a pointer to this service, so both ties are cut
    // before it goes. The objects themselves are left in their scene.
    _bannerClick.Disconnect();
    if (HouseAdView* view = _view.Get()) view->Detach();
}

void HouseAdService::Start(const AdConfig&, IAdListener* listener) {
    _listener = listener;
    std::string error;
    _data = engine::Resources::Load<HouseAdData>(HouseAdData::PATH, &error);
    if (!_data) engine::Log::Error("HouseAdService: no house ads to show: " + error);
    // Set even when the data did not load: the service then runs and answers each load with
    // NO_FILL.
    _initialized = true;
}

void HouseAdService::Shutdown() {
    HideBanner();
    _initialized = false;
}

const HouseAdCreative& HouseAdService::NextCreative() {
    // Takes the creatives in turn: with three, the calls give 0, 1, 2, 0. Callers must have
    // checked HasCreatives, since an empty list would make this a division by zero. Interstitials
    // and rewarded videos share the counter.
    const HouseAdCreative& creative = _data->Creatives[_nextCreative % _data->Creatives.size()];
    ++_nextCreative;
    return creative;
}

// --- Banner -------------------------------------------------------------------------------

void HouseAdService::LoadBanner() {
    if (!HasCreatives()) {
        if (_listener) _listener->OnBannerFail(NO_FILL);
        return;
    }
    // Hiding the banner does not clear this, so it can be shown again without a new load.
    _bannerLoaded = true;
    if (_listener) _listener->OnBannerReady(_data->Network, _data->Ecpm);
}

void HouseAdService::ShowBanner() {
    engine::Scene* scene = engine::Scene::Current();
    if (!_bannerLoaded || _banner || !scene) return;
    engine::SceneObject* banner = engine::Resources::Instantiate(*scene, BANNER_PATH);
    if (!banner) return;
    _banner = banner;
    if (auto* label = banner->GetComponentInChildren<engine::Text>()) label->SetText(_data->BannerText);
    if (auto* button = banner->GetComponentInChildren<engine::Button>()) {
        // Handlers the template's button came with are dropped, so a click reaches the listener
        // through this service alone.
        button->OnClick.Clear();
        _bannerClick = button->OnClick.Add<&HouseAdService::OnBannerClicked>(this);
    }
}

void HouseAdService::HideBanner() {
    _bannerClick.Disconnect();
    if (engine::SceneObject* banner = _banner.Get()) banner->GetScene().Destroy(banner);
    _banner.Reset();
}

void HouseAdService::OnBannerClicked() {
    if (_listener) _listener->OnBannerClick(_data ? _data->Network : std::string());
}

// --- Interstitial -------------------------------------------------------------------------

void HouseAdService::LoadInterstitial() {
    if (!HasCreatives()) {
        if (_listener) _listener->OnInterstitialFail(NO_FILL);
        return;
    }
    _interstitialLoaded = true;
    if (_listener) _listener->OnInterstitialReady(_data->Network, _data->Ecpm);
}

void HouseAdService::ShowInterstitial() {
    // The order of the tests matters: Present overwrites _view and _showing, so it must not run
    // while another ad is up. When it fails, the interstitial stays loaded and can be tried again.
    if (!_interstitialLoaded || _showing || !Present(HouseAdKind::Interstitial, _data->InterstitialSeconds, false)) {
        if (_listener) _listener->OnInterstitialFailToShow();
        return;
    }
    _interstitialLoaded = false;
    // Copied per ad, so a later SetDismissAtEnd applies from the next one shown.
    _dismissThisAtEnd = _dismissAtEnd;
    if (_listener) _listener->OnInterstitialShow();
}

// --- Rewarded video -----------------------------------------------------------------------

void HouseAdService::SetVideoAvailable(bool available) {
    // Switching this off leaves _videoLoaded alone: a loaded video is merely not ready until it is
    // switched on again.
    _videoAvailable = available;
    // A video that was asked for while there was none arrives now.
    if (available && _videoWanted) LoadRewardedVideo();
}

// --- The operator's creative -------------------------------------------------------------

void HouseAdService::FetchServerCreative(services::ServicesApi* api) {
    _api = api;
    if (!_api) {
        // The pending answer will be ignored because _api has changed, so it cannot clear this
        // flag itself; left set, it would block every refresh after a reconnect. The creative
        // already held stays in use.
        _fetching = false;
        ++_pictureRequest;
        return;
    }
    RefreshServerCreative();
}

void HouseAdService::RefreshServerCreative() {
    if (!_api || _fetching) return;
    _fetching = true;
    // Taken at the request, not at the answer, so failed tries are also spaced by the five minutes
    // that LoadRewardedVideo checks.
    _fetchedAt = std::chrono::steady_clock::now();
    // The answer runs from the frame's drain; a service that was disconnected (or destroyed)
    // meanwhile ignores it.
    _api->RewardedAd(_serverEtag, [this, alive = std::weak_ptr<int>(_alive), api = _api](services::HttpResponse response) {
        // The alive check has to come first: once the service is gone, even reading _api through
        // `this` would be invalid.
        if (alive.expired() || _api != api) return;
        _fetching = false;
        if (response.status == 304) {  // unchanged; a picture that did not come is asked for again
            if (_serverCreative && !_imagePath.empty() && !_serverCreative->Picture) FetchPicture();
            return;
        }
        if (response.status == 404) {
            if (_serverCreative) engine::Log::Info("HouseAdService: the server has no creative now; the bundled ones show");
            _serverCreative.reset();
            // With no creative held, the next request must not carry its ETag, or a 304 could
            // refer to something already dropped.
            _serverEtag.clear();
            _imagePath.clear();
            _picture.reset();
            _pictureEtag.clear();
            _fetchFailing = false;
            _pictureFailing = false;
            ++_pictureRequest;  // a picture on its way is of no use now
            return;
        }
        services::ApiResult result = services::ReadApiResult(response, "the house ad");
        std::string error = result.error;
        if (result.ok) {
            // Parsed into locals, so an answer that is refused leaves the creative, its duration
            // and its ETag untouched.
            HouseAdCreative creative;
            float seconds = 0;
            std::string imagePath;
            const HouseAdCreative fallback = HasCreatives() ? _data->Creatives.front() : HouseAdCreative{};
            if (HouseAdCreativeFromServer(result.body, fallback, creative, seconds, imagePath, &error)) {
                // The picture held stays until the one of this creative has come (or failed).
                if (imagePath.empty()) {
                    _picture.reset();
                    _pictureEtag.clear();
                    _pictureFailing = false;
                    // Makes a picture still on its way for the previous creative stale, so it
                    // cannot be attached to this one.
                    ++_pictureRequest;
                }
                creative.Picture = _picture;
                _serverCreative = std::move(creative);
                _serverSeconds = seconds;
                // Stored only after the body was accepted; the ETag of a refused body would let
                // the next answer be a 304 for a creative that is not held.
                _serverEtag = response.etag;
                _imagePath = std::move(imagePath);
                _fetchFailing = false;
                if (!_imagePath.empty()) FetchPicture();
                return;
            }
            error = "the house ad: " + error;
        }
        // What was shown goes on being shown; the failure is logged once until it mends.
        if (!_fetchFailing) engine::Log::Info("HouseAdService: " + error);
        _fetchFailing = true;
    });
}

void HouseAdService::FetchPicture() {
    if (!_api || _imagePath.empty()) return;
    // Numbers the request so that a newer one, or a bump elsewhere, outdates it: if request 3 is
    // on its way and a 404 raises the counter to 4, answer 3 is dropped.
    const uint64_t request = ++_pictureRequest;
    // Carries the worker's result to the step that changes the service.
    struct Decoded {
        long status = 0;
        std::string etag;
        std::shared_ptr<const engine::RgbaImage> picture;
        std::string error;
    };
    // Changes members without a lock, so it must run on the main thread; the decoding below hands
    // it over as the function it returns.
    auto done = [this, alive = std::weak_ptr<int>(_alive), api = _api, request](const Decoded& d) {
        if (alive.expired() || _api != api || request != _pictureRequest) return;
        // A 304 with no picture held falls through to the failure branch, where the empty error
        // selects its own message.
        if (d.status == 304 && _picture) {
            if (_serverCreative) _serverCreative->Picture = _picture;
            _pictureFailing = false;
            return;
        }
        if (d.picture) {
            _picture = d.picture;
            _pictureEtag = d.etag;
            if (_serverCreative) _serverCreative->Picture = _picture;
            if (_pictureFailing) engine::Log::Info("HouseAdService: the house ad's picture came; it shows from now on");
            _pictureFailing = false;
            return;
        }
        // The bundled picture shows in its place; asked for again at the next refresh.
        _picture.reset();
        // Cleared together with the picture, so the next request asks for the full image.
        _pictureEtag.clear();
        if (_serverCreative) _serverCreative->Picture = nullptr;
        if (!_pictureFailing)
            engine::Log::Info("HouseAdService: the house ad's picture: " +
                              (d.error.empty() ? std::string("the services answered 304 for a picture not held") : d.error) +
                              "; the bundled picture shows");
        _pictureFailing = true;
    };
    // Decoded on the worker: a large picture takes longer than a frame.
    _api->RewardedAdImage(_imagePath, _picture ? _pictureEtag : std::string(),
                          [done = std::move(done)](services::HttpResponse response) -> std::function<void()> {
                              // This part uses just the response and its own locals, because the
                              // service may change or be destroyed while it runs.
                              Decoded d;
                              d.status = response.status;
                              d.etag = response.etag;
                              if (!response.Answered()) {
                                  d.error = "the services could not be reached (" + response.error + ")";
                              } else if (response.status == 200) {
                                  auto picture = std::make_shared<engine::RgbaImage>();
                                  if (engine::DecodeImage(response.body, services::ServicesApi::MAX_AD_IMAGE_BYTES,
                                                          HOUSE_AD_PICTURE_MAX_SIDE, *picture, &d.error))
                                      d.picture = std::move(picture);
                                  else
                                      d.error = "refused: " + d.error;
                              } else if (response.status != 304) {
                                  d.error = "the services answered " + std::to_string(response.status);
                              }
                              return [done, d = std::move(d)] { done(d); };
                          });
}

void HouseAdService::LoadRewardedVideo() {
    // The refresh runs in the background: this load is answered at once with what is held now, and
    // a new creative serves a later show.
    if (_api && std::chrono::steady_clock::now() - _fetchedAt > std::chrono::minutes(5)) RefreshServerCreative();
    // Bundled creatives are required even when a server creative is held, since the network name
    // and eCPM reported, and the checks in Present, depend on the bundled data.
    if (!_videoAvailable || !HasCreatives()) {
        // Remembered so that SetVideoAvailable(true) can repeat the load and report the video
        // ready.
        _videoWanted = true;
        if (_listener) _listener->OnVideoFail(NO_FILL);
        return;
    }
    _videoWanted = false;
    _videoLoaded = true;
    if (_listener) _listener->OnVideoReady(_data->Network, _data->Ecpm);
}

void HouseAdService::ShowRewardedVideo() {
    const std::optional<HouseAdOutcome> outcome = _nextOutcome;
    // Leaving here keeps the scripted outcome for the next try; it is used up only once a loaded
    // video is really attempted.
    if (!IsRewardedVideoReady() || _showing) {
        if (_listener) _listener->OnVideoFailToShow();
        return;
    }
    _nextOutcome.reset();
    // A video that failed to show is spent, as a served one is: the next needs a new load.
    _videoLoaded = false;
    const bool closeAtOnce = outcome == HouseAdOutcome::Close;
    // Must follow the same choice as Present, which plays the server creative for rewarded videos
    // when one is held; otherwise a creative would run for another one's duration.
    const float seconds = _serverCreative ? _serverSeconds : _data->VideoSeconds;
    // A scripted Fail is tested first, so no panel is built for it.
    if (outcome == HouseAdOutcome::Fail || !Present(HouseAdKind::RewardedVideo, seconds, closeAtOnce)) {
        if (_listener) _listener->OnVideoFailToShow();
        return;
    }
    // A scripted Complete closes the video at its end even when the player would normally have to
    // close it.
    _dismissThisAtEnd = _dismissAtEnd || outcome == HouseAdOutcome::Complete;
    if (_listener) _listener->OnVideoShow();
}

// --- The panel ----------------------------------------------------------------------------

bool HouseAdService::Present(HouseAdKind kind, float seconds, bool closeAtOnce) {
    engine::Scene* scene = engine::Scene::Current();
    if (!scene || !HasCreatives()) return false;
    // Its own root canvas, drawn above every panel, so no state change takes it down.
    engine::SceneObject* object = engine::Resources::Instantiate(*scene, VIEW_PATH);
    HouseAdView* view = object ? object->GetComponent<HouseAdView>() : nullptr;
    if (!view) {
        engine::Log::Error(std::string("HouseAdService: the template ") + VIEW_PATH + " has no HouseAdView");
        if (object) scene->Destroy(object);
        return false;
    }
    // The state is in place before Play receives `this` as its listener, so a callback finds the
    // ad registered.
    _view = view;
    _showing = kind;
    _finished = false;
    // A server creative does not use up a turn of the bundled ones.
    view->Play(kind, kind == HouseAdKind::RewardedVideo && _serverCreative ? *_serverCreative : NextCreative(), seconds,
               closeAtOnce, this);
    return true;
}

void HouseAdService::Close() {
    // Copied and cleared before the listener is called, so a listener that asks for another ad
    // from its callback finds none showing.
    const std::optional<HouseAdKind> kind = _showing;
    const bool finished = _finished;
    _showing.reset();
    _finished = false;
    if (HouseAdView* view = _view.Get()) {
        // Detached before the destroy, because this ending is reported below and not through
        // OnHouseAdGone.
        view->Detach();
        view->GetScene().Destroy(&view->GetSceneObject());
    }
    _view.Reset();
    // Without a listener the panel still comes down; there is just nobody to tell.
    if (!kind || !_listener) return;
    if (*kind == HouseAdKind::Interstitial) {
        _listener->OnInterstitialDismiss();
        return;
    }
    if (finished) _listener->OnVideoComplete();
    // The listener may have gone (or been replaced) inside the completion.
    if (_listener) _listener->OnVideoDismiss();
}

void HouseAdService::OnHouseAdFinished() {
    // Without dismissal at the end, the panel stays up until OnHouseAdClosed, and Close then reads
    // this flag to report the completion. For interstitials the flag changes nothing.
    _finished = true;
    if (_dismissThisAtEnd) Close();
}

void HouseAdService::OnHouseAdClosed() { Close(); }

void HouseAdService::OnHouseAdClicked() {
    // While an ad is showing _data is set, as Present refuses to run without creatives, so it is
    // used below without a check.
    if (!_listener || !_showing) return;
    if (*_showing == HouseAdKind::Interstitial)
        _listener->OnInterstitialClick(_data->Network);
    else
        _listener->OnVideoClick(_data->Network);
}

void HouseAdService::OnHouseAdGone() {
    // Taken down by someone else (a quit, a script): no outcome to report, and the player may
    // ask for another.
    if (_showing) engine::Log::Info("HouseAdService: the advertisement went without being closed");
    _showing.reset();
    _finished = false;
    // The handle is just let go: the view is already on its way out, so it is neither detached nor
    // destroyed here.
    _view.Reset();
}
