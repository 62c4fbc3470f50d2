// IAdService: the ad-mediation service the AdManager talks to, behind one small interface.
//
// A provider serves three channels (a bottom banner, interstitials and rewarded videos) and
// reports what happens through an IAdListener. Every callback is delivered on the main
// thread, from the call that caused it or from a later frame; never from another thread.
// The composition root chooses the provider (house ads, or none) and keeps it alive for as
// long as the AdManager that uses it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The eighteen callbacks of the three channels. `network` names the ad network that served,
// `ecpm` its price per thousand, `state` a provider's status code.
class IAdListener {
public:
    virtual ~IAdListener() = default;

    virtual void OnBannerReady(const std::string& network, double ecpm) = 0;
    virtual void OnBannerFail(const std::string& error) = 0;
    virtual void OnBannerClick(const std::string& network) = 0;

    virtual void OnInterstitialReady(const std::string& network, double ecpm) = 0;
    virtual void OnInterstitialFail(const std::string& error) = 0;
    virtual void OnInterstitialShow() = 0;
    virtual void OnInterstitialFailToShow() = 0;
    virtual void OnInterstitialClick(const std::string& network) = 0;
    virtual void OnInterstitialDismiss() = 0;
    virtual void OnInterstitialStatusChange(int32_t state) = 0;

    virtual void OnVideoReady(const std::string& network, double ecpm) = 0;
    virtual void OnVideoFail(const std::string& error) = 0;
    virtual void OnVideoShow() = 0;
    virtual void OnVideoFailToShow() = 0;
    virtual void OnVideoClick(const std::string& network) = 0;
    virtual void OnVideoComplete() = 0;
    virtual void OnVideoStatusChange(int32_t state) = 0;
    virtual void OnVideoDismiss() = 0;
};

// The mediation configuration: the application id and one zone id per channel, for each
// platform. Identifiers are UUID strings; they are deployment settings, read from a data
// asset, never written in code.
struct AdConfig {
    std::string AndroidAppId, IosAppId;
    std::string AndroidBannerZoneId, IosBannerZoneId;
    std::string AndroidInterstitialZoneId, IosInterstitialZoneId;
    std::string AndroidRewardedVideoZoneId, IosRewardedVideoZoneId;
};

class IAdService {
public:
    virtual ~IAdService() = default;

    // Starts the service; callbacks go to `listener` from then on (nullptr: nowhere).
    virtual void Start(const AdConfig& config, IAdListener* listener) = 0;
    // Redirects the callbacks (nullptr: nowhere), for a listener that goes before the service.
    virtual void SetListener(IAdListener* listener) = 0;
    virtual bool IsInitialized() const = 0;

    virtual void LoadBanner() = 0;
    virtual void ShowBanner() = 0;
    virtual void HideBanner() = 0;

    virtual void LoadInterstitial() = 0;
    virtual bool IsInterstitialReady() const = 0;
    virtual void ShowInterstitial() = 0;

    virtual void LoadRewardedVideo() = 0;
    virtual bool IsRewardedVideoReady() const = 0;
    virtual void ShowRewardedVideo() = 0;

    // A full-screen advertisement (interstitial or video) is on screen until its dismissal.
    virtual bool IsShowing() const = 0;

    // App lifecycle: pause and stop going to the background; start and resume coming back.
    virtual void Pause() {}
    virtual void Stop() {}
    virtual void Resume() {}
    virtual void StartSession() {}
    virtual void Shutdown() {}
};
