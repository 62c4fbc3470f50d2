// The store's upgrade rows: buying takes the gold and raises the level in one write and
// sends the new total at once; refused and maxed rows; opening and closing the panel.
#include <gtest/gtest.h>

#include "game/Core/PowerUps/power_up_view.h"
#include "game/UI/Boosts/boosts_view.h"
#include "store_fixture.h"

using ToviRunner::Data::PowerUpType;
using ToviRunner::UI::PowerUpUpgrade;

namespace {
const std::string ROWS = "StoreView/UpgradeLayoutRect/";

// Reads which of the five duration labels are enabled, by index. A row shows at most one, the
// label of its current level, so level 1 gives {false, true, false, false, false} and the last
// level gives five times false.
std::vector<bool> SecondsShown(engine::Scene& scene, const std::string& row) {
    std::vector<bool> shown;
    for (int k = 0; k < 5; ++k)
        shown.push_back(scene.FindPath(ROWS + row + "/SecondsInfo" + std::to_string(k))->GetComponent<engine::Text>()->Enabled());
    return shown;
}
}  // namespace

class Store : public StoreFixture {
protected:
    std::string ButtonSprite(const std::string& row) const {
        return Get<engine::Image>(ROWS + row + "/UpgradeButtonImage").Sprite();
    }
    bool ButtonInteractable(const std::string& row) const {
        return Get<engine::Button>(ROWS + row + "/UpgradeButton").Interactable();
    }
};

TEST_F(Store, BuyingWithExactlyThePriceLeavesZeroAndTheNextLevelUnaffordable) {
    BuildStore();
    // Kept to compare the whole entry later, so that buying wings cannot quietly alter another
    // row's data.
    const ToviRunner::Data::PowerUpData shoesBefore = Entry(PowerUpType::Shoes);
    ASSERT_EQ(Gold(), 100);
    EXPECT_EQ(Get<engine::Text>(ROWS + "WingsUpgrade/UpgradeGoldAmountText").GetText(), "100");
    EXPECT_EQ(Get<engine::Text>(ROWS + "WingsUpgrade/SecondsInfo0").GetText(), "12.5s.");
    EXPECT_EQ(ButtonSprite("WingsUpgrade"), "upgrade_active");

    EXPECT_FALSE(Get<engine::Button>(ROWS + "WingsUpgrade/UpgradeButton").Press()) << "the page shows only when open";
    ASSERT_TRUE(view->StorePanelOpenButton()->Press());
    // The price equals the gold, 100 of 100, so this is the boundary case: equal gold must be
    // enough, and the total must land on exactly zero.
    ASSERT_TRUE(Get<engine::Button>(ROWS + "WingsUpgrade/UpgradeButton").Press());

    EXPECT_EQ(Gold(), 0);
    EXPECT_EQ(Entry(PowerUpType::Wings).CurrentLevel, 1);
    EXPECT_EQ(Entry(PowerUpType::Shoes), shoesBefore) << "the other entries stay as they were";
    EXPECT_EQ(golds, std::vector<int>{0}) << "the new total reaches the controller's list at once";
    EXPECT_EQ(Get<engine::Text>(ROWS + "WingsUpgrade/UpgradeGoldAmountText").GetText(), "200");
    // The bar shows level over five: level 1 gives 1 / 5 = 0.2, and the last level fills it.
    EXPECT_FLOAT_EQ(Get<engine::Image>(ROWS + "WingsUpgrade/UpgradeLevelBarFillImage").FillAmount(), 0.2f);
    EXPECT_EQ(SecondsShown(*scene, "WingsUpgrade"), (std::vector<bool>{false, true, false, false, false}));
    EXPECT_EQ(Get<engine::Text>(ROWS + "WingsUpgrade/SecondsInfo1").GetText(), "15s.");
    EXPECT_EQ(ButtonSprite("WingsUpgrade"), "upgrade_passive");
    EXPECT_FALSE(ButtonInteractable("WingsUpgrade"));
    // Only the bought row refreshes; the others show their old look until the page is shown.
    EXPECT_EQ(ButtonSprite("ShoesUpgrade"), "upgrade_active");
    // This row still looks affordable because it has not refreshed since the gold was spent. The
    // handler is called directly to show that the purchase checks the stored gold and not the
    // row's look; the refusal also refreshes the row.
    PowerUpUpgrade& shoes = Row(PowerUpType::Shoes);
    shoes.OnClickUpgradeButton();
    EXPECT_EQ(Gold(), 0);
    EXPECT_EQ(Entry(PowerUpType::Shoes), shoesBefore) << "a press the gold no longer covers buys nothing";
    EXPECT_EQ(ButtonSprite("ShoesUpgrade"), "upgrade_passive");
    EXPECT_EQ(golds.size(), 1u);

    // A label names the seconds the next purchase gives. Level 0 offered 12.5s, so after buying,
    // the duration is 12.5 while the row already advertises 15s. Shoes, still at level 0, keep the
    // base 10 seconds.
    EXPECT_FLOAT_EQ(ToviRunner::Core::PowerUpTimeDisplay::DurationOf(PowerUpType::Wings), 12.5f)
        << "the next run's wings last the bought level's seconds";
    EXPECT_FLOAT_EQ(ToviRunner::Core::PowerUpTimeDisplay::DurationOf(PowerUpType::Shoes), 10.0f);
}

TEST_F(Store, TooLittleGoldShowsThePassiveLookAndAForcedPressChangesNothing) {
    // One gold short of the wings price of 100, yet above the 75 for magnet, so the two rows must
    // come out with different looks from the same total.
    store.SetInt("TotalGoldsAmount", 99);
    BuildStore();
    EXPECT_EQ(ButtonSprite("WingsUpgrade"), "upgrade_passive");
    EXPECT_FALSE(ButtonInteractable("WingsUpgrade"));
    EXPECT_EQ(ButtonSprite("MagnetUpgrade"), "upgrade_active") << "magnet's first level costs 75";
    const std::string record = store.GetString("PowerUpUpgradeDatas");
    // Calling the handler skips the button's interactable check, so only the purchase's own gold
    // check can refuse here. Gold, record and sent totals must all stay as they were.
    Row(PowerUpType::Wings).OnClickUpgradeButton();
    EXPECT_EQ(Gold(), 99);
    EXPECT_EQ(store.GetString("PowerUpUpgradeDatas"), record);
    EXPECT_TRUE(golds.empty());
}

TEST_F(Store, TheLastLevelShowsTheMaxLook) {
    // Set before BuildStore(), so the row is built at level 4, one short of the last. Buying then
    // costs 900 of the 1000 gold and leaves 100.
    SetLevel(PowerUpType::DoublePoints, 4);
    store.SetInt("TotalGoldsAmount", 1000);
    BuildStore();
    const std::string row = "DoublePointsUpgrade";
    EXPECT_EQ(Get<engine::Text>(ROWS + row + "/UpgradeGoldAmountText").GetText(), "900");
    EXPECT_EQ(Get<engine::Text>(ROWS + row + "/SecondsInfo4").GetText(), "20s.");
    Row(PowerUpType::DoublePoints).OnClickUpgradeButton();
    EXPECT_EQ(Gold(), 100);
    EXPECT_EQ(Entry(PowerUpType::DoublePoints).CurrentLevel, 5);
    EXPECT_EQ(ButtonSprite(row), "upgrade_max");
    EXPECT_FALSE(ButtonInteractable(row));
    // At the last level there is no price to show, so the amount and its icon are hidden and the
    // max text takes their place.
    EXPECT_FALSE(Get<engine::Text>(ROWS + row + "/UpgradeGoldAmountText").Enabled());
    EXPECT_FALSE(Get<engine::Image>(ROWS + row + "/UpgradeGoldIcon").Enabled());
    EXPECT_TRUE(Get<engine::Text>(ROWS + row + "/MaxUpgradeText").Enabled());
    EXPECT_FLOAT_EQ(Get<engine::Image>(ROWS + row + "/UpgradeLevelBarFillImage").FillAmount(), 1.0f);
    EXPECT_EQ(SecondsShown(*scene, row), std::vector<bool>(5, false));
    Row(PowerUpType::DoublePoints).OnClickUpgradeButton();
    EXPECT_EQ(Gold(), 100) << "nothing past the last level";
}

TEST_F(Store, AnUnreadableRecordIsLeftAsStoredAndTakesNoGold) {
    // The text is well-formed JSON, but holds a number where the list of entries belongs, so
    // reading the record fails. The purchase must then stop before taking gold, and must not
    // replace the stored text with defaults.
    store.SetString("PowerUpUpgradeDatas", "{\"CurrentPowerUpDatas\":7}");
    BuildStore();
    Row(PowerUpType::Wings).OnClickUpgradeButton();
    EXPECT_EQ(Gold(), 100);
    EXPECT_EQ(store.GetString("PowerUpUpgradeDatas"), "{\"CurrentPowerUpDatas\":7}");
    EXPECT_TRUE(golds.empty());
}

TEST_F(Store, OpeningAndClosingTweenTheSheetAndLiftTheTotalGold) {
    BuildStore();
    engine::Transform& panel = Find("StoreView/StorePanelTransform").GetTransform();
    engine::Button& open = *view->StorePanelOpenButton();
    EXPECT_EQ(panel.LocalScale().x, 0);
    EXPECT_FALSE(Find("StoreView/UpgradePage").ActiveSelf());

    // Changed after the rows were built, so Magnet's passive look further down can only come from
    // a refresh on opening.
    store.SetInt("TotalGoldsAmount", 0);  // rows are refreshed when the page is shown
    ASSERT_TRUE(open.Press());
    EXPECT_EQ(panelOrders, std::vector<bool>{true});
    // The open button is locked while the sheet is open and released on closing, so a second press
    // cannot start the opening again.
    EXPECT_FALSE(open.Interactable());
    EXPECT_TRUE(Find("StoreView/UpgradePage").ActiveSelf());
    EXPECT_EQ(Get<engine::Canvas>("StoreView/UpgradeTabCanvas").SortingOrder(), 161);
    EXPECT_FLOAT_EQ(Find("StoreView/UpgradeRect").GetTransform().LocalScale().x, 1.2f);
    EXPECT_EQ(Get<engine::Image>(ROWS + "MagnetUpgrade/UpgradeButtonImage").Sprite(), "upgrade_passive");
    // Checked partway through the tween, when the scale is above its target; the next 16 frames
    // bring it to rest at exactly 1.
    Frames(15);
    EXPECT_GT(panel.LocalScale().x, 1.0f) << "out-back overshoots on its way to 1";
    Frames(16);
    EXPECT_FLOAT_EQ(panel.LocalScale().x, 1.0f);

    ASSERT_TRUE(view->StorePanelCloseButton()->Press());
    EXPECT_EQ(panelOrders, (std::vector<bool>{true, false}));
    EXPECT_TRUE(open.Interactable());
    EXPECT_FALSE(Find("StoreView/UpgradePage").ActiveSelf());
    // The page is hidden at once on closing, but the sheet itself still needs these frames to
    // shrink to zero.
    Frames(13);
    EXPECT_FLOAT_EQ(panel.LocalScale().x, 0.0f);
}

TEST_F(Store, TheBoostsTabTakesThePagesPlaceAndIsShutWithTheSheet) {
    BuildStore();
    ASSERT_TRUE(controller->Boosts());
    ToviRunner::UI::BoostsView& boosts = *view->Boosts();
    view->StorePanelOpenButton()->Press();
    // Opening boosts hides the upgrade page and shows the idle look of its tab, so only one page
    // is visible at a time. The camera event is counted once for each opening.
    ASSERT_TRUE(boosts.OpenButton()->Press());
    EXPECT_TRUE(boosts.IsOpen());
    EXPECT_EQ(openCameras, 1);
    EXPECT_FALSE(Find("StoreView/UpgradePage").ActiveSelf());
    EXPECT_TRUE(Find("StoreView/UpgradeTabIdleLook").ActiveSelf());
    EXPECT_FALSE(Get<engine::Image>("StoreView/BoostsPanelOpenImage").Enabled());

    // First way to close boosts: going back to the upgrade tab, which sends the close-camera event
    // and brings the page back.
    ASSERT_TRUE(view->UpgradeTabButton()->Press());
    EXPECT_FALSE(boosts.IsOpen());
    EXPECT_EQ(closeCameras, 1);
    EXPECT_TRUE(Find("StoreView/UpgradePage").ActiveSelf());
    EXPECT_FALSE(Find("StoreView/UpgradeTabIdleLook").ActiveSelf());

    boosts.OpenButton()->Press();
    // Second way: shutting the whole sheet while boosts is open. It must send its own close event,
    // which takes the count from 1 to 2.
    view->StorePanelCloseButton()->Press();
    EXPECT_FALSE(boosts.IsOpen()) << "a shut sheet leaves no boosts page (or its camera) open";
    EXPECT_EQ(closeCameras, 2);
}

TEST_F(Store, TeardownEmptiesTheRowsAndDestroysTheView) {
    BuildStore();
    PowerUpUpgrade& wings = Row(PowerUpType::Wings);
    // The single handler is the controller's, added to the row when its events were registered;
    // unregistering must remove it while the row still exists.
    EXPECT_EQ(wings.UpdateTotalGold.HandlerCount(), 1u);
    controller->UnRegisterControllerEvents();
    EXPECT_EQ(wings.UpdateTotalGold.HandlerCount(), 0u);
    // A handle reads as empty once its object is destroyed, whereas the raw view pointer would
    // dangle, so the check after the reset goes through the handle.
    engine::Handle<ToviRunner::UI::StoreView> handle(view);
    controller.reset();
    // Destroying the controller also asks for the view's removal, and this frame lets it take
    // effect before the handle and the scene path are checked.
    Frames(1);
    EXPECT_FALSE(handle.Get());
    EXPECT_EQ(scene->FindPath("CanvasBoth/StoreView"), nullptr);
}
