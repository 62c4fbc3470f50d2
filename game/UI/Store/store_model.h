// The store module's model: it keeps the upgrade rows and passes each new total gold from a
// row on as its own UpdateTotalGold.
#pragma once

#include <vector>

#include "engine/events/event.h"
#include "engine/scene/handle.h"
#include "game/Core/state_type.h"
#include "game/UI/Store/power_up_upgrade.h"

namespace ToviRunner::UI {

class StoreModel {
public:
    // The list the view hands to Initialize: one entry, the rows.
    using Rows = std::vector<engine::Handle<PowerUpUpgrade>>;

    StoreModel() = default;
    StoreModel(const StoreModel&) = delete;
    StoreModel& operator=(const StoreModel&) = delete;
    // Rows that outlive the model must not call it.
    ~StoreModel();

    engine::Event<int> UpdateTotalGold;

    // Takes list[0] (Rows) and keeps it; shows every row from the store and adds
    // OnUpdateTotalGold to each row's UpdateTotalGold.
    void Initialize(const Core::ObjectList& list);
    void OnUpdateTotalGold(int totalGold) { UpdateTotalGold.Raise(totalGold); }

    const Rows& PowerUpsUpgrade() const { return _powerUpsUpgrade; }

private:
    Rows _powerUpsUpgrade;
};

}  // namespace ToviRunner::UI
