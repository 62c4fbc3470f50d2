// NoAdService: the provider of a build without advertisements. Nothing is ever ready, so
// every continuation is granted at once and every interstitial return happens without one;
// each load is answered with a failure the manager logs.
#pragma once

#include "game/Managers/ad_service.h"

class NoAdService final : public IAdService {
public:
    static constexpr const char* NO_FILL = "no advertisement provider";

    void Start(const AdConfig&, IAdListener* listener) override {
        _listener = listener;
        _initialized = true;
    }
    void SetListener(IAdListener* listener) override { _listener = listener; }
    bool IsInitialized() const override { return _initialized; }

    void LoadBanner() override {
        if (_listener) _listener->OnBannerFail(NO_FILL);
    }
    void ShowBanner() override {}
    void HideBanner() override {}

    void LoadInterstitial() override {
        if (_listener) _listener->OnInterstitialFail(NO_FILL);
    }
    bool IsInterstitialReady() const override { return false; }
    void ShowInterstitial() override {
        if (_listener) _listener->OnInterstitialFailToShow();
    }

    void LoadRewardedVideo() override {
        if (_listener) _listener->OnVideoFail(NO_FILL);
    }
    bool IsRewardedVideoReady() const override { return false; }
    void ShowRewardedVideo() override {
        if (_listener) _listener->OnVideoFailToShow();
    }
    bool IsShowing() const override { return false; }

    void Shutdown() override { _initialized = false; }

private:
    IAdListener* _listener = nullptr;
    bool _initialized = false;
};
