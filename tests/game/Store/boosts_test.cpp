// The boosts tab: choosing a kind stores it as the one selected; buying takes the stored
// price, stores the amount and the gold together and sends the new total through the store;
// a purchase the gold does not cover is refused.
#include <gtest/gtest.h>

#include "game/UI/Boosts/boosts_view.h"
#include "store_fixture.h"

using ToviRunner::Data::BoostType;
using ToviRunner::UI::Boosts;
using ToviRunner::UI::BoostsView;

class BoostsTab : public StoreFixture {
protected:
    // The order matters: the store is built first, then the sheet is opened, and only then can the
    // tab's own button be pressed. Tests that need other gold or another record write it before
    // calling this.
    void Open() {
        BuildStore();
        boosts = view->Boosts();
        ASSERT_TRUE(boosts);
        view->StorePanelOpenButton()->Press();
        ASSERT_TRUE(boosts->OpenButton()->Press());
    }
    engine::Button& KindButton(const std::string& kind) const {
        return Get<engine::Button>("StoreView/BoostsButtons/" + kind + "BoostButton");
    }
    ToviRunner::Data::BoostsData Entry(BoostType type) const {
        ToviRunner::Data::CurrentBoostsData record;
        // EXPECT is used because a gtest ASSERT cannot return from a function that yields a value.
        // A failed read is reported, and a type not in the record gives a default entry.
        EXPECT_TRUE(ToviRunner::Data::ReadCurrentBoostsData(store, record));
        for (const auto& e : record.BoostsDataArray)
            if (e.BoostType == type) return e;
        return {};
    }
    // Collects every selected kind instead of stopping at the first, so a choice that leaves the
    // old one selected shows up as a longer list.
    std::vector<BoostType> Selected() const {
        ToviRunner::Data::CurrentBoostsData record;
        EXPECT_TRUE(ToviRunner::Data::ReadCurrentBoostsData(store, record));
        std::vector<BoostType> selected;
        for (const auto& e : record.BoostsDataArray)
            if (e.IsSelect) selected.push_back(e.BoostType);
        return selected;
    }
    std::string Shown(const std::string& path) const { return Get<engine::Text>("StoreView/" + path).GetText(); }
    std::string BuyLook() const { return Get<engine::Image>("StoreView/BoostsBuyButtonImage").Sprite(); }

    BoostsView* boosts = nullptr;
};

TEST_F(BoostsTab, TheStoredSelectionIsShownAndAChoiceIsStoredAsTheOnlyOne) {
    Open();
    EXPECT_EQ(boosts->CurrentBoostType(), BoostType::Wings) << "the default record selects wings";
    EXPECT_EQ(Shown("BoostsBuyPriceText"), "150");
    EXPECT_EQ(Shown("BoostTitleText"), "Wings");
    EXPECT_EQ(BuyLook(), "upgrade_passive") << "100 gold does not cover 150";

    // The second pass presses the kind that is already selected: the choice must hold and not
    // toggle off. Magnet costs exactly the 100 gold at hand, so the buy button looks active, where
    // Wings at 150 did not.
    for (int twice = 0; twice < 2; ++twice) {
        ASSERT_TRUE(KindButton("Magnet").Press());
        EXPECT_EQ(Selected(), std::vector<BoostType>{BoostType::Magnet});
        EXPECT_EQ(boosts->CurrentBoostType(), BoostType::Magnet);
        EXPECT_EQ(Shown("BoostsBuyPriceText"), "100");
        EXPECT_EQ(Shown("BoostTitleText"), "Magnet");
        EXPECT_EQ(BuyLook(), "upgrade_active");
    }
    // The chosen kind's image changes and the former choice's goes back to the idle one, so both
    // are checked.
    EXPECT_EQ(Get<engine::Image>("StoreView/MagnetBoostButton/BoostImage").Sprite(), "button_info");
    EXPECT_EQ(Get<engine::Image>("StoreView/WingsBoostButton/BoostImage").Sprite(), "hud_chip");
}

TEST_F(BoostsTab, PurchasesTakeTheStoredPriceAndARefusedOneChangesNothing) {
    Open();
    ASSERT_TRUE(KindButton("Tramboline").Press());  // 50 a piece
    // Each press takes the stored price: 100 - 50 = 50, then 50 - 50 = 0, which gives the two
    // totals expected in golds.
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(boosts->BuyButton()->Press());
    EXPECT_EQ(Gold(), 0);
    EXPECT_EQ(Entry(BoostType::Tramboline).BoostAmount, 2);
    EXPECT_EQ(Shown("TrambolineBoostButton/BoostAmountText"), "2");
    EXPECT_EQ(golds, (std::vector<int>{50, 0})) << "each new total reaches the store's list at once";
    EXPECT_EQ(BuyLook(), "upgrade_passive");

    // The whole stored string is kept, so a refused purchase that touched any entry, not just
    // Tramboline's amount, would be noticed.
    const std::string record = store.GetString("BoostsDatas");
    // The press itself succeeds although the look is passive: this button stays pressable, and the
    // refusal happens in the purchase. The upgrade rows differ, as their button stops being
    // interactable.
    ASSERT_TRUE(boosts->BuyButton()->Press());
    EXPECT_EQ(Gold(), 0) << "never below zero";
    EXPECT_EQ(store.GetString("BoostsDatas"), record);
    EXPECT_EQ(Shown("TrambolineBoostButton/BoostAmountText"), "2");
    EXPECT_EQ(golds.size(), 2u);
}

TEST_F(BoostsTab, WithNothingSelectedTheBuyButtonBuysWings) {
    ToviRunner::Data::CurrentBoostsData record;
    ASSERT_TRUE(ToviRunner::Data::ReadCurrentBoostsData(store, record));
    // Cleared before Open(), so the view meets a record with no selection when it first reads it.
    // Wings is then the fallback: 300 - 150 = 150 gold is left.
    for (auto& e : record.BoostsDataArray) e.IsSelect = false;
    ASSERT_TRUE(ToviRunner::Data::WriteCurrentBoostsData(store, record));
    store.SetInt("TotalGoldsAmount", 300);
    Open();
    EXPECT_EQ(Shown("BoostsBuyPriceText"), "150") << "the template's text stays";
    ASSERT_TRUE(boosts->BuyButton()->Press());
    EXPECT_EQ(Entry(BoostType::Wings).BoostAmount, 1);
    EXPECT_EQ(Gold(), 150);
}

TEST_F(BoostsTab, ClosingAndReopeningKeepsSelectionAndAmounts) {
    Open();
    KindButton("Shoes").Press();
    boosts->BuyButton()->Press();
    view->StorePanelCloseButton()->Press();
    // Gives the closing tween time to finish before the sheet is opened again.
    Frames(20);
    view->StorePanelOpenButton()->Press();
    boosts->OpenButton()->Press();
    EXPECT_EQ(boosts->CurrentBoostType(), BoostType::Shoes);
    EXPECT_EQ(Shown("ShoesBoostButton/BoostAmountText"), "1");
    // Shoes cost all of the 100 starting gold, so zero here confirms that the purchase went
    // through once and was not repeated on reopening.
    EXPECT_EQ(Gold(), 0);
}
