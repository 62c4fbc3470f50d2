/*
 * Plays clips of known samples through the mixer and reads off, frame by frame, what comes out. A
 * voice is created, given a clip, a volume and a loop flag, then started; every mixing call moves
 * the playing voices on, so the order and size of those calls decide which sample is heard next.
 * Constant clips show levels and ramps show positions. A clip held back by a gate shows that the
 * mixer does not wait for samples, and a reused slot shows that stale handles are ignored.
 */
#include "engine/audio/voice_mixer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>

namespace engine {
namespace {

// Since each sample has the same value, the output shows the gain alone, wherever in the clip the
// voice is.
SharedAudioClip Constant(float value, size_t frames, int rate = AudioClip::SAMPLE_RATE) {
    return std::make_shared<AudioClip>("Constant", std::vector<float>(frames, value), rate);
}

// Sample i is i / 1000, so a mixed frame tells where in the clip the voice was.
SharedAudioClip Ramp(size_t frames, int rate = AudioClip::SAMPLE_RATE) {
    std::vector<float> samples(frames);
    for (size_t i = 0; i < frames; ++i) samples[i] = static_cast<float>(i) / 1000.0f;
    return std::make_shared<AudioClip>("Ramp", std::move(samples), rate);
}

// A clip whose samples are made only when the returned release is called (Samples() then
// waits for them): the mixer must not touch it before.
struct HeldClip {
    std::shared_ptr<std::promise<void>> gate = std::make_shared<std::promise<void>>();
    SharedAudioClip clip;
    // Setting a promise twice throws, and Release() runs again from the destructor, so this lets
    // only the first call through.
    bool released = false;
    void Release() {
        if (!released) gate->set_value();
        released = true;
    }
    // Never leaves the worker waiting, whatever the test did.
    ~HeldClip() { Release(); }
    // The maker captures the shared future and the frame count by value, not this object, so it
    // stays valid if the clip outlives the holder. The length is given up front, before there are
    // samples.
    explicit HeldClip(size_t frames) {
        std::shared_future<void> open = gate->get_future().share();
        clip = std::make_shared<AudioClip>("Held", frames, [open, frames] {
            open.wait();
            return AudioClip::Rendered{std::vector<float>(frames, 0.5f), ""};
        });
    }
};

class VoiceMixerTest : public ::testing::Test {
protected:
    // Mixes `frames` frames and returns the left channel, checking the right matches it.
    std::vector<float> Mix(int frames) {
        // Frames are interleaved: left at 2 * i, right at 2 * i + 1.
        std::vector<float> stereo(2 * static_cast<size_t>(frames));
        mixer.Mix(stereo.data(), frames);
        std::vector<float> left(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i) {
            left[i] = stereo[2 * i];
            EXPECT_EQ(stereo[2 * i + 1], left[i]) << "frame " << i;
        }
        return left;
    }

    // Sets up a voice but does not start it; tests call Play themselves.
    VoiceId Voice(SharedAudioClip clip, float volume = 1.0f, bool loop = false) {
        VoiceId voice = mixer.Create();
        mixer.SetClip(voice, std::move(clip));
        mixer.SetVolume(voice, volume);
        mixer.SetLoop(voice, loop);
        return voice;
    }

    VoiceMixer mixer;
};

TEST_F(VoiceMixerTest, AVoiceOnAClipBeingMadeWaitsAtItsStart) {
    HeldClip held(1000);
    VoiceId voice = Voice(held.clip);
    mixer.Play(voice);
    held.clip->Prepare();  // the worker takes it and waits at the gate
    EXPECT_FALSE(held.clip->Ready());
    // If these 600 frames were counted as played, only 400 of the 1000 would be left and the last
    // check on sound would find silence.
    std::vector<float> silence = Mix(600);
    EXPECT_EQ(*std::max_element(silence.begin(), silence.end()), 0.0f);
    EXPECT_TRUE(mixer.IsPlaying(voice));
    held.Release();
    held.clip->Samples();  // waits until made
    // Still the whole clip to come: 600 frames were not played into silence.
    std::vector<float> sound = Mix(600);
    EXPECT_FLOAT_EQ(sound[0], 0.5f);
    EXPECT_FLOAT_EQ(sound[599], 0.5f);
    EXPECT_TRUE(mixer.IsPlaying(voice));
}

// The expected levels are 0.5 * 0.5 = 0.25, plus 0.4 is 0.65, then 0.5 + 0.4 = 0.9 at full volume,
// and with 0.8 more 1.7, held at 1. The first voice plays 5 * 64 = 320 of its 1000 frames, so it
// does not run out.
TEST_F(VoiceMixerTest, MixesAtTheVolumeAndSumsVoicesWithinFullScale) {
    VoiceId a = Voice(Constant(0.5f, 1000), 0.5f);
    mixer.Play(a);
    EXPECT_FLOAT_EQ(Mix(64)[10], 0.25f);

    VoiceId b = Voice(Constant(0.4f, 1000), 1.0f);
    mixer.Play(b);
    EXPECT_FLOAT_EQ(Mix(64)[10], 0.65f);

    mixer.SetVolume(a, 7.0f);  // clamped to 1
    Mix(64);                   // the change glides in over one buffer
    EXPECT_FLOAT_EQ(Mix(64)[10], 0.9f);
    VoiceId c = Voice(Constant(0.8f, 1000));
    mixer.Play(c);
    EXPECT_FLOAT_EQ(Mix(64)[10], 1.0f) << "clamped, not wrapped";
}

TEST_F(VoiceMixerTest, AClipEndsByItselfUnlessItLoops) {
    VoiceId once = Voice(Ramp(100));
    mixer.Play(once);
    std::vector<float> out = Mix(150);
    EXPECT_FLOAT_EQ(out[99], 0.099f);
    EXPECT_EQ(out[100], 0.0f);
    EXPECT_FALSE(mixer.IsPlaying(once));
    EXPECT_EQ(mixer.Play(once), PlayStart::FromStart);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.0f);

    // Silences the first voice so that only the looping one is in the next mix.
    mixer.Stop(once);
    VoiceId loop = Voice(Ramp(100), 1.0f, true);
    mixer.Play(loop);
    // Frame 100 is sample 0 again, and frame 249 is sample 49 of the third round, hence 0.049.
    out = Mix(250);
    EXPECT_FLOAT_EQ(out[100], 0.0f);
    EXPECT_FLOAT_EQ(out[249], 0.049f);
    EXPECT_TRUE(mixer.IsPlaying(loop));
}

TEST_F(VoiceMixerTest, PauseKeepsThePlaceAndPlayResumesThere) {
    VoiceId voice = Voice(Ramp(1000));
    EXPECT_EQ(mixer.Play(voice), PlayStart::FromStart);
    // Plays samples 0 to 9, so the place to resume is sample 10, with value 0.010. The frames
    // mixed during the pause must not move it.
    Mix(10);
    mixer.Pause(voice);
    EXPECT_FALSE(mixer.IsPlaying(voice));
    EXPECT_EQ(Mix(10)[5], 0.0f);
    EXPECT_EQ(mixer.Play(voice), PlayStart::Resumed);
    EXPECT_FLOAT_EQ(Mix(1)[0], 0.010f);

    EXPECT_EQ(mixer.Play(voice), PlayStart::FromStart) << "playing again restarts";
    EXPECT_FLOAT_EQ(Mix(2)[1], 0.001f);
    mixer.Stop(voice);
    mixer.Pause(voice);
    EXPECT_EQ(mixer.Play(voice), PlayStart::FromStart) << "a stopped voice does not resume";
}

TEST_F(VoiceMixerTest, SettingAnotherClipStopsTheVoice) {
    SharedAudioClip clip = Constant(0.5f, 1000);
    VoiceId voice = Voice(clip, 1.0f, true);
    mixer.Play(voice);
    mixer.SetClip(voice, clip);
    EXPECT_TRUE(mixer.IsPlaying(voice)) << "the same clip keeps playing";
    // Equal samples in another clip object: the clip counts as new by identity, not by content.
    mixer.SetClip(voice, Constant(0.5f, 1000));
    EXPECT_FALSE(mixer.IsPlaying(voice));
    mixer.SetClip(voice, nullptr);
    EXPECT_EQ(mixer.Play(voice), PlayStart::None) << "nothing to play";
}

TEST_F(VoiceMixerTest, AVolumeChangeGlidesOverOneBuffer) {
    VoiceId voice = Voice(Constant(1.0f, 10000));
    mixer.Play(voice);
    Mix(64);
    mixer.SetVolume(voice, 0.0f);
    // The volume falls in even steps over the 64 frames: about half at frame 31 and exactly at the
    // target on the last. Read backwards the samples must be sorted, so the level never rises on
    // the way.
    std::vector<float> out = Mix(64);
    EXPECT_GT(out[0], 0.9f);
    EXPECT_NEAR(out[31], 0.5f, 0.02f);
    EXPECT_NEAR(out[63], 0.0f, 1e-6f);
    EXPECT_TRUE(std::is_sorted(out.rbegin(), out.rend()));
}

// At half the rate a voice moves half a sample per output frame. Frame 20 is sample 10, and frame
// 21 lies midway between samples 10 and 11, which gives 0.0105.
TEST_F(VoiceMixerTest, AClipAtAnotherRateIsResampled) {
    VoiceId voice = Voice(Ramp(100, AudioClip::SAMPLE_RATE / 2));
    mixer.Play(voice);
    std::vector<float> out = Mix(210);
    EXPECT_FLOAT_EQ(out[20], 0.010f);
    EXPECT_FLOAT_EQ(out[21], 0.0105f);
    EXPECT_EQ(out[200], 0.0f) << "100 frames at half the rate last 200";
}

TEST_F(VoiceMixerTest, AnOldHandleDoesNotReachTheVoiceThatReusesItsSlot) {
    VoiceId old = mixer.Create();
    mixer.Destroy(old);
    VoiceId fresh = Voice(Constant(0.5f, 1000));
    // The test means something only if the slot is reused. With equal indexes, the rest of the
    // handle must tell the old voice from the new.
    ASSERT_EQ(fresh.index, old.index);
    mixer.Play(fresh);
    mixer.Stop(old);
    mixer.SetVolume(old, 0.0f);
    mixer.Destroy(old);
    EXPECT_TRUE(mixer.IsPlaying(fresh));
    EXPECT_FALSE(mixer.IsPlaying(old));
    EXPECT_EQ(mixer.Find(old), nullptr);
    EXPECT_FLOAT_EQ(Mix(4)[2], 0.5f);
    // A default handle names no voice.
    EXPECT_FALSE(mixer.IsPlaying(VoiceId{}));
}

}  // namespace
}  // namespace engine
