/*
 * Checks the audio device that makes no sound but keeps a record of plays and moves its voices by
 * the time handed to Update. Each test creates voices, gives them generated clips and drives them
 * by hand, so no sound hardware or real clock is involved. The record keeps the volume at the
 * moment of each play, while a voice's own state goes on changing.
 */
#include "engine/audio/headless_audio_device.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

// One sample for each frame, so the length in seconds is the sample count over the sample rate.
// The cast drops a fraction of a frame.
SharedAudioClip Clip(const char* name, double seconds) {
    auto frames = static_cast<size_t>(seconds * AudioClip::SAMPLE_RATE);
    return std::make_shared<AudioClip>(name, std::vector<float>(frames, 0.1f));
}

TEST(HeadlessAudioDevice, RecordsWhatPlayedAtWhichVolume) {
    HeadlessAudioDevice device;
    VoiceId sfx = device.CreateVoice();
    VoiceId music = device.CreateVoice();
    EXPECT_EQ(device.LastPlayed(), nullptr);

    device.Play(sfx);  // no clip yet: nothing is heard, nothing is recorded
    EXPECT_TRUE(device.Played().empty());

    device.SetClip(sfx, Clip("Jump", 0.2));
    // A silent play is still recorded, with volume 0.
    device.SetVolume(sfx, 0.0f);
    device.Play(sfx);
    device.SetClip(sfx, Clip("Stumble", 0.3));
    device.SetVolume(sfx, 0.5f);
    device.Play(sfx);
    device.SetVolume(sfx, 0.2f);  // after the play: the record keeps 0.5

    device.SetClip(music, Clip("Music", 2.0));
    device.Play(music);
    device.Pause(music);
    device.Play(music);

    const std::vector<PlayRecord>& played = device.Played();
    // Jump, Stumble, Music and Music resumed after the pause; the play without a clip is missing.
    ASSERT_EQ(played.size(), 4u);
    EXPECT_EQ(played[0].voice, sfx);
    EXPECT_EQ(played[0].ClipName(), "Jump");
    EXPECT_EQ(played[0].volume, 0.0f);
    EXPECT_EQ(played[1].ClipName(), "Stumble");
    EXPECT_EQ(played[1].volume, 0.5f);
    EXPECT_FALSE(played[2].resumed);
    EXPECT_EQ(device.LastPlayed()->voice, music);
    EXPECT_TRUE(device.LastPlayed()->resumed);
    EXPECT_EQ(device.FindVoice(sfx)->volume, 0.2f);

    device.Clear();
    EXPECT_TRUE(device.Played().empty());
    EXPECT_EQ(device.PlayCount(), 0u);
    EXPECT_TRUE(device.IsPlaying(music)) << "clearing the record stops nothing";
}

TEST(HeadlessAudioDevice, UpdateMovesVoicesThroughTheirClips) {
    HeadlessAudioDevice device;
    VoiceId effect = device.CreateVoice();
    VoiceId music = device.CreateVoice();
    device.SetClip(effect, Clip("Jump", 0.2));
    device.SetClip(music, Clip("Music", 1.0));
    device.SetLoop(music, true);
    device.Play(effect);
    device.Play(music);

    device.Update(0.15f);
    EXPECT_NEAR(device.PositionSeconds(effect), 0.15, 1e-4);
    EXPECT_TRUE(device.IsPlaying(effect));
    device.Pause(music);
    // The effect would reach 0.25 s, past its 0.2 s end, so it stops.
    device.Update(0.1f);
    EXPECT_FALSE(device.IsPlaying(effect)) << "the clip has ended";
    EXPECT_EQ(device.FindVoice(effect)->state, VoiceState::Stopped);
    EXPECT_NEAR(device.PositionSeconds(music), 0.15, 1e-4) << "paused: stays put";

    device.Play(music);
    // 0.15 + 1.0 = 1.15 s, which wraps in the 1.0 s clip to 0.15.
    device.Update(1.0f);
    EXPECT_TRUE(device.IsPlaying(music));
    EXPECT_NEAR(device.PositionSeconds(music), 0.15, 1e-4) << "wrapped round the loop";

    device.DestroyVoice(music);
    EXPECT_FALSE(device.IsPlaying(music));
    EXPECT_EQ(device.FindVoice(music), nullptr);
}

TEST(HeadlessAudioDevice, KeepsTheLatestPlaysOfALongRun) {
    HeadlessAudioDevice device;
    VoiceId voice = device.CreateVoice();
    device.SetClip(voice, Clip("Move", 0.1));
    const size_t plays = HeadlessAudioDevice::MAX_PLAY_RECORDS + 10;
    for (size_t i = 0; i < plays; ++i) {
        // A different volume for each play, so the last record can be recognised.
        device.SetVolume(voice, static_cast<float>(i) / plays);
        device.Play(voice);
    }
    EXPECT_LE(device.Played().size(), HeadlessAudioDevice::MAX_PLAY_RECORDS);
    // The count goes on past the limit on stored records.
    EXPECT_EQ(device.PlayCount(), plays);
    EXPECT_EQ(device.LastPlayed()->volume, static_cast<float>(plays - 1) / plays);
}

}  // namespace
}  // namespace engine
