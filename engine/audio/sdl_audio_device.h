// The audio device that is heard: SDL2's default output, float stereo at 44100 Hz.
//
// The voices live in a VoiceMixer that SDL's audio thread mixes from its callback; every
// call of the interface takes the device lock, so the callback never sees a half-made
// change. The callback itself neither allocates nor logs.
#pragma once

#include <memory>
#include <string>

#include "engine/audio/audio_device.h"

namespace engine {

// Opens the default output device and starts it. Returns null, with the reason in *error,
// when SDL has no audio (a headless machine, SDL_AUDIODRIVER naming a missing driver, no
// sound card); the caller can then fall back to the headless device.
std::unique_ptr<AudioDevice> CreateSdlAudioDevice(std::string* error);

}  // namespace engine
