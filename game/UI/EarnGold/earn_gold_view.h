// EarnGoldView: the gold collected in the running run, shown under the score.
//
// One of the two holders of a run's totals: every gold increase counts `_active` times (2 in
// every run), and when the Hero dies the runner reads the amount, as shown, through a
// RequestFailPanelInfo. A continue keeps the view, so the count goes on over the whole run.
#pragma once

#include <cstdint>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Core/request_records.h"

namespace engine {
template <class T>
class FieldList;
}  // namespace engine

namespace ToviRunner::UI {

class EarnGoldView : public engine::Component {
public:
    static constexpr int32_t EARN_GOLD_MULTIPLIER = 2;

    static void Reflect(engine::FieldList<EarnGoldView>& f);

    // Raised after every gold increase (the Hero's coin particle plays on it).
    engine::Event<> PlayParticle;

    // Gold 0, label "0", multiplier 2.
    void Initialize();
    // Adds `goldAmount` coins, each counted `_active` times, and shows the new amount.
    void GoldIncrease(int goldAmount);
    void RequestFailPanelInfo(Core::RequestFailPanelInfo& request) const;

    int32_t EarnGoldAmount() const { return _earnGoldAmount; }
    int32_t Active() const { return _active; }
    engine::Text* EarnGoldAmountText() const { return _earnGoldAmountText.Get(); }

    void Summarize(nlohmann::ordered_json& out) const override;

private:
    engine::Handle<engine::Text> _earnGoldAmountText;
    int32_t _earnGoldAmount = 0;
    int32_t _active = 0;
};

}  // namespace ToviRunner::UI
