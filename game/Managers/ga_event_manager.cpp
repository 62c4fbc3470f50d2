/*
 * Turns gameplay moments into named events and records them in the outbox, one or two per call.
 * The Send methods go through small helpers that fix each event's kind and parameters, and keep no
 * state of their own. The registered instance, the start count and the social flag are static, so
 * they are shared by all managers in the process.
 */
#include "game/Managers/ga_event_manager.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/Managers/event_outbox.h"

namespace Managers {

namespace {

using Json = nlohmann::ordered_json;

void Analytics(const char* kind, Json params) { Outbox::Get().Record(EventService::Analytics, kind, std::move(params)); }

void AppEvent(const char* name) {
    // A run is reported as level 1; the event has no value to sum.
    Outbox::Get().Record(EventService::Social, name, Json{{"Level", 1}});
}

void Progression(const char* status, const char* name) {
    Analytics("progression", Json{{"status", status}, {"progression", name}});
}

void AdShown(const char* adType, const char* sdkName) {
    Analytics("ad", Json{{"action", "show"}, {"adType", adType}, {"adSdkName", sdkName}, {"placement", "adPlacement"}});
}

void Design(std::string eventId) { Analytics("design", Json{{"eventId", std::move(eventId)}}); }

}  // namespace

void GaEventManager::OnCreate() {
    // A second manager asks for its own object's destruction but still runs the initialisation
    // below, so it raises the start count too.
    if (_instance && _instance != this) {
        GetScene().Destroy(&GetSceneObject());
    } else {
        _instance = this;
    }
    InitializeAnalytics();
}

void GaEventManager::OnDestroy() {
    // The check matters for a duplicate: its destruction must not unregister the first manager.
    if (_instance == this) _instance = nullptr;
}

void GaEventManager::InitializeAnalytics() {
    std::string error;
    _settings = engine::Resources::Load<AnalyticsSettings>(AnalyticsSettings::PATH, &error);
    // Counts attempts: a start whose settings failed to load is included.
    ++_analyticsStarts;
    // Events are recorded with or without the keys; only an upload needs them.
    if (!_settings) engine::Log::Error("GaEventManager: the analytics settings did not load: " + error);
}

void GaEventManager::InitializeSocial() {
    // Each call records another activation, whether or not the flag was already set.
    _socialReady = true;
    Outbox::Get().Record(EventService::Social, "ActivateApp");
}

void GaEventManager::SendLevelStartEvent() {
    Progression("start", "Level Start");
    AppEvent("LevelStart");
}

void GaEventManager::SendLevelFailEvent() {
    Progression("fail", "Level Fail");
    AppEvent("LevelFail");
}

void GaEventManager::SendInterstitialEvent() { AdShown("interstitial", "AdSDK"); }

void GaEventManager::SendRewardedEvent() { AdShown("rewardedVideo", "adSDK"); }

void GaEventManager::SendPowerUpEvent(const std::string& powerUpName) { Design(powerUpName); }

void GaEventManager::SendRateEvent(int32_t starIndex) { Design("rateUs:ingame:" + std::to_string(starIndex)); }

void GaEventManager::SendPostRateEvent(bool hasAffirmed) {
    Design(std::string("rateUs:store:") + (hasAffirmed ? "yes" : "no"));
}

}  // namespace Managers
