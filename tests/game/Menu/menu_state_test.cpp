// The menu state: what a new player meets, the ways into a run, and that every visit builds
// its modules afresh and leaves nothing of itself behind.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "menu_fixture.h"

using ToviRunner::Core::StateType;

// Drives the whole menu through the fixture and judges it by what the scene, the store, the
// recorded audio and the log hold afterwards. A test that needs stored values writes them before
// Launch, since labels, sprites and music are checked against them right after it. Key presses,
// taps and SwitchTo then move between the menu and a run. Views and controllers belong to one
// visit, so after a return to the menu they are looked up again.
TEST_F(MenuFixture, AFirstLaunchShowsTheDefaultsWritesTheVolumesAndStartsTheMusic) {
    Launch();
    EXPECT_EQ(TextOf("TotalGoldView/TotalGoldAmountText"), "100");
    EXPECT_EQ(TextOf("HighScoreView/HighScoreText"), "0");
    EXPECT_EQ(TotalGold().Order()->SortingOrder(), 149);
    EXPECT_FLOAT_EQ(store.GetFloat("SFXVolume"), 0.5f);
    EXPECT_FLOAT_EQ(store.GetFloat("MusicVolume"), 0.1f);
    EXPECT_EQ(SpriteOf("SettingsView/SfxAudioImage"), "sound_on");
    EXPECT_EQ(SpriteOf("SettingsView/MusicAudioImage"), "music_on");
    EXPECT_TRUE(Sound().MusicSource()->IsPlaying());
    EXPECT_TRUE(Background().PrivacyPanelShown());
    EXPECT_FALSE(Background().RatedPanelShown());
    EXPECT_EQ(Find("BackgroundView")->GetTransform().Parent(), nullptr) << "the background stands at the scene root";
    EXPECT_NE(Find("CanvasBoth/TotalGoldView"), nullptr);
}

TEST_F(MenuFixture, ALaterLaunchShowsTheStoredValuesAndKeepsTheMusicOff) {
    // Zero is a value here, not a missing key. With the keys absent a launch shows 100 gold and
    // writes volumes of 0.5 and 0.1, so the zeros below prove that defaults fill in only what is
    // absent.
    store.SetInt("TotalGoldsAmount", 0);
    store.SetInt("HighScores", 1234567);
    store.SetFloat("MusicVolume", 0);
    store.SetFloat("SFXVolume", 0);
    Launch();
    EXPECT_EQ(TextOf("TotalGoldView/TotalGoldAmountText"), "0");
    EXPECT_EQ(TextOf("HighScoreView/HighScoreText"), "1234567") << "plain decimal";
    EXPECT_FLOAT_EQ(store.GetFloat("MusicVolume"), 0) << "a stored value is never overwritten";
    EXPECT_EQ(SpriteOf("SettingsView/MusicAudioImage"), "music_off");
    EXPECT_EQ(SpriteOf("SettingsView/SfxAudioImage"), "sound_off");
    EXPECT_FALSE(Sound().MusicSource()->IsPlaying());
}

TEST_F(MenuFixture, SpaceStartsARunWithTheNoticeOrTheSettingsOpenAndPlaysNoSound) {
    struct Case {
        const char* name;
        bool acceptNotice;
        bool openSettings;
    };
    // The cases run in one game, one after the other. The notice case has to come first, before a
    // later case has called AcceptButton.
    for (const Case& c : {Case{"notice shown", false, false}, Case{"settings open", true, true},
                          Case{"nothing open", true, false}}) {
        SCOPED_TRACE(c.name);
        // Only the first pass launches. Later passes begin in the run that the previous key press
        // started and go back to the menu from there.
        if (!Controller()) Launch();
        if (!InMenu()) SwitchTo(StateType::MenuState);
        if (c.acceptNotice) Background().AcceptButton();
        if (c.openSettings) Settings().OnClickOpenButton();
        // Long enough for the settings panel to finish opening. The sounds of the setup are then
        // dropped, so the record holds only what the key press causes.
        Seconds(0.6);
        audio.Clear();
        PressKey(engine::Key::Space);
        EXPECT_TRUE(InPlay());
        // Other clips may belong to the start of a run, so the record need not be empty; just the
        // click is ruled out.
        for (const engine::PlayRecord& played : audio.Played())
            EXPECT_NE(played.ClipName(), "Button") << "starting plays no click";
    }
}

TEST_F(MenuFixture, ATapOnTheStartButtonStartsARun) {
    store.SetInt("FirstOpen", 0);
    Launch();
    Tap("TapStartView/TapStartButton");
    EXPECT_TRUE(InPlay());
    EXPECT_EQ(Find("TapStartView"), nullptr) << "the menu's views are gone by the end of that frame";
    EXPECT_EQ(Find("BackgroundView"), nullptr);
}

TEST_F(MenuFixture, TheLeaderboardsPlaceInTheRowTakesNoTaps) {
    store.SetInt("FirstOpen", 0);
    Launch();
    engine::SceneObject* slot = Find("TapStartView/LeaderBoardSlotButton");
    // Stops the test here, because the next line dereferences the slot.
    ASSERT_NE(slot, nullptr);
    EXPECT_FALSE(slot->GetComponent<engine::Button>()->CanBePressed());
    Tap(*slot);
    EXPECT_TRUE(InMenu()) << "a tap on it neither starts a run nor reaches anything below";
}

// Each visit builds its modules afresh; when it ends nothing of it is left: no view, no
// handler on the events of its modules, and the second menu holds as many objects as the
// first. (The run's own objects vary with its track, so only the menu's are counted.)
TEST_F(MenuFixture, MenuPlayMenuPlayLeavesNoHandlerOrObjectOfEitherMenuVisit) {
    Launch();
    const char* views[] = {"BackgroundView", "TotalGoldView", "HighScoreView", "TapStartView", "SettingsView"};
    // Adds one for each name that is found, so 5 means all the views stand and 0 means none does.
    // Two views of the same name would still count once; the object count below covers that.
    auto countViews = [&] {
        int n = 0;
        for (const char* v : views) n += Find(v) != nullptr;
        return n;
    };
    EXPECT_EQ(countViews(), 5);
    // Taken while the first menu stands, as the baseline for the second. One object left over from
    // the first visit would make the later count larger.
    const size_t menuObjects = scene->ObjectCount();
    // The controller is kept to read its handler count after its visit has ended, so it must still
    // exist during the run. The view is read only while its menu is open.
    ToviRunner::UI::TapStartController* firstTapStart = Menu().TapStartController();
    ToviRunner::UI::TapStartView* firstView = firstTapStart->View();
    // The controller and its view each have a SwitchState event of their own. A count of 2 on
    // either would mean that it was subscribed twice.
    EXPECT_EQ(firstTapStart->SwitchState.HandlerCount(), 1u);
    EXPECT_EQ(firstView->SwitchState.HandlerCount(), 1u);

    PressKey(engine::Key::Space);
    ASSERT_TRUE(InPlay());
    EXPECT_EQ(countViews(), 0);
    EXPECT_EQ(firstTapStart->SwitchState.HandlerCount(), 0u) << "link 2 removed";

    SwitchTo(StateType::MenuState);
    EXPECT_EQ(Menu().Visits(), 2);
    EXPECT_EQ(countViews(), 5);
    EXPECT_EQ(scene->ObjectCount(), menuObjects);
    // The second visit has its own controller, so the pointer from the first visit would say
    // nothing about these handlers.
    ToviRunner::UI::TapStartController* secondTapStart = Menu().TapStartController();
    EXPECT_EQ(secondTapStart->SwitchState.HandlerCount(), 1u);
    EXPECT_EQ(secondTapStart->View()->SwitchState.HandlerCount(), 1u);

    PressKey(engine::Key::Space);
    ASSERT_TRUE(InPlay());
    EXPECT_EQ(countViews(), 0);
    EXPECT_EQ(secondTapStart->SwitchState.HandlerCount(), 0u);
    // Two key presses gave two runs, so neither press entered the play state twice.
    EXPECT_EQ(Controller()->GameState->PlayState().Visits(), 2);
}

TEST_F(MenuFixture, TheMusicGoesOnAcrossStateSwitchesInsteadOfStartingOver) {
    store.SetInt("FirstOpen", 0);
    Launch();
    Seconds(1);
    // Forgets the start of the music at launch. A "Music" record found below can then come only
    // from the two switches.
    audio.Clear();
    SwitchTo(StateType::PlayState);
    SwitchTo(StateType::MenuState);
    EXPECT_TRUE(Sound().MusicSource()->IsPlaying());
    for (const engine::PlayRecord& played : audio.Played())
        EXPECT_NE(played.ClipName(), "Music") << "the music was not started over";
}

TEST_F(MenuFixture, TheTotalGoldShowsHandedTotalsAndRisesAboveTheStoreWhileItIsOpen) {
    Launch();
    Menu().TotalGoldController()->OnTotalGoldPanelOrder(true);
    EXPECT_EQ(TotalGold().Order()->SortingOrder(), 400);
    Menu().TotalGoldController()->OnTotalGoldPanelOrder(false);
    EXPECT_EQ(TotalGold().Order()->SortingOrder(), 149);

    Controller()->RefreshEarnGold(2345);
    EXPECT_EQ(TextOf("TotalGoldView/TotalGoldAmountText"), "2345");
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 100) << "the label shows what it is handed; the store is not read";
    // A negative total is shown as it is, not raised to 0.
    Menu().TotalGoldController()->OnUpdateTotalGold(-5);
    EXPECT_EQ(TextOf("TotalGoldView/TotalGoldAmountText"), "-5");

    // Leaves the menu with the order still raised to 400, so the 149 found in the next menu cannot
    // be a leftover of the last call.
    Menu().TotalGoldController()->OnTotalGoldPanelOrder(true);
    SwitchTo(StateType::PlayState);
    // Capturing begins after the switch, so the single line expected below is the answer to
    // RefreshEarnGold alone.
    engine::Log::StartCapture();
    Controller()->RefreshEarnGold(7);
    const std::vector<std::string> lines = engine::Log::StopCapture();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("no menu"), std::string::npos) << lines[0];
    SwitchTo(StateType::MenuState);
    EXPECT_EQ(TotalGold().Order()->SortingOrder(), 149) << "a new menu starts below the store";
    // The new label is filled from the store again: 2345, -5 and 7 were only handed to the
    // controller and never saved.
    EXPECT_EQ(TextOf("TotalGoldView/TotalGoldAmountText"), "100");
}
