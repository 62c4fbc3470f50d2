// The audio device the running game plays through, chosen once by the composition root
// (the SDL device in a window, the headless recorder otherwise).
#pragma once

#include "engine/audio/audio_device.h"
#include "engine/scene/scene.h"

namespace engine::AudioOutput {

// The installed device; a headless recorder until one is installed.
AudioDevice& Device();
// `device` stays owned by the caller; nullptr returns to the headless recorder.
void Install(AudioDevice* device);

}  // namespace engine::AudioOutput

namespace engine {

// Advances the installed device once a frame by real (unscaled) time: sound goes on while
// the game is paused.
class AudioSystem final : public SceneSystem {
public:
    explicit AudioSystem(Scene&) {}
    int Order() const override { return 800; }
    void LateFrame(Scene& scene) override { AudioOutput::Device().Update(scene.GetClock().unscaledDeltaTime); }
};

}  // namespace engine
