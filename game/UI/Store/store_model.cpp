/*
 * Relays the totals of whichever upgrade rows it currently holds, skipping handles whose row is
 * gone.
 */
#include "game/UI/Store/store_model.h"

#include "game/Core/PowerUps/object_list_entries.h"

namespace ToviRunner::UI {

StoreModel::~StoreModel() {
    for (const engine::Handle<PowerUpUpgrade>& row : _powerUpsUpgrade)
        if (PowerUpUpgrade* r = row.Get()) r->UpdateTotalGold.Remove<&StoreModel::OnUpdateTotalGold>(this);
}

void StoreModel::Initialize(const Core::ObjectList& list) {
    // Must run before the new list replaces the old one: afterwards the old rows can't be reached
    // from here, and a row kept in both lists would still carry its earlier subscription.
    for (const engine::Handle<PowerUpUpgrade>& row : _powerUpsUpgrade)
        if (PowerUpUpgrade* r = row.Get()) r->UpdateTotalGold.Remove<&StoreModel::OnUpdateTotalGold>(this);
    _powerUpsUpgrade = Core::ListEntries::Value<Rows>(list, 0);
    for (const engine::Handle<PowerUpUpgrade>& row : _powerUpsUpgrade) {
        PowerUpUpgrade* r = row.Get();
        if (!r) continue;
        r->UpdateInfos(false);
        r->UpdateTotalGold.Add<&StoreModel::OnUpdateTotalGold>(this);
    }
}

}  // namespace ToviRunner::UI
