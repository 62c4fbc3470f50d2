// The audio device that is heard: SDL2's default output, float stereo at 44100 Hz.
//
// The voices live in a VoiceMixer that SDL's audio thread mixes from its callback; every
// call of the interface holds the mixer's lock, so the callback never sees a half-made
// change. The callback itself neither allocates nor logs.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "engine/audio/audio_device.h"

namespace engine {

// Opens the default output device and starts it. Returns null, with the reason in *error,
// when SDL has no audio (a headless machine, SDL_AUDIODRIVER naming a missing driver, no
// sound card); the caller can then fall back to the headless device.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::string* error);

// The same device, returned at once while the output is opened on a thread of its own:
// finding the output can take a while (no sound server, a driver that tries and waits), and
// the first frame need not wait for it. Voices can be set up at once; they sound from the
// moment the output opens. Should it fail to open, the first frame after says so in the log
// ("Sound is off: <reason>") and the device goes on silently, voices running by the clock
// as the headless device's do. Call it after the video system is started: SDL is started
// from one thread at a time.
std::unique_ptr<AudioDevice> OpenSdlAudioDeviceInBackground();

// Held while an SDL subsystem starts (SDL_InitSubSystem): SDL must not be started from two
// threads at once, and the output above starts SDL's audio on a thread of its own. Another
// subsystem started while that thread may run (the window's game controllers) takes it too.
std::mutex& SdlSubsystemLock();

}  // namespace engine
