// AttributionTracker: the attribution service's component in the scene. Attribution events
// carry no parameters: each is identified by its own token from the analytics settings, and
// goes into the event outbox as {"service":"attribution","name":"RunStart",
// "params":{"token":...}}.
//
// Callers report where the event happens:  Managers::AttributionTracker::Track(
// Managers::AttributionEvent::RunStart);  with no tracker in the scene the event is dropped
// (fire-and-forget, as every attribution report).
#pragma once

#include <memory>

#include "engine/scene/component.h"
#include "game/Managers/analytics_settings.h"

namespace engine {
template <class T>
class FieldList;
}

namespace Managers {

class AttributionTracker : public engine::Component {
public:
    static void Reflect(engine::FieldList<AttributionTracker>&) {}

    static AttributionTracker* Instance() { return _instance; }
    // Reports `event` through the scene's tracker, if there is one.
    static void Track(AttributionEvent event);

    void TrackEvent(AttributionEvent event);

    void OnCreate() override;
    void OnDestroy() override;

private:
    static inline AttributionTracker* _instance = nullptr;
    std::shared_ptr<const AnalyticsSettings> _settings;
};

}  // namespace Managers
