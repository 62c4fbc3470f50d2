#include "engine/audio/sdl_audio_device.h"

#include <SDL.h>

#include <cstring>

#include "engine/audio/voice_mixer.h"

namespace engine {

namespace {

// About 12 ms a buffer: short enough that an effect follows its swipe at once.
constexpr int BUFFER_FRAMES = 512;

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;

    bool Open(std::string* error);

    VoiceId CreateVoice() override;
    void DestroyVoice(VoiceId voice) override;
    void SetClip(VoiceId voice, SharedAudioClip clip) override;
    void SetVolume(VoiceId voice, float volume) override;
    void SetLoop(VoiceId voice, bool loop) override;
    void Play(VoiceId voice) override;
    void Pause(VoiceId voice) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void Update(float) override {}

private:
    // Holds the device lock for one call of the interface.
    class Lock {
    public:
        explicit Lock(SDL_AudioDeviceID device) : _device(device) { SDL_LockAudioDevice(_device); }
        ~Lock() { SDL_UnlockAudioDevice(_device); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SDL_AudioDeviceID _device;
    };

    static void Callback(void* self, Uint8* stream, int bytes);

    VoiceMixer _voices{AudioClip::SAMPLE_RATE};
    SDL_AudioDeviceID _device = 0;
    bool _subsystemStarted = false;
};

SdlAudioDevice::~SdlAudioDevice() {
    if (_device != 0) SDL_CloseAudioDevice(_device);
    if (_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        return false;
    };
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("audio: SDL has no audio driver");
    _subsystemStarted = true;

    SDL_AudioSpec wanted;
    std::memset(&wanted, 0, sizeof wanted);
    wanted.freq = AudioClip::SAMPLE_RATE;
    wanted.format = AUDIO_F32SYS;
    wanted.channels = 2;
    wanted.samples = BUFFER_FRAMES;
    wanted.callback = &SdlAudioDevice::Callback;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    // No allowed changes: SDL converts to whatever the hardware wants, so the mixer always
    // writes float stereo at 44100 Hz.
    _device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (_device == 0) return fail("audio: cannot open the output device");
    SDL_PauseAudioDevice(_device, 0);
    return true;
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    device->_voices.Mix(reinterpret_cast<float*>(stream), frames);
}

VoiceId SdlAudioDevice::CreateVoice() {
    Lock lock(_device);
    return _voices.Create();
}

void SdlAudioDevice::DestroyVoice(VoiceId voice) {
    Lock lock(_device);
    _voices.Destroy(voice);
}

void SdlAudioDevice::SetClip(VoiceId voice, SharedAudioClip clip) {
    Lock lock(_device);
    _voices.SetClip(voice, std::move(clip));
}

void SdlAudioDevice::SetVolume(VoiceId voice, float volume) {
    Lock lock(_device);
    _voices.SetVolume(voice, volume);
}

void SdlAudioDevice::SetLoop(VoiceId voice, bool loop) {
    Lock lock(_device);
    _voices.SetLoop(voice, loop);
}

void SdlAudioDevice::Play(VoiceId voice) {
    Lock lock(_device);
    _voices.Play(voice);
}

void SdlAudioDevice::Pause(VoiceId voice) {
    Lock lock(_device);
    _voices.Pause(voice);
}

void SdlAudioDevice::Stop(VoiceId voice) {
    Lock lock(_device);
    _voices.Stop(voice);
}

bool SdlAudioDevice::IsPlaying(VoiceId voice) const {
    Lock lock(_device);
    return _voices.IsPlaying(voice);
}

}  // namespace

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::string* error) {
    auto device = std::make_unique<SdlAudioDevice>();
    if (!device->Open(error)) return nullptr;
    return device;
}

}  // namespace engine
