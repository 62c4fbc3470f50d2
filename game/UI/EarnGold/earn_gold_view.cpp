#include "game/UI/EarnGold/earn_gold_view.h"

#include <limits>
#include <string>

#include "engine/assets/field_codec.h"
#include "engine/ui/widgets.h"

namespace ToviRunner::UI {

namespace {
// An hour-long run is far from the limit; a counter that reached it stays there rather than
// wrapping to a negative amount that a return would bank.
int32_t AddCapped(int32_t amount, int64_t increase) {
    const int64_t sum = static_cast<int64_t>(amount) + increase;
    if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(sum);
}
}  // namespace

void EarnGoldView::Reflect(engine::FieldList<EarnGoldView>& f) {
    f.Field("_earnGoldAmountText", &EarnGoldView::_earnGoldAmountText);
}

void EarnGoldView::Initialize() {
    _earnGoldAmount = 0;
    if (engine::Text* text = _earnGoldAmountText.Get()) text->SetText("0");
    _active = EARN_GOLD_MULTIPLIER;
}

void EarnGoldView::GoldIncrease(int goldAmount) {
    _earnGoldAmount = AddCapped(_earnGoldAmount, static_cast<int64_t>(goldAmount) * _active);
    // A short decimal fits the string's own buffer: a label changing every frame allocates nothing.
    if (engine::Text* text = _earnGoldAmountText.Get()) text->SetText(std::to_string(_earnGoldAmount));
    PlayParticle.Raise();
}

void EarnGoldView::RequestFailPanelInfo(Core::RequestFailPanelInfo& request) const {
    request.CurrentGold = _earnGoldAmount;
}

void EarnGoldView::Summarize(nlohmann::ordered_json& out) const {
    out["_earnGoldAmount"] = _earnGoldAmount;
    out["_active"] = _active;
}

}  // namespace ToviRunner::UI
