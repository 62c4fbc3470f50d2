#include "engine/audio/sdl_audio_device.h"

#include <SDL.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <utility>

#include "engine/audio/voice_mixer.h"
#include "engine/core/log.h"

namespace engine {

namespace {

// About 12 ms a buffer: short enough that an effect follows its swipe at once.
constexpr int BUFFER_FRAMES = 512;

class SdlAudioDevice final : public AudioDevice {
public:
    SdlAudioDevice() = default;
    ~SdlAudioDevice() override;

    bool Open(std::string* error);
    void OpenInBackground();

    VoiceId CreateVoice() override;
    void DestroyVoice(VoiceId voice) override;
    void SetClip(VoiceId voice, SharedAudioClip clip) override;
    void SetVolume(VoiceId voice, float volume) override;
    void SetLoop(VoiceId voice, bool loop) override;
    void Play(VoiceId voice) override;
    void Pause(VoiceId voice) override;
    void Stop(VoiceId voice) override;
    bool IsPlaying(VoiceId voice) const override;
    void Update(float unscaledDeltaSeconds) override;

private:
    enum class Output { Opening, Open, Failed };

    static void Callback(void* self, Uint8* stream, int bytes);

    mutable std::mutex _lock;  // the mixer's, shared with the callback
    VoiceMixer _voices{AudioClip::SAMPLE_RATE};
    SDL_AudioDeviceID _device = 0;
    bool _subsystemStarted = false;
    std::atomic<Output> _output{Output::Opening};
    std::string _openError;  // written before _output becomes Failed
    bool _failureTold = false;
    // An SDL thread, not a std::thread: SDL frees what it keeps per thread (its error
    // text) only for threads of its own.
    SDL_Thread* _opener = nullptr;
};

SdlAudioDevice::~SdlAudioDevice() {
    if (_opener) SDL_WaitThread(_opener, nullptr);
    if (_device != 0) SDL_CloseAudioDevice(_device);
    if (_subsystemStarted) SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

bool SdlAudioDevice::Open(std::string* error) {
    auto fail = [&](const char* what) {
        if (error) *error = std::string(what) + ": " + SDL_GetError();
        _output.store(Output::Failed, std::memory_order_release);
        return false;
    };
    {
        std::lock_guard<std::mutex> starting(SdlSubsystemLock());
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return fail("audio: SDL has no audio driver");
    }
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
    _output.store(Output::Open, std::memory_order_release);
    return true;
}

void SdlAudioDevice::OpenInBackground() {
    auto open = [](void* self) {
        auto* device = static_cast<SdlAudioDevice*>(self);
        device->Open(&device->_openError);
        return 0;
    };
    _opener = SDL_CreateThread(open, "tovi-audio-open", this);
    if (!_opener) Open(&_openError);  // no thread to spare: open it here, as the plain device does
}

void SdlAudioDevice::Callback(void* self, Uint8* stream, int bytes) {
    auto* device = static_cast<SdlAudioDevice*>(self);
    int frames = bytes / static_cast<int>(2 * sizeof(float));
    std::lock_guard<std::mutex> hold(device->_lock);
    device->_voices.Mix(reinterpret_cast<float*>(stream), frames);
}

void SdlAudioDevice::Update(float unscaledDeltaSeconds) {
    std::string message;
    while (TakeClipMakeError(message)) Log::Error(message);
    if (_output.load(std::memory_order_acquire) != Output::Failed) return;
    if (!_failureTold) {
        _failureTold = true;
        if (_opener) SDL_WaitThread(std::exchange(_opener, nullptr), nullptr);
        Log::Error("Sound is off: " + _openError);
    }
    // Nobody mixes: the voices run by the clock, so effects end as they would have.
    std::lock_guard<std::mutex> hold(_lock);
    _voices.Advance(unscaledDeltaSeconds);
}

VoiceId SdlAudioDevice::CreateVoice() {
    std::lock_guard<std::mutex> hold(_lock);
    return _voices.Create();
}

void SdlAudioDevice::DestroyVoice(VoiceId voice) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.Destroy(voice);
}

void SdlAudioDevice::SetClip(VoiceId voice, SharedAudioClip clip) {
    if (clip) clip->Prepare();  // made in the background by the time it is first played
    std::lock_guard<std::mutex> hold(_lock);
    _voices.SetClip(voice, std::move(clip));
}

void SdlAudioDevice::SetVolume(VoiceId voice, float volume) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.SetVolume(voice, volume);
}

void SdlAudioDevice::SetLoop(VoiceId voice, bool loop) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.SetLoop(voice, loop);
}

void SdlAudioDevice::Play(VoiceId voice) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.Play(voice);
}

void SdlAudioDevice::Pause(VoiceId voice) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.Pause(voice);
}

void SdlAudioDevice::Stop(VoiceId voice) {
    std::lock_guard<std::mutex> hold(_lock);
    _voices.Stop(voice);
}

bool SdlAudioDevice::IsPlaying(VoiceId voice) const {
    std::lock_guard<std::mutex> hold(_lock);
    return _voices.IsPlaying(voice);
}

}  // namespace

std::mutex& SdlSubsystemLock() {
    static std::mutex lock;
    return lock;
}

std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::string* error) {
    auto device = std::make_unique<SdlAudioDevice>();
    if (!device->Open(error)) return nullptr;
    return device;
}

std::unique_ptr<AudioDevice> OpenSdlAudioDeviceInBackground() {
    auto device = std::make_unique<SdlAudioDevice>();
    device->OpenInBackground();
    return device;
}

}  // namespace engine
