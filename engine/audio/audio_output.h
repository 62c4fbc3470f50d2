// The audio device the running game plays through, chosen once by the composition root
// (the SDL device in a window, the headless recorder otherwise).
#pragma once

#include "engine/audio/audio_device.h"

namespace engine::AudioOutput {

// The installed device; a headless recorder until one is installed.
AudioDevice& Device();
// `device` stays owned by the caller; nullptr returns to the headless recorder.
void Install(AudioDevice* device);

}  // namespace engine::AudioOutput
