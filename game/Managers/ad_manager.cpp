#include "game/Managers/ad_manager.h"

#include <cassert>
#include <charconv>

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/store/current_store.h"
#include "game/Managers/ad_data.h"
#include "game/Managers/ga_event_manager.h"
#include "game/Sound/sound_manager.h"

namespace {

// A number as its shortest text that reads back the same: 1.5 is "1.5", 2.0 is "2".
std::string NumberText(double value) {
    char buffer[32];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return ec == std::errc() ? std::string(buffer, end) : std::string("nan");
}

}  // namespace

AdManager::AdManager(IAdService& service, IAdRunHost* host)
    : _service(service), _host(host), _mainThread(std::this_thread::get_id()) {
    Initialize();
}

AdManager::~AdManager() {
    // The service may outlive the manager (it belongs to the composition root): it must not
    // call back into a manager that is gone.
    _service.SetListener(nullptr);
}

void AdManager::Log(const std::string& line) const { engine::Log::Info(LOG_PREFIX + line); }

void AdManager::CheckMainThread() const {
    assert(std::this_thread::get_id() == _mainThread &&
           "an ad service must deliver its callbacks on the main thread");
}

void AdManager::Initialize() {
    std::string error;
    if (auto settings = engine::Resources::Load<AdSettings>(AdSettings::PATH, &error))
        config = settings->Config;
    else
        engine::Log::Error(LOG_PREFIX + ("no mediation configuration: " + error));
    _service.Start(config, this);
    LoadInterstitial();
    LoadRewardedVideo();
}

void AdManager::LoadInterstitial() {
    Log("Load Interstitial");
    _service.LoadInterstitial();
}

void AdManager::LoadRewardedVideo() {
    Log("Load RewardedVideo");
    _service.LoadRewardedVideo();
}

void AdManager::ShowRewardedVideo() {
    Log("Show RewardedVideo");
    // A second press (a key, a pad button) while a video is on screen would continue the run
    // under it and then again when the video ends.
    if (_service.IsShowing()) {
        Log("Show RewardedVideo ignored: an advertisement is already showing");
        return;
    }
    if (_service.IsRewardedVideoReady()) {
        // A 1 left by a launch that ended between a completion and its dismissal belongs to
        // no video that is still on screen; only this video's completion may set it.
        engine::PlayerStore& store = engine::Store::Get();
        if (store.GetInt(IS_REWARDED_COMPLETE) != 0) store.SetInt(IS_REWARDED_COMPLETE, 0);
        _videoCompleted = false;
        _service.ShowRewardedVideo();
        PauseMusic();
        return;
    }
    // The player is never refused a continuation for want of an advertisement.
    LoadRewardedVideo();
    if (_host) _host->ContinueButton();
}

void AdManager::ShowInterstitial() {
    Log("Show Interstitial");
    if (_service.IsShowing()) {
        Log("Show Interstitial ignored: an advertisement is already showing");
        return;
    }
    if (_service.IsInterstitialReady()) {
        _service.ShowInterstitial();
        PauseMusic();
        return;
    }
    LoadInterstitial();
    if (_host) _host->ReturnButton();
}

void AdManager::LoadBanner() {
    Log("Load Banner");
    _service.LoadBanner();
}

void AdManager::HideBanner() {
    Log("Hide Banner");
    _service.HideBanner();
}

void AdManager::OnApplicationPause(bool paused) {
    if (!_service.IsInitialized()) return;
    if (paused) {
        _service.Pause();
        _service.Stop();
    } else {
        _service.StartSession();
        _service.Resume();
    }
}

void AdManager::OnApplicationQuit() { _service.Shutdown(); }

void AdManager::PauseMusic() {
    if (auto* sound = ToviRunner::Sound::SoundManager::Instance()) sound->Pause();
}

void AdManager::ResumeMusicIfOn() {
    if (engine::Store::Get().GetFloat("MusicVolume") == 0.0f) return;
    if (auto* sound = ToviRunner::Sound::SoundManager::Instance()) sound->Play();
}

// --- Banner -------------------------------------------------------------------------------

void AdManager::OnBannerReady(const std::string& network, double ecpm) {
    CheckMainThread();
    Log("OnBannerReady: " + network + " with ecpm: " + NumberText(ecpm));
    _service.ShowBanner();
}

void AdManager::OnBannerFail(const std::string& error) {
    CheckMainThread();
    Log("OnBannerFail: " + error);
}

void AdManager::OnBannerClick(const std::string& network) {
    CheckMainThread();
    Log("OnBannerClick: " + network);
}

// --- Interstitial -------------------------------------------------------------------------

void AdManager::OnInterstitialReady(const std::string& network, double ecpm) {
    CheckMainThread();
    Log("OnInterstitialReady: " + network + " with ecpm: " + NumberText(ecpm));
}

void AdManager::OnInterstitialFail(const std::string& error) {
    CheckMainThread();
    Log("OnInterstitialFail: " + error);
}

void AdManager::OnInterstitialShow() {
    CheckMainThread();
    Log("OnInterstitialShow");
    if (auto* events = Managers::GaEventManager::Instance()) events->SendInterstitialEvent();
}

void AdManager::OnInterstitialFailToShow() {
    CheckMainThread();
    Log("OnInterstitialFailToShow");
}

void AdManager::OnInterstitialClick(const std::string& network) {
    CheckMainThread();
    Log("OnInterstitialClick: " + network);
}

void AdManager::OnInterstitialDismiss() {
    CheckMainThread();
    Log("OnInterstitialDismiss");
    ResumeMusicIfOn();
    if (_host) _host->ReturnButton();
    LoadInterstitial();
}

void AdManager::OnInterstitialStatusChange(int32_t state) {
    CheckMainThread();
    Log("OnInterstitialStatusChange: " + std::to_string(state));
    LoadInterstitial();
}

// --- Rewarded video -----------------------------------------------------------------------

void AdManager::OnVideoReady(const std::string& network, double ecpm) {
    CheckMainThread();
    Log("OnVideoReady: " + network + " with ecpm: " + NumberText(ecpm));
}

void AdManager::OnVideoFail(const std::string& error) {
    CheckMainThread();
    Log("OnVideoFail called and reason is: " + error);
}

void AdManager::OnVideoShow() {
    CheckMainThread();
    Log("OnVideoShow");
    if (auto* events = Managers::GaEventManager::Instance()) events->SendRewardedEvent();
}

void AdManager::OnVideoFailToShow() {
    CheckMainThread();
    Log("OnVideoFailToShow");
}

void AdManager::OnVideoClick(const std::string& network) {
    CheckMainThread();
    Log("OnVideoClick: " + network);
}

void AdManager::OnVideoComplete() {
    CheckMainThread();
    Log("OnVideoComplete");
    _videoCompleted = true;
    if (_host) _host->ContinueButton();
    engine::Store::Get().SetInt(IS_REWARDED_COMPLETE, 1);
}

void AdManager::OnVideoStatusChange(int32_t state) {
    CheckMainThread();
    Log("OnVideoStatusChange: " + std::to_string(state));
    LoadRewardedVideo();
}

void AdManager::OnVideoDismiss() {
    CheckMainThread();
    Log("OnVideoDismiss");
    ResumeMusicIfOn();
    LoadRewardedVideo();
    engine::PlayerStore& store = engine::Store::Get();
    const bool completed = _videoCompleted || store.GetInt(IS_REWARDED_COMPLETE) != 0;
    _videoCompleted = false;
    if (completed) {
        // Watched to the end: the run continued at the completion already.
        store.SetInt(IS_REWARDED_COMPLETE, 0);
        return;
    }
    // Closed before its end: the run is over, as if the player had chosen to return.
    if (_host) _host->ReturnButton();
}
