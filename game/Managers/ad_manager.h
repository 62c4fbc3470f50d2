// AdManager: the game's only contact with the ad-mediation service.
//
// It starts the service, keeps one interstitial and one rewarded video loaded, and plays the
// rewarded video that buys the continuation of a failed run. The outcome decides the run:
// watched to the end (or no video ready at all) the run continues; closed early the run is
// banked and the game returns to the menu. Those two outcomes go to an IAdRunHost (the game
// controller, which forwards them to the fail panel), never to a panel directly.
//
// The stored "IsRewardedComplete" is 1 between a video's completion and its dismissal. A 1
// left by a launch killed in between must not pay for a video nobody watched, so the flag is
// cleared whenever a video starts showing.
//
// Main thread only: the service delivers every callback on the main thread, and each one
// writes its log line before it acts.
#pragma once

#include <string>
#include <thread>

#include "game/Managers/ad_service.h"

// What an advertisement's outcome asks of the game.
class IAdRunHost {
public:
    virtual ~IAdRunHost() = default;
    // Resumes the failed run (the fail panel's continue).
    virtual void ContinueButton() = 0;
    // Banks the run and switches to the menu (the fail panel's return).
    virtual void ReturnButton() = 0;
};

class AdManager final : public IAdListener {
public:
    // Every line the manager logs starts with this.
    static constexpr const char* LOG_PREFIX = "<AMRSDK> ";
    // The stored flag between a video's completion and its dismissal.
    static constexpr const char* IS_REWARDED_COMPLETE = "IsRewardedComplete";

    // Runs Initialize(). `service` must outlive the manager (it usually is AdServices::Get());
    // `host` may be null (outcomes are then only logged) and may be set later.
    AdManager(IAdService& service, IAdRunHost* host);
    ~AdManager() override;
    AdManager(const AdManager&) = delete;
    AdManager& operator=(const AdManager&) = delete;

    void SetRunHost(IAdRunHost* host) { _host = host; }
    IAdService& Service() const { return _service; }

    // Builds the mediation configuration (the asset "GameResources/Datas/AdSettings"), starts
    // the service with it listening to all three channels, and asks for an interstitial and
    // then a rewarded video.
    void Initialize();
    const AdConfig& Config() const { return config; }

    void LoadInterstitial();
    void LoadRewardedVideo();
    // The fail panel's continue: shows a ready video (then pauses the music), or asks for one
    // and continues the run at once when none is ready.
    void ShowRewardedVideo();
    // Shows a ready interstitial (then pauses the music), or asks for one and returns to the
    // menu at once when none is ready.
    void ShowInterstitial();
    void LoadBanner();
    void HideBanner();
    // App lifecycle, only when the service is initialised.
    void OnApplicationPause(bool paused);
    void OnApplicationQuit();

    // IAdListener: each logs "<AMRSDK> ..." and then acts as its name says.
    void OnBannerReady(const std::string& network, double ecpm) override;
    void OnBannerFail(const std::string& error) override;
    void OnBannerClick(const std::string& network) override;
    void OnInterstitialReady(const std::string& network, double ecpm) override;
    void OnInterstitialFail(const std::string& error) override;
    void OnInterstitialShow() override;
    void OnInterstitialFailToShow() override;
    void OnInterstitialClick(const std::string& network) override;
    void OnInterstitialDismiss() override;
    void OnInterstitialStatusChange(int32_t state) override;
    void OnVideoReady(const std::string& network, double ecpm) override;
    void OnVideoFail(const std::string& error) override;
    void OnVideoShow() override;
    void OnVideoFailToShow() override;
    void OnVideoClick(const std::string& network) override;
    void OnVideoComplete() override;
    void OnVideoStatusChange(int32_t state) override;
    void OnVideoDismiss() override;

private:
    void Log(const std::string& line) const;
    void CheckMainThread() const;
    void ResumeMusicIfOn();
    void PauseMusic();

    IAdService& _service;
    IAdRunHost* _host;
    AdConfig config;
    std::thread::id _mainThread;
    // This video completed, whatever the store managed to write: a failed write of the
    // stored flag must not turn a paid continuation into a return.
    bool _videoCompleted = false;
};
