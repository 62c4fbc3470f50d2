// The audio device: voices that play clips, one voice per audio source of the scene.
//
// Two backends stand behind this interface: the SDL device that is heard, and the headless
// device that mixes nothing but remembers what played (tests and windowless runs). All calls
// come from the main thread. A voice is named by a generational handle, so a handle kept past
// DestroyVoice reads as no voice: every call on it is ignored and IsPlaying is false.
//
// A voice is stopped, playing or paused:
//   Play   stopped -> playing from the start; paused -> playing from where it paused;
//          playing -> playing again from the start. Without a clip nothing plays.
//   Pause  playing -> paused, keeping the position; otherwise nothing.
//   Stop   -> stopped, position back to the start.
//   A voice that is not looping stops by itself when its clip ends.
// SetClip stops the voice, unless the clip is the one it already has (a playing loop keeps
// playing when its clip is set again).
#pragma once

#include <cstdint>

#include "engine/audio/audio_clip.h"

namespace engine {

struct VoiceId {
    uint32_t index = 0;
    uint32_t generation = 0;  // 0: no voice
    explicit operator bool() const { return generation != 0; }
    bool operator==(const VoiceId&) const = default;
};

class AudioDevice {
public:
    virtual ~AudioDevice() = default;

    virtual VoiceId CreateVoice() = 0;
    virtual void DestroyVoice(VoiceId voice) = 0;

    virtual void SetClip(VoiceId voice, SharedAudioClip clip) = 0;
    // Clamped to 0..1.
    virtual void SetVolume(VoiceId voice, float volume) = 0;
    virtual void SetLoop(VoiceId voice, bool loop) = 0;

    virtual void Play(VoiceId voice) = 0;
    virtual void Pause(VoiceId voice) = 0;
    virtual void Stop(VoiceId voice) = 0;
    virtual bool IsPlaying(VoiceId voice) const = 0;

    // Called once a frame with unscaled seconds: sound runs in real time, also while the
    // game's time scale is 0. The SDL device needs nothing here; the headless one advances
    // its voices by it.
    virtual void Update(float unscaledDeltaSeconds) = 0;
};

}  // namespace engine
