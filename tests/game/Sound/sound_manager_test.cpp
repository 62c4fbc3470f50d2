/*
 * Drives the sound manager of a built main scene and reads the results from a recording of played
 * sounds. Volumes go into the store just before a play call, so the tests show that the manager
 * reads "SFXVolume" on each effect instead of keeping a copy. Effects share one source, which is
 * why a later effect replaces an earlier one, while music has its own source that can pause and
 * resume.
 */
#include <gtest/gtest.h>

#include "../game_fixture.h"
#include "game/Sound/sound_manager.h"

using ToviRunner::Sound::SFXSoundType;
using ToviRunner::Sound::SoundManager;

class SoundManagerTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        BuildMainScene();
        manager = SoundManager::Instance();
        ASSERT_NE(manager, nullptr);
        // Clearing comes after the scene is built, so sounds recorded during the build do not
        // count in a test's Played() list.
        audio.Clear();
    }
    SoundManager* manager = nullptr;
};

TEST_F(SoundManagerTest, EachEffectPlaysItsClipAtTheStoredVolume) {
    store.SetFloat("SFXVolume", 0.5f);
    const struct {
        SFXSoundType type;
        const char* clip;
    } CASES[] = {{SFXSoundType::Move, "Move"},       {SFXSoundType::Stumble, "Stumble"},
                 {SFXSoundType::Jump, "Jump"},       {SFXSoundType::Revive, "Revive"},
                 {SFXSoundType::PowerUp, "PowerUp"}, {SFXSoundType::PowerDown, "PowerDown"},
                 {SFXSoundType::Button, "Button"}};
    for (const auto& c : CASES) {
        manager->PlaySfxSound(c.type);
        ASSERT_NE(audio.LastPlayed(), nullptr);
        EXPECT_EQ(audio.LastPlayed()->ClipName(), c.clip);
        EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.5f);
        // Compares each effect's voice with that of the first one played; a source per effect
        // would give differing voices.
        EXPECT_EQ(audio.LastPlayed()->voice, audio.Played().front().voice) << "one effects source";
    }
}

TEST_F(SoundManagerTest, SilentEffectsStillPlayAndSwitchingOnNeedsNothingElse) {
    store.SetFloat("SFXVolume", 0.0f);
    manager->PlaySfxSound(SFXSoundType::Jump);
    ASSERT_EQ(audio.Played().size(), 1u);
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "Jump");
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.0f);
    store.SetFloat("SFXVolume", 0.5f);
    manager->PlaySfxSound(SFXSoundType::Jump);
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.5f);
}

TEST_F(SoundManagerTest, MissingVolumeIsSilentAndAnUnknownTypeReplaysTheLastClip) {
    manager->PlaySfxSound(SFXSoundType::Revive);
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.0f);
    store.SetFloat("SFXVolume", 0.5f);
    // 42 matches no effect in the table above, so the clip from the Revive call stays, yet the
    // volume is read again: 0 before, 0.5 now.
    manager->PlaySfxSound(static_cast<SFXSoundType>(42));
    EXPECT_EQ(audio.LastPlayed()->ClipName(), "Revive");
    EXPECT_FLOAT_EQ(audio.LastPlayed()->volume, 0.5f);
}

TEST_F(SoundManagerTest, TwoEffectsInOneFrameOnlyTheSecondIsHeard) {
    store.SetFloat("SFXVolume", 0.5f);
    manager->PlaySfxSound(SFXSoundType::Move);
    manager->PlaySfxSound(SFXSoundType::Jump);
    Frames(1);
    const engine::AudioSource* sfx = manager->SfxSource();
    ASSERT_NE(sfx, nullptr);
    EXPECT_EQ(sfx->Clip()->Name(), "Jump");
    EXPECT_TRUE(sfx->IsPlaying());
}

TEST_F(SoundManagerTest, MusicPausesAndResumesWhereItWas) {
    manager->Play();
    Frames(30);
    const engine::AudioSource* music = manager->MusicSource();
    ASSERT_TRUE(music->IsPlaying());
    manager->Pause();
    EXPECT_FALSE(music->IsPlaying());
    manager->Play();
    // The resumed flag tells a continued clip from one started over, which IsPlaying() alone
    // cannot show.
    EXPECT_TRUE(audio.LastPlayed()->resumed);
}

TEST_F(SoundManagerTest, ASecondManagerDestroysItselfAndTheFirstKeepsPlaying) {
    manager->Play();
    engine::SceneObject* other = scene->CreateObject("SecondSoundManager");
    other->AddComponent<SoundManager>();
    // The frame lets the second manager start, find the existing instance and remove its own
    // object.
    Frames(1);
    EXPECT_EQ(SoundManager::Instance(), manager);
    EXPECT_EQ(scene->FindPath("SecondSoundManager"), nullptr);
    EXPECT_TRUE(manager->MusicSource()->IsPlaying());
}
