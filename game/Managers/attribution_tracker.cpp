#include "game/Managers/attribution_tracker.h"

#include "engine/assets/resources.h"
#include "engine/core/log.h"
#include "engine/scene/scene.h"
#include "game/Managers/event_outbox.h"

namespace Managers {

void AttributionTracker::OnCreate() {
    if (_instance && _instance != this) {
        GetScene().Destroy(&GetSceneObject());
        return;
    }
    _instance = this;
    std::string error;
    _settings = engine::Resources::Load<AnalyticsSettings>(AnalyticsSettings::PATH, &error);
    if (!_settings) engine::Log::Error("AttributionTracker: the attribution tokens did not load: " + error);
}

void AttributionTracker::OnDestroy() {
    if (_instance == this) _instance = nullptr;
}

void AttributionTracker::Track(AttributionEvent event) {
    if (AttributionTracker* tracker = _instance) tracker->TrackEvent(event);
}

void AttributionTracker::TrackEvent(AttributionEvent event) {
    const int32_t index = static_cast<int32_t>(event);
    if (index < 0 || index >= ATTRIBUTION_EVENT_COUNT) return;
    // Without the settings the event still counts; it goes without a token, for an uploader
    // to report rather than to send under a wrong one.
    nlohmann::ordered_json params = nlohmann::ordered_json::object();
    if (_settings) params["token"] = _settings->TokenOf(event);
    Outbox::Get().Record(EventService::Attribution, AttributionEventName(event), std::move(params));
}

}  // namespace Managers
