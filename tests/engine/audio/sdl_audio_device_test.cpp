// The SDL device against SDL's own drivers: a missing one must fail with a reason, the
// dummy one (a machine without sound, as in CI) must open and run voices, and the disk one
// (SDL writing what it would send to the speakers into a file) must receive the mixed
// samples. How the mixer mixes is the VoiceMixer's work, tested on its own.
#include "engine/audio/sdl_audio_device.h"

#include <gtest/gtest.h>

#include "engine/core/log.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include <unistd.h>

namespace engine {
namespace {

// Sets SDL_AUDIODRIVER for one test and puts the old value back.
class AudioDriver {
public:
    explicit AudioDriver(const char* name) {
        if (const char* old = std::getenv("SDL_AUDIODRIVER")) _old = old;
        setenv("SDL_AUDIODRIVER", name, 1);
    }
    ~AudioDriver() {
        if (_old.empty())
            unsetenv("SDL_AUDIODRIVER");
        else
            setenv("SDL_AUDIODRIVER", _old.c_str(), 1);
    }

private:
    std::string _old;
};

TEST(SdlAudioDevice, FailsWithAReasonWhenThereIsNoDriver) {
    AudioDriver driver("no-such-driver");
    std::string error;
    EXPECT_EQ(CreateSdlAudioDevice(&error), nullptr);
    EXPECT_NE(error.find("audio"), std::string::npos) << error;
}

// Opened in the background, a device that finds no output is usable at once, says so in the
// log at the first frame after (once), and runs its voices by the clock as the headless one
// does; with an output (the dummy driver) it plays.
TEST(SdlAudioDevice, InTheBackgroundNoOutputIsToldOnceAndVoicesRunByTheClock) {
    auto clip = std::make_shared<AudioClip>("Blip", std::vector<float>(AudioClip::SAMPLE_RATE / 10, 0.25f));
    {
        AudioDriver driver("no-such-driver");
        Log::StartCapture();
        std::unique_ptr<AudioDevice> device = OpenSdlAudioDeviceInBackground();
        ASSERT_NE(device, nullptr);
        VoiceId voice = device->CreateVoice();
        device->SetClip(voice, clip);
        device->Play(voice);
        EXPECT_TRUE(device->IsPlaying(voice));
        auto told = [] {
            int lines = 0;
            for (const std::string& line : Log::Captured()) lines += line.find("Sound is off: audio") != std::string::npos;
            return lines;
        };
        for (int i = 0; i < 5000 && told() == 0; ++i) {
            device->Update(0.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(told(), 1) << "the failed open was never told";
        device->Update(0.2f);  // longer than the clip
        EXPECT_FALSE(device->IsPlaying(voice));
        device->Update(0.0f);
        EXPECT_EQ(told(), 1) << "told once";
        Log::StopCapture();
    }
    AudioDriver driver("dummy");
    std::unique_ptr<AudioDevice> device = OpenSdlAudioDeviceInBackground();
    VoiceId voice = device->CreateVoice();
    device->SetClip(voice, clip);
    device->SetLoop(voice, true);
    device->Play(voice);
    device->Update(1.0f);  // a looping voice on an output that opens (or fails) keeps playing
    EXPECT_TRUE(device->IsPlaying(voice));
}

TEST(SdlAudioDevice, RunsVoicesOnTheDummyDriver) {
    AudioDriver driver("dummy");
    std::string error;
    std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice(&error);
    if (!device) {
        EXPECT_FALSE(error.empty());
        GTEST_SKIP() << "this SDL has no dummy driver: " << error;
    }
    // Ten seconds, looping: the callback cannot end it while the test runs.
    auto clip =
        std::make_shared<AudioClip>("Tone", std::vector<float>(10 * AudioClip::SAMPLE_RATE, 0.25f));
    VoiceId voice = device->CreateVoice();
    device->SetClip(voice, clip);
    device->SetVolume(voice, 0.5f);
    device->SetLoop(voice, true);
    device->Play(voice);
    EXPECT_TRUE(device->IsPlaying(voice));
    device->Pause(voice);
    EXPECT_FALSE(device->IsPlaying(voice));
    device->Play(voice);
    EXPECT_TRUE(device->IsPlaying(voice));
    device->Update(1.0f / 60.0f);
    device->Stop(voice);
    EXPECT_FALSE(device->IsPlaying(voice));
    device->Play(voice);
    device->DestroyVoice(voice);
    EXPECT_FALSE(device->IsPlaying(voice));
}

TEST(SdlAudioDevice, WhatPlaysReachesTheOutputStreamMixed) {
    AudioDriver driver("disk");
    const std::filesystem::path file =
        std::filesystem::temp_directory_path() / ("tovi-audio-" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    std::string error;
    std::unique_ptr<AudioDevice> device = CreateSdlAudioDevice(&error);
    unsetenv("SDL_DISKAUDIOFILE");
    if (!device) GTEST_SKIP() << "this SDL has no disk driver: " << error;

    auto clip = std::make_shared<AudioClip>("Tone", std::vector<float>(10 * AudioClip::SAMPLE_RATE, 0.25f));
    VoiceId voice = device->CreateVoice();
    device->SetClip(voice, clip);
    device->SetVolume(voice, 0.5f);
    device->SetLoop(voice, true);
    device->Play(voice);
    // The disk driver writes at the pace of a sound card: a few buffers in this time.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    device.reset();

    std::ifstream in(file, std::ios::binary);
    std::vector<float> samples;
    for (float sample; in.read(reinterpret_cast<char*>(&sample), sizeof sample);) samples.push_back(sample);
    std::filesystem::remove(file);
    // Float stereo. Silence may come first (the stream runs from the moment it opens); then
    // one buffer of volume glide (512 frames); from there on every sample is the clip at half
    // volume, in both channels.
    size_t start = 0;
    while (start < samples.size() && samples[start] == 0) ++start;
    start += 2 * 512;
    ASSERT_GT(samples.size(), start + 2 * 512) << "the device wrote less than two buffers of the tone";
    size_t atHalf = 0;
    for (size_t i = start; i < samples.size(); ++i) atHalf += std::fabs(samples[i] - 0.125f) < 1e-4f;
    EXPECT_EQ(atHalf, samples.size() - start);
}

}  // namespace
}  // namespace engine
