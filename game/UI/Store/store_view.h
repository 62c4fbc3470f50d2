// StoreView: the store panel of the menu, a centred sheet with two tabs.
//
//   Upgrades  the four upgrade rows (PowerUpUpgrade), the page the panel opens on;
//   Boosts    the boosts panel (BoostsView), nested in this template as the second tab: its
//             open button is the tab, and its page takes the upgrade page's place.
//
// The open button lives outside the sheet, in the menu's row of icon buttons, and takes no
// taps while the sheet is open. Opening raises TotalGoldPanelOrder(true) (the total gold is
// drawn above the sheet) and BoostOpenPanelStatus(false); closing raises both the other way.
// Closing the sheet, or going back to the upgrade tab, also shuts the boosts page, so it
// never stays open (with its camera) behind a shut sheet.
#pragma once

#include <string>
#include <vector>

#include "engine/events/event.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"
#include "engine/tween/tween.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/widgets.h"
#include "game/UI/Store/power_up_upgrade.h"

namespace engine {
template <class T>
class FieldList;
class SceneObject;
}  // namespace engine

namespace ToviRunner::UI {

class BoostsView;
class StoreModel;

class StoreView : public engine::Component {
public:
    static constexpr float STORE_OPEN_DURATION = 0.5f;
    static constexpr float STORE_CLOSE_DURATION = 0.2f;
    // The upgrade tab's canvas while its page shows (drawn above the other tab), and while
    // the boosts page shows.
    static constexpr int UPGRADE_TAB_ORDER = 161;
    static constexpr int UPGRADE_TAB_IDLE_ORDER = 156;
    static constexpr float UPGRADE_TAB_SCALE = 1.2f;

    static void Reflect(engine::FieldList<StoreView>& f);

    engine::Event<bool> BoostOpenPanelStatus;
    engine::Event<bool> TotalGoldPanelOrder;

    StoreModel* Model = nullptr;

    // Shut (scale 0), upgrade page hidden; hands the model the rows, which show the store.
    void Initialize();

    void OnClickStorePanelOpenButton();
    void OnClickStorePanelCloseButton();
    void OnClickUpgradeTabButton();

    const std::vector<engine::Handle<PowerUpUpgrade>>& PowerUpsUpgrade() const { return _powerUpsUpgrade; }
    // The boosts panel of the second tab, or nullptr when the template has none.
    BoostsView* Boosts() const { return _boostsView.Get(); }
    bool IsOpen() const { return _isOpen; }
    engine::Button* StorePanelOpenButton() const { return _storePanelOpenButton.Get(); }
    engine::Button* StorePanelCloseButton() const { return _storePanelCloseButton.Get(); }
    engine::Button* UpgradeTabButton() const { return _upgradeTabButton.Get(); }

    void Start() override;
    void OnDestroy() override { _connections.DisconnectAll(); }
    void Summarize(nlohmann::ordered_json& out) const override { out["open"] = _isOpen; }

private:
    // The boosts tab was opened: its page takes the upgrade page's place.
    void OnBoostsPageOpened();
    void ShowUpgradeTab(bool selected);

    engine::Handle<engine::Transform> _storePanelTransform;
    engine::Handle<engine::Button> _storePanelOpenButton;
    engine::Handle<engine::Button> _storePanelCloseButton;
    engine::Handle<engine::Button> _upgradeTabButton;
    engine::Handle<engine::Canvas> _upgradeTabCanvas;
    engine::Handle<engine::SceneObject> _upgradePage;
    engine::Handle<engine::RectTransform> _upgradeRect;
    engine::Handle<engine::RectTransform> _upgradeLayoutRect;
    std::vector<engine::Handle<PowerUpUpgrade>> _powerUpsUpgrade;
    // Optional: the boosts tab, and the upgrade tab's look while another tab is shown (drawn
    // over its selected look).
    engine::Handle<BoostsView> _boostsView;
    engine::Handle<engine::SceneObject> _upgradeTabIdleLook;

    engine::Tween _panelTween;
    engine::ConnectionBag _connections;
    bool _isOpen = false;
};

}  // namespace ToviRunner::UI
