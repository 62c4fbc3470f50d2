// The SDL device against SDL's own drivers: a missing one must fail with a reason, and the
// dummy one (a machine without sound, as in CI) must open and run voices. What the device
// mixes is the VoiceMixer's work, tested on its own.
#include "engine/audio/sdl_audio_device.h"

#include <gtest/gtest.h>

#include <cstdlib>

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

}  // namespace
}  // namespace engine
