// The pause panel: pausing stops the run's time and continuing resumes it; escape, P and a
// lost focus; the music and effects switches; and the way back to the menu, not banked.
#include <gtest/gtest.h>

#include "engine/assets/project_settings.h"
#include "engine/scene/routine.h"
#include "engine/tween/tween.h"
#include "game/Sound/sound_manager.h"
#include "panels_fixture.h"

using ToviRunner::Sound::SoundManager;

namespace {
// Gives the name of the sprite, or a marker with the path if the object or its image is not there,
// so a comparison fails readably.
std::string SpriteAt(engine::Scene& scene, const std::string& path) {
    engine::SceneObject* o = scene.FindPath("PauseView/" + path);
    return o && o->GetComponent<engine::Image>() ? o->GetComponent<engine::Image>()->Sprite() : "<missing " + path + ">";
}
bool PanelShown(engine::Scene& scene) {
    engine::SceneObject* o = scene.FindPath("PauseView/Panel");
    return o && o->ActiveInHierarchy();
}
}  // namespace

// Project settings are shared by the whole process, so the one that a test here changes is put
// back after each test.
class Pause : public PanelsFixture {
protected:
    void TearDown() override {
        // Works on a copy and changes one field, which leaves the other settings as they are.
        engine::ProjectSettings settings = engine::ProjectSettings::Current();
        settings.pauseOnFocusLoss = true;
        engine::ProjectSettings::SetCurrent(settings);
        PanelsFixture::TearDown();
    }
    float TimeScale() const { return scene->GetClock().timeScale; }
};

// Pausing works through the time scale, so everything that runs on scaled time must stop together:
// the Hero, the score and the power-up bars. Continuing must pick each up where it stood.
TEST_F(Pause, PausingStopsTheWholeRunAndContinuingResumesIt) {
    StartPanelRun();
    float barFill = 1;
    // Stands in for a power-up's bar, falling from 1 to 0 over ten seconds. After the first second
    // it is near 0.9, so there is room to see it both stand still and go on.
    engine::Tweens::detail::ManagerOf(Hero()).TweenFloat(&Hero(), nullptr, 1.0f, [&](float v) { barFill = v; }, 0.0f, 10.0f);
    Seconds(1);
    Tap(pause->PauseButton()->GetSceneObject());
    ASSERT_TRUE(pause->IsPaused());
    EXPECT_EQ(TimeScale(), 0);
    EXPECT_TRUE(PanelShown(*scene));
    EXPECT_EQ(SpriteAt(*scene, "PauseButtonImage"), "continue");
    // Taken after the pause has set in. The comparisons below are exact, as not even a small step
    // may slip through in three seconds.
    const float z = Hero().Position().z;
    const int score = currentScore->CurrentScore();
    const float fill = barFill;
    Seconds(3);
    EXPECT_EQ(Hero().Position().z, z) << "the Hero stands still";
    EXPECT_EQ(currentScore->CurrentScore(), score) << "no points while paused";
    EXPECT_EQ(barFill, fill) << "a timer bar (a scaled tween) stands still";

    // The same spot on screen is tapped again, but now the panel lies over it and takes the tap,
    // so the button cannot act as a switch.
    Tap(pause->PauseButton()->GetSceneObject());
    EXPECT_TRUE(pause->IsPaused()) << "the pause button is under the panel now";
    Tap(pause->ContinueButton()->GetSceneObject());
    EXPECT_FALSE(pause->IsPaused());
    EXPECT_EQ(TimeScale(), 1);
    EXPECT_FALSE(PanelShown(*scene));
    EXPECT_EQ(SpriteAt(*scene, "PauseButtonImage"), "pause");
    Seconds(1);
    // Asks for more than ten units in a second, so a Hero merely creeping on would not pass.
    EXPECT_GT(Hero().Position().z, z + 10) << "the run goes on";
    EXPECT_LT(barFill, fill) << "the timer bar runs again";
}

// Escape and P do the same thing and can be mixed: either one pauses a running game and resumes a
// paused one. A lost focus differs, because it pauses but never resumes.
TEST_F(Pause, EscapeAndPToggleAndALostFocusPausesWhenTheSettingsSaySo) {
    StartPanelRun();
    PressKey(engine::Key::Escape);
    EXPECT_TRUE(pause->IsPaused());
    PressKey(engine::Key::P);
    EXPECT_FALSE(pause->IsPaused());
    PressKey(engine::Key::P);
    EXPECT_TRUE(pause->IsPaused());
    PressKey(engine::Key::Escape);
    EXPECT_FALSE(pause->IsPaused());

    engine::Input::QueueFocusLost();
    Frames(1);
    EXPECT_TRUE(pause->IsPaused()) << "the shipped settings pause on a lost focus";
    // Losing the focus twice in a row must leave the game paused. Handled like a key press, the
    // second loss would start the run behind the player's back.
    engine::Input::QueueFocusLost();
    Frames(1);
    EXPECT_TRUE(pause->IsPaused()) << "a second loss does not resume";
    // Resumes, so the last part begins with a running game and a pause there could come only from
    // the lost focus.
    PressKey(engine::Key::Escape);

    // The change is made in the middle of a run and has to count from the next lost focus on, with
    // no new run needed.
    engine::ProjectSettings settings = engine::ProjectSettings::Current();
    settings.pauseOnFocusLoss = false;
    engine::ProjectSettings::SetCurrent(settings);
    engine::Input::QueueFocusLost();
    Frames(1);
    EXPECT_FALSE(pause->IsPaused());
    EXPECT_EQ(TimeScale(), 1);
}

// Each switch goes off and on again. It writes 0 for off and the starting value for on, and the
// music has to react although the time scale is 0.
TEST_F(Pause, TheSwitchesWriteTheSettingsValuesAndActOnTheMusicAtOnce) {
    // These are also the values expected back when the switches are turned on again, 0.5 for the
    // effects and 0.1 for the music.
    store.SetFloat("SFXVolume", 0.5f);
    store.SetFloat("MusicVolume", 0.1f);
    StartPanelRun();
    SoundManager* sound = SoundManager::Instance();
    ASSERT_NE(sound, nullptr);
    EXPECT_TRUE(sound->MusicSource()->IsPlaying()) << "a run starts the music when it is on";
    Tap(pause->PauseButton()->GetSceneObject());

    audio.Clear();
    Tap(pause->SfxButton()->GetSceneObject());
    EXPECT_EQ(store.GetFloat("SFXVolume"), 0);
    EXPECT_EQ(SpriteAt(*scene, "SfxAudioImage"), "sound_off");
    ASSERT_NE(audio.LastPlayed(), nullptr);
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "Button");
    // The click is played before the new volume is written, so it still has the old 0.5. The same
    // order makes the click silent when the effects come back on, because the volume is still 0
    // then.
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.5f) << "switching off is heard";
    Tap(pause->SfxButton()->GetSceneObject());
    EXPECT_FLOAT_EQ(store.GetFloat("SFXVolume"), 0.5f);
    EXPECT_EQ(SpriteAt(*scene, "SfxAudioImage"), "sound_on");
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.0f) << "switching on is not";

    Tap(pause->MusicButton()->GetSceneObject());
    EXPECT_EQ(store.GetFloat("MusicVolume"), 0);
    EXPECT_EQ(SpriteAt(*scene, "MusicAudioImage"), "music_off");
    EXPECT_FALSE(sound->MusicSource()->IsPlaying()) << "paused at once, with game time standing still";
    Tap(pause->MusicButton()->GetSceneObject());
    EXPECT_FLOAT_EQ(store.GetFloat("MusicVolume"), 0.1f);
    EXPECT_TRUE(sound->MusicSource()->IsPlaying());
    // Using the switches leaves the game paused.
    EXPECT_TRUE(pause->IsPaused());
}

// Enters the play state step by step and not through StartPanelRun, so that the music can be
// silenced in between.
TEST_F(Pause, ARunWithTheMusicOffStartsNone) {
    // Stored before the run begins, because the start of the run is when it decides whether to
    // play music.
    store.SetFloat("MusicVolume", 0);
    BuildMainScene();
    Frames(1);
    // The music may already be playing from the menu. With it paused here, any that plays later
    // was started by the run.
    SoundManager::Instance()->Pause();
    store.SetInt("TutorialStart", 1);
    Controller()->SwitchState(ToviRunner::Core::StateType::PlayState, nullptr);
    // Has to be called by hand, since the usual way into a run, which does this, was not taken.
    AttachPanels();
    Frames(1);
    EXPECT_FALSE(SoundManager::Instance()->MusicSource()->IsPlaying());
    EXPECT_EQ(SpriteAt(*scene, "MusicAudioImage"), "music_off");
}

// Leaving through the pause panel gives up the run, unlike the fail panel's return. Had it been
// banked, "Rated" would be 2, the gold at least 104, and a score would have been submitted.
TEST_F(Pause, TheMenuButtonAbandonsTheRunUnbankedAndTheMenuRunsAtFullSpeed) {
    StartPanelRun();
    store.SetInt("Rated", 3);
    store.SetInt("TotalGoldsAmount", 100);
    // Kept low, so that a banked run with a better score would show.
    store.SetInt("HighScores", 5);
    Runner()->GoldIncrease.Raise(4);
    Seconds(1);
    Tap(pause->PauseButton()->GetSceneObject());
    Tap(pause->ReturnMenuButton()->GetSceneObject());
    EXPECT_TRUE(InMenu());
    // The scale was 0 when the run was left, and the menu would stand still if it were not set
    // back.
    EXPECT_EQ(TimeScale(), 1);
    EXPECT_EQ(store.GetInt("Rated"), 3);
    EXPECT_EQ(store.GetInt("TotalGoldsAmount"), 100);
    EXPECT_EQ(store.GetInt("HighScores"), 5);
    EXPECT_TRUE(leaderboard.scores.empty());
}

// Once the run has ended, the way out belongs to the fail panel, which banks it. Pausing is
// refused until a continue brings the run back, and then works as before.
TEST_F(Pause, AfterADeathNeitherATapNorALostFocusPausesBehindTheFailPanel) {
    StartPanelRun();
    Die();
    Tap(pause->PauseButton()->GetSceneObject());
    EXPECT_FALSE(pause->IsPaused()) << "its return would abandon the ended run unbanked";
    engine::Input::QueueFocusLost();
    Frames(1);
    EXPECT_FALSE(pause->IsPaused());
    EXPECT_FALSE(PanelShown(*scene));
    EXPECT_EQ(SpriteAt(*scene, "PauseButtonImage"), "pause");
    // Continued, the run pauses again as ever.
    failPanel->ContinueButton();
    // Lets the Hero get going again after the continue, since a pause is taken only during a run.
    Seconds(2);
    ASSERT_TRUE(Model().IsRun());
    Tap(pause->PauseButton()->GetSceneObject());
    EXPECT_TRUE(pause->IsPaused());
}

// The time scale belongs to the scene's clock and outlives the run, so ending a paused run by any
// route has to set it back.
TEST_F(Pause, ARunTornDownWhilePausedLeavesTheTimeScaleAtOne) {
    StartPanelRun();
    PressKey(engine::Key::Escape);
    ASSERT_EQ(TimeScale(), 0);
    // A second controller with a fresh model over the run's own view, so the teardown step can be
    // called directly without leaving the play state.
    ToviRunner::UI::PauseController controller(std::make_shared<ToviRunner::UI::PauseModel>(), pause);
    controller.UnRegisterControllerEvents();  // what the play state's end does, by any way out
    EXPECT_EQ(TimeScale(), 1);
    Frames(1);
    // Unregistering also removes the view, which is gone once a frame has passed.
    EXPECT_EQ(scene->FindPath("CanvasBoth/PauseView"), nullptr);
}
