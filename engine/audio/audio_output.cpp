/*
 * Hands out the installed device or, while there is none, one shared headless device made on first
 * need.
 */
#include "engine/audio/audio_output.h"

#include "engine/audio/headless_audio_device.h"

namespace engine::AudioOutput {

namespace {
AudioDevice* g_device = nullptr;
}

AudioDevice& Device() {
    static HeadlessAudioDevice fallback;
    return g_device ? *g_device : fallback;
}

void Install(AudioDevice* device) { g_device = device; }

}  // namespace engine::AudioOutput
