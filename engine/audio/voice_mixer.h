// The voices of a device and their playback state, and the mix of them into stereo.
//
// Both backends keep their voices here, so the two play, pause, stop and end alike: the SDL
// device mixes them from its audio callback (under the device lock), the headless device
// only advances them through time. Nothing here locks, logs or allocates while mixing or
// advancing; creating voices and setting clips may allocate and belong to the main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/audio/audio_device.h"

namespace engine {

enum class VoiceState { Stopped, Playing, Paused };

// What a Play call did.
enum class PlayStart { None, FromStart, Resumed };

struct Voice {
    SharedAudioClip clip;
    float volume = 1.0f;
    bool loop = false;
    VoiceState state = VoiceState::Stopped;
    double position = 0.0;  // in frames of the clip

    // Bookkeeping of the mixer.
    uint32_t generation = 0;  // even: free slot; odd: live voice
    float mixVolume = 1.0f;   // the volume the last mixed frame had; ramps towards volume
};

class VoiceMixer {
public:
    explicit VoiceMixer(int outputRate = AudioClip::SAMPLE_RATE);

    VoiceId Create();
    void Destroy(VoiceId id);
    void SetClip(VoiceId id, SharedAudioClip clip);
    void SetVolume(VoiceId id, float volume);
    void SetLoop(VoiceId id, bool loop);
    PlayStart Play(VoiceId id);
    void Pause(VoiceId id);
    void Stop(VoiceId id);
    bool IsPlaying(VoiceId id) const;
    // The live voice of a handle, or null.
    const Voice* Find(VoiceId id) const;
    int OutputRate() const { return _outputRate; }

    // Writes `frames` interleaved stereo frames (left, right) of every playing voice, summed
    // and clamped to -1..1, and moves the voices on. A volume change glides over one call,
    // so it does not click.
    void Mix(float* stereoOut, int frames);
    // Moves the playing voices on by `seconds` without producing sound.
    void Advance(double seconds);

private:
    Voice* FindMutable(VoiceId id);

    int _outputRate;
    std::vector<Voice> _voices;
    std::vector<uint32_t> _freeSlots;
};

}  // namespace engine
