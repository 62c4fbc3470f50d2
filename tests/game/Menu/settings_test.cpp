// The settings panel: its switches write the stored values the pause panel shares and act
// on the music at once, its panel moves as every menu panel does, and its two documents open
// at the addresses of the deployment settings.
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/assets/resources.h"
#include "menu_fixture.h"

// Works the settings panel by taps and by direct calls of its handlers, then compares the stored
// volumes, the sprites, the music source and the opened addresses. A press changes the store, the
// picture and the music together, and a new menu takes its pictures from the store again. Seconds
// moves the tweens on, so the scale can be checked halfway as well as at rest.
class SettingsPanel : public MenuFixture {
protected:
    void SetUp() override {
        MenuFixture::SetUp();
        // Launch is left to each test, so that a test can store further values first.
        store.SetInt("FirstOpen", 0);
    }
    // Reads the x axis alone: 0 is shut and 1 is fully open.
    float PanelScale() const { return Settings().SettingPanelTransform()->LocalScale().x; }
};

TEST_F(SettingsPanel, OpensAndClosesWithThePanelTweensAndSwapsItsTwoButtons) {
    Launch();
    EXPECT_EQ(PanelScale(), 0);
    EXPECT_TRUE(Settings().OpenButton()->GetSceneObject().ActiveSelf());
    EXPECT_FALSE(Settings().CloseButton()->GetSceneObject().ActiveSelf());

    audio.Clear();
    Tap("SettingsView/OpenButton");
    ASSERT_NE(audio.LastPlayed(), nullptr);
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "Button");
    EXPECT_FALSE(Settings().OpenButton()->GetSceneObject().ActiveSelf());
    Seconds(0.25);
    EXPECT_GT(PanelScale(), 0.9f) << "out-back overshoots on its way to 1";
    // This makes 0.55 seconds since the tap, by which time the overshoot has settled on exactly 1.
    Seconds(0.3);
    EXPECT_FLOAT_EQ(PanelScale(), 1);

    Tap("SettingsView/CloseButton");
    EXPECT_TRUE(Settings().OpenButton()->GetSceneObject().ActiveSelf());
    Seconds(0.05);
    EXPECT_GT(PanelScale(), 0.95f) << "in-back first pulls back out a little";
    // Closing is the shorter tween: it has reached 0 after 0.25 seconds in all.
    Seconds(0.2);
    EXPECT_EQ(PanelScale(), 0);
    EXPECT_FALSE(Settings().IsOpen());
}

TEST_F(SettingsPanel, TheSwitchesStoreTheirValuesAtOnceAndTheClickSoundsAtTheOldVolume) {
    Launch();
    Settings().OnClickOpenButton();
    // The buttons tapped below lie on the panel, which starts at scale 0, so it has to be open
    // first.
    Seconds(0.6);
    struct Press {
        const char* button;
        const char* key;
        float stored;
        const char* sprite;
        float clickVolume;  // the click plays at the effects volume stored before the press
    };
    // The order matters, as each row starts from what the row before stored. The first press turns
    // effects off but still clicks at 0.5; the second turns them on and clicks at 0. Effects are
    // then back at 0.5, which is the click volume of both music rows.
    const Press presses[] = {
        {"SfxButton", "SFXVolume", 0, "sound_off", 0.5f},
        {"SfxButton", "SFXVolume", 0.5f, "sound_on", 0},
        {"MusicButton", "MusicVolume", 0, "music_off", 0.5f},
        {"MusicButton", "MusicVolume", 0.1f, "music_on", 0.5f},
    };
    for (const Press& p : presses) {
        SCOPED_TRACE(std::string(p.button) + " -> " + std::to_string(p.stored));
        audio.Clear();
        Tap(std::string("SettingsView/") + p.button);
        EXPECT_FLOAT_EQ(store.GetFloat(p.key), p.stored);
        const std::string image = std::string(p.button) == "SfxButton" ? "SfxAudioImage" : "MusicAudioImage";
        EXPECT_EQ(SpriteOf("SettingsView/" + image), p.sprite);
        // Emptied before each press, the record has this press's click at its front, even if the
        // music starts after it.
        ASSERT_NE(audio.Played().size(), 0u);
        EXPECT_EQ(audio.Played().front().ClipName(), "Button");
        EXPECT_FLOAT_EQ(audio.Played().front().volume, p.clickVolume);
        if (std::string(p.key) == "MusicVolume") {
            EXPECT_EQ(Sound().MusicSource()->IsPlaying(), p.stored != 0) << "the music follows at once";
        }
    }
    // Two presses on each switch lead back to the starting values, and the panel's own fields
    // agree with the store.
    EXPECT_FLOAT_EQ(Settings().SFXVolume, 0.5f);
    EXPECT_FLOAT_EQ(Settings().MusicVolume, 0.1f);
}

TEST_F(SettingsPanel, AnUnknownStoredValueCountsAsOnAndTheNextPressStoresOff) {
    // Neither number is 0 or the value a switch stores for on (0.5 and 0.1). Only 0 counts as off,
    // so the next press must go to 0 and not to the usual on value.
    store.SetFloat("SFXVolume", 0.3f);
    store.SetFloat("MusicVolume", 0.7f);
    Launch();
    EXPECT_EQ(SpriteOf("SettingsView/SfxAudioImage"), "sound_on");
    EXPECT_EQ(SpriteOf("SettingsView/MusicAudioImage"), "music_on");
    EXPECT_TRUE(Sound().MusicSource()->IsPlaying());
    Settings().OnClickSfxButton();
    Settings().OnClickMusicButton();
    EXPECT_EQ(store.GetFloat("SFXVolume"), 0);
    EXPECT_EQ(store.GetFloat("MusicVolume"), 0);
}

TEST_F(SettingsPanel, TheSwitchesWorkWhileThePanelIsShutAndNothingIsSavedOnClosing) {
    Launch();
    // The panel is never opened or closed here, so the value must reach the store from the press
    // itself.
    Settings().OnClickMusicButton();
    EXPECT_EQ(store.GetFloat("MusicVolume"), 0);
    SwitchTo(ToviRunner::Core::StateType::PlayState);
    SwitchTo(ToviRunner::Core::StateType::MenuState);
    EXPECT_EQ(SpriteOf("SettingsView/MusicAudioImage"), "music_off");
    EXPECT_FALSE(Sound().MusicSource()->IsPlaying()) << "a run and a new menu do not start it again";
}

TEST_F(SettingsPanel, TheDocumentsOpenAsLocalFilesThatShipWithTheGame) {
    Launch();
    Settings().OnClickOpenButton();
    Seconds(0.6);
    audio.Clear();
    Tap("SettingsView/PrivacyButton");
    Tap("SettingsView/EnlightenButton");
    // Both addresses are read by index further down, in the order of the taps.
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(audio.Played().size(), 0u) << "neither plays a sound";
    const std::string root = std::filesystem::absolute(engine::Resources::Root()).string();
    for (const std::string& url : opened) {
        SCOPED_TRACE(url);
        ASSERT_EQ(url.rfind("file://", 0), 0u);
        EXPECT_TRUE(std::filesystem::is_regular_file(url.substr(7))) << "the shipped document is there";
        EXPECT_NE(url.find("/Documents/"), std::string::npos);
    }
    EXPECT_NE(opened[0].find("privacy-policy.html"), std::string::npos);
    EXPECT_NE(opened[1].find("personal-data-notice.html"), std::string::npos);
}
