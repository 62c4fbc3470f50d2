/*
 * Keeps one boost button in step with its kind's entry in the stored boosts record. Showing,
 * selecting and buying each read the record afresh and look for the entry by kind, so the store
 * decides and the members only cache what was last shown. Show() fills the cached info that
 * Select() later announces, so it has to succeed once before a selection can reach the listeners.
 */
#include "game/UI/Boosts/boosts.h"

#include <limits>

#include "engine/assets/field_codec.h"
#include "engine/core/log.h"
#include "engine/store/current_store.h"
#include "game/Data/player_records.h"
#include "game/Managers/ga_event_manager.h"

namespace ToviRunner::UI {

void Boosts::Reflect(engine::FieldList<Boosts>& f) {
    f.Field("_boostType", &Boosts::_boostType)
        .Field("_boostImage", &Boosts::_boostImage)
        .Field("_boostAmountText", &Boosts::_boostAmountText)
        .Field("_selectBoostSprite", &Boosts::_selectBoostSprite)
        .Field("_deselectBoostSprite", &Boosts::_deselectBoostSprite)
        .Field("_boostDescription", &Boosts::_boostDescription)
        .Field("_title", &Boosts::_title)
        .Field("_boostSprite", &Boosts::_boostSprite);
}

void Boosts::Summarize(nlohmann::ordered_json& out) const {
    out["boostType"] = static_cast<int32_t>(_boostType);
    out["selected"] = _selected;
}

void Boosts::ShowSprite(const std::string& sprite) {
    if (engine::Image* image = _boostImage.Get()) image->SetSprite(sprite);
}

void Boosts::Show() {
    Data::CurrentBoostsData record;
    // When the record can't be read, the button keeps its present look and HasInfo() its present
    // answer.
    if (!Data::ReadCurrentBoostsData(engine::Store::Get(), record)) return;
    for (const Data::BoostsData& entry : record.BoostsDataArray) {
        if (entry.BoostType != _boostType) continue;
        // Texts and sprite come from this component's own fields; only the price comes from the
        // stored entry.
        _boostInfo = BoostInfo(entry.BoostType, _boostSprite, _boostDescription, _title, entry.BoostPrice);
        _hasInfo = true;
        _selected = entry.IsSelect;
        ShowSprite(entry.IsSelect ? _selectBoostSprite : _deselectBoostSprite);
        if (entry.IsSelect) SetBoostInfo.Raise(_boostInfo);
        if (engine::Text* amount = _boostAmountText.Get()) amount->SetText(std::to_string(entry.BoostAmount));
    }
}

void Boosts::Select() {
    ShowSprite(_selectBoostSprite);
    _selected = true;
    engine::PlayerStore& store = engine::Store::Get();
    Data::CurrentBoostsData record;
    if (!Data::ReadCurrentBoostsData(store, record)) return;
    bool found = false;
    for (Data::BoostsData& entry : record.BoostsDataArray) {
        // Assigned for each entry, not just set on the match, so the previously selected kind
        // loses its flag in the same pass.
        entry.IsSelect = entry.BoostType == _boostType;
        found = found || entry.IsSelect;
    }
    // Without a successful Show() the cached info is still the default one, with price 0, and must
    // not reach the panel.
    if (found && _hasInfo) SetBoostInfo.Raise(_boostInfo);
    Data::WriteCurrentBoostsData(store, record);
}

// Changes only the look and the flag: the stored selection is cleared by the Select() of the
// button that takes over.
void Boosts::Deselect() {
    ShowSprite(_deselectBoostSprite);
    _selected = false;
}

bool Boosts::IncreaseBoostAmount(int amount) {
    engine::PlayerStore& store = engine::Store::Get();
    Data::CurrentBoostsData record;
    // A negative amount would make the cost negative and so add gold, hence the refusal of
    // anything below 1.
    if (!Data::ReadCurrentBoostsData(store, record) || amount <= 0) return false;
    for (Data::BoostsData& entry : record.BoostsDataArray) {
        if (entry.BoostType != _boostType) continue;
        const int64_t gold = store.GetInt(Data::TOTAL_GOLDS_AMOUNT_KEY);
        // Worked out in 64 bits: a price of 50,000 times 50,000 pieces is 2,500,000,000, past what
        // 32 bits hold.
        const int64_t cost = static_cast<int64_t>(entry.BoostPrice) * amount;
        const int64_t owned = static_cast<int64_t>(entry.BoostAmount) + amount;
        // The stored price, not the one shown, is what is paid; gold never goes below zero.
        if (gold < cost || owned > std::numeric_limits<int32_t>::max()) return false;
        if (Managers::GaEventManager* events = Managers::GaEventManager::Instance())
            events->SendPowerUpEvent(_boostInfo.Title);
        entry.BoostAmount = static_cast<int32_t>(owned);
        // With 500 gold, a price of 120 and an amount of 2, the cost is 240 and 260 remains.
        const int32_t total = static_cast<int32_t>(gold - cost);
        // On a failed write the label and the gold listeners are left alone, so the screen keeps
        // the old figures.
        if (!Data::WriteCurrentBoostsDataAndGold(store, record, total)) return false;
        if (engine::Text* text = _boostAmountText.Get()) text->SetText(std::to_string(entry.BoostAmount));
        UpdateTotalGold.Raise(total);
        return true;
    }
    // Reached only when the record was read but holds no entry of this kind; nothing has been
    // written.
    engine::Log::Error(std::string("Boosts: the stored \"BoostsDatas\" has no entry for ") +
                       Data::BoostTypeName(_boostType));
    return false;
}

}  // namespace ToviRunner::UI
