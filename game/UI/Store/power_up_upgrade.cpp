/*
 * Draws one upgrade row from the player store and carries out its purchases. Showing and buying
 * share one path: UpdateInfos reads the stored record, tries the purchase if asked, then draws the
 * row from the resulting level and gold. Nothing about the level or the gold is kept in the row
 * between calls, so the store remains the only source. A completed purchase is announced through
 * UpdateTotalGold before the row itself is redrawn.
 */
#include "game/UI/Store/power_up_upgrade.h"

#include <charconv>

#include "engine/assets/field_codec.h"
#include "engine/store/current_store.h"
#include "game/Data/player_records.h"
#include "game/Managers/attribution_tracker.h"

namespace ToviRunner::UI {

namespace {

// DoublePoints leaves the switch and shares the final return, which also gives the function a
// result for a value outside the listed types.
Managers::AttributionEvent UpgradeEventOf(Data::PowerUpType type) {
    switch (type) {
    case Data::PowerUpType::Wings: return Managers::AttributionEvent::WingsUpgraded;
    case Data::PowerUpType::Shoes: return Managers::AttributionEvent::ShoesUpgraded;
    case Data::PowerUpType::Magnet: return Managers::AttributionEvent::MagnetUpgraded;
    case Data::PowerUpType::DoublePoints: break;
    }
    return Managers::AttributionEvent::DoublePointsUpgraded;
}

void Enable(engine::Component* component, bool enabled) {
    if (component) component->SetEnabled(enabled);
}

}  // namespace

std::string SecondsLabel(float seconds) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal mark is always a point, and it writes no
    // terminating zero, hence the string built from the range. 12.5 becomes "12.5s." and 10
    // becomes "10s.".
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, seconds, std::chars_format::general, 6);
    std::string label = ec == std::errc() ? std::string(buffer, end) : std::string("?");
    return label + "s.";
}

void PowerUpUpgrade::Reflect(engine::FieldList<PowerUpUpgrade>& f) {
    f.Field("_powerUpType", &PowerUpUpgrade::_powerUpType)
        .Field("_upgradeGoldAmountText", &PowerUpUpgrade::_upgradeGoldAmountText)
        .Field("_upgradeLevelBarFillImage", &PowerUpUpgrade::_upgradeLevelBarFillImage)
        .Field("_upgradeButton", &PowerUpUpgrade::_upgradeButton)
        .Field("_upgradeButtonImage", &PowerUpUpgrade::_upgradeButtonImage)
        .Field("_maxUpgradeSprite", &PowerUpUpgrade::_maxUpgradeSprite)
        .Field("_upgradeActiveSprite", &PowerUpUpgrade::_upgradeActiveSprite)
        .Field("_upgradePassiveSprite", &PowerUpUpgrade::_upgradePassiveSprite)
        .Field("_secondsInfo", &PowerUpUpgrade::_secondsInfo)
        .Field("_upgradeGoldIcon", &PowerUpUpgrade::_upgradeGoldIcon)
        .Field("_maxUpgradeText", &PowerUpUpgrade::_maxUpgradeText);
}

void PowerUpUpgrade::Start() {
    if (engine::Button* button = _upgradeButton.Get()) {
        // OnCreate calls Start as well, so this runs twice for a row. Without the clearing, one
        // press would call UpdateInfos(true) twice and could buy two levels.
        button->OnClick.Clear();
        button->OnClick.Add<&PowerUpUpgrade::OnClickUpgradeButton>(this);
    }
}

void PowerUpUpgrade::UpdateInfos(bool isUpgrade) {
    engine::PlayerStore& store = engine::Store::Get();
    Data::CurrentPowerUpData record;
    // An unreadable record is logged by the reader and left as stored; the row keeps its look.
    if (!Data::ReadCurrentPowerUpData(store, record)) return;

    for (Data::PowerUpData& entry : record.CurrentPowerUpDatas) {
        if (entry.PowerUpType != _powerUpType) continue;
        // The reader has checked 0 <= CurrentLevel <= MaxLevel < LevelInfo.size().
        int32_t level = entry.CurrentLevel;
        int32_t gold = store.GetInt(Data::TOTAL_GOLDS_AMOUNT_KEY);
        if (isUpgrade && level < entry.MaxLevel) {
            // Each level's entry holds the price of reaching it, so the next price is one index
            // up: at level 2 it is LevelInfo[3].Price. The check against MaxLevel keeps that index
            // in range.
            const int32_t price = entry.LevelInfo[static_cast<size_t>(level) + 1].Price;
            if (gold >= price) {
                // Raised in the record before the write, because the whole record is what gets
                // stored.
                entry.CurrentLevel = level + 1;
                // Prices are never negative, so the new total cannot wrap.
                if (Data::WriteCurrentPowerUpDataAndGold(store, record, gold - price)) {
                    // The local level and gold move only once the write has succeeded, so the
                    // drawing below shows what is stored. With 500 gold and a price of 200, the
                    // row goes on with 300.
                    level += 1;
                    gold -= price;
                    UpdateTotalGold.Raise(gold);
                    Managers::AttributionTracker::Track(UpgradeEventOf(_powerUpType));
                } else {
                    // Puts the record back in step with the store after a failed write; level and
                    // gold were not touched.
                    entry.CurrentLevel = level;
                }
            }
        }

        const Data::PowerUpLevelInfoData& held = entry.LevelInfo[static_cast<size_t>(level)];
        if (engine::Image* fill = _upgradeLevelBarFillImage.Get()) fill->SetFillAmount(held.LevelBarFillAmount);
        // All labels go off first, since a purchase moves the visible one along. At the last level
        // none comes back on.
        for (const engine::Handle<engine::Text>& label : _secondsInfo) Enable(label.Get(), false);

        engine::Button* button = _upgradeButton.Get();
        engine::Image* buttonImage = _upgradeButtonImage.Get();
        if (level == entry.MaxLevel) {
            if (buttonImage) buttonImage->SetSprite(_maxUpgradeSprite);
            if (button) button->SetInteractable(false);
            Enable(_upgradeGoldAmountText.Get(), false);
            Enable(_upgradeGoldIcon.Get(), false);
            Enable(_maxUpgradeText.Get(), true);
            // Skips the rest because there is no next level to show: level + 1 could lie past the
            // end of LevelInfo.
            continue;
        }

        const Data::PowerUpLevelInfoData& next = entry.LevelInfo[static_cast<size_t>(level) + 1];
        // The label at the held level's index shows the next level's duration: at level 2,
        // _secondsInfo[2] shows LevelInfo[3].Seconds. A template with fewer labels than levels
        // simply shows none for the higher ones.
        if (static_cast<size_t>(level) < _secondsInfo.size()) {
            if (engine::Text* label = _secondsInfo[static_cast<size_t>(level)].Get()) {
                label->SetText(SecondsLabel(next.Seconds));
                label->SetEnabled(true);
            }
        }
        // Judged with the gold left after any purchase above: 300 left against a next price of 350
        // turns the button passive at once.
        const bool affordable = gold >= next.Price;
        if (button) button->SetInteractable(affordable);
        if (buttonImage) buttonImage->SetSprite(affordable ? _upgradeActiveSprite : _upgradePassiveSprite);
        if (engine::Text* price = _upgradeGoldAmountText.Get()) {
            price->SetText(std::to_string(next.Price));
            price->SetEnabled(true);
        }
        Enable(_upgradeGoldIcon.Get(), true);
        Enable(_maxUpgradeText.Get(), false);
    }
}

}  // namespace ToviRunner::UI
