// PowerUpUpgrade: one row of the store's upgrade page, for one power-up.
//
// The row shows the price of the next level on its buy button, the level bar (its fill is
// the held level's LevelBarFillAmount), and, under the bar, the duration the next level
// gives. Its button looks active when the stored gold covers the next level, passive when it
// does not (and is disabled), and max once the last level is held (disabled, price hidden).
//
// Buying takes the price from "TotalGoldsAmount" and raises the level in
// "PowerUpUpgradeDatas" in one store transaction, then calls UpdateTotalGold with the new
// total. A purchase the gold does not cover, or one the store could not write, changes
// nothing and only refreshes the row.
#pragma once

#include <string>
#include <vector>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/ui/widgets.h"
#include "game/Data/power_up_type.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::UI {

class PowerUpUpgrade : public engine::Component {
public:
    static void Reflect(engine::FieldList<PowerUpUpgrade>& f);

    // Called with the new total gold after an upgrade was bought and stored.
    engine::CallbackList<int> UpdateTotalGold;

    Data::PowerUpType PowerUpType() const { return _powerUpType; }

    void OnClickUpgradeButton() { UpdateInfos(true); }
    // Buys the next level when asked and affordable, then shows the row from the store.
    void UpdateInfos(bool isUpgrade);
    // Drops every handler of UpdateTotalGold (the store module's teardown).
    void ClearUpdateTotalGold() { UpdateTotalGold = {}; }

    engine::Button* UpgradeButton() const { return _upgradeButton.Get(); }

    // The button is wired when the row is first activated, and again at its start: a page
    // shown this frame takes a press before its rows' first update.
    void OnCreate() override { Start(); }
    void Start() override;

private:
    Data::PowerUpType _powerUpType = Data::PowerUpType::Wings;
    engine::Handle<engine::Text> _upgradeGoldAmountText;
    engine::Handle<engine::Image> _upgradeLevelBarFillImage;
    engine::Handle<engine::Button> _upgradeButton;
    engine::Handle<engine::Image> _upgradeButtonImage;
    std::string _maxUpgradeSprite;
    std::string _upgradeActiveSprite;
    std::string _upgradePassiveSprite;
    std::vector<engine::Handle<engine::Text>> _secondsInfo;
    // Optional: the coin beside the price (hidden with it) and a "MAX" label (shown at max).
    engine::Handle<engine::Image> _upgradeGoldIcon;
    engine::Handle<engine::Text> _maxUpgradeText;
};

// "12.5s.": the seconds in general number format (at most six significant digits, no
// trailing zeros, no exponent for the durations a row shows) and "s.".
std::string SecondsLabel(float seconds);

}  // namespace ToviRunner::UI
