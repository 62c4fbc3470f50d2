// GaEventManager: the one place that reports to the analytics service and the social
// network's app events. Every report is fire-and-forget: it goes into the event outbox (the
// durable record an uploader delivers later) and nothing waits for an answer.
//
// A scene singleton: the first one registers itself and survives scene changes, a later one
// destroys its own object. Both initialise the analytics service.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/scene/component.h"
#include "game/Managers/analytics_settings.h"

namespace engine {
template <class T>
class FieldList;
}

namespace Managers {

class GaEventManager : public engine::Component {
public:
    static void Reflect(engine::FieldList<GaEventManager>&) {}

    // The registered manager, or nullptr when the scene has none.
    static GaEventManager* Instance() { return _instance; }

    // Progression "Level Start" (status start), then the app event "LevelStart" {"Level": 1}.
    void SendLevelStartEvent();
    // Progression "Level Fail" (status fail), then the app event "LevelFail" {"Level": 1}.
    void SendLevelFailEvent();
    // Ad event: show, interstitial, SDK "AdSDK", placement "adPlacement".
    void SendInterstitialEvent();
    // Ad event: show, rewarded video, SDK "adSDK", placement "adPlacement".
    void SendRewardedEvent();
    // Design event with id `powerUpName`.
    void SendPowerUpEvent(const std::string& powerUpName);
    // Design event "rateUs:ingame:<starIndex>".
    void SendRateEvent(int32_t starIndex);
    // Design event "rateUs:store:yes" or "rateUs:store:no".
    void SendPostRateEvent(bool hasAffirmed);

    // Starts the analytics service with the game's keys (the settings asset). Runs at
    // creation; calling it again starts it again.
    void InitializeAnalytics();
    // The social network's own start: reports the app's activation if the network is ready,
    // else readies it first. The login manager normally does this.
    void InitializeSocial();
    // How often the analytics service has been started in this process.
    static int32_t AnalyticsStarts() { return _analyticsStarts; }
    static bool SocialReady() { return _socialReady; }

    void OnCreate() override;
    void OnDestroy() override;

private:
    static inline GaEventManager* _instance = nullptr;
    static inline int32_t _analyticsStarts = 0;
    static inline bool _socialReady = false;
    std::shared_ptr<const AnalyticsSettings> _settings;
};

}  // namespace Managers
