// The silent device: voices behave as on the SDL device but nothing is heard. It remembers
// every Play that made a voice sound, so tests and tools can ask what the player would have
// heard, and it moves voices through time on Update, so clips end and loops wrap.
//
// The list keeps the latest plays only (a long windowless run must not grow without end):
// once it holds MAX_PLAY_RECORDS, the older half is dropped. PlayCount() still counts all.
#pragma once

#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/audio/audio_device.h"
#include "engine/audio/voice_mixer.h"

namespace engine {

struct PlayRecord {
    VoiceId voice;
    SharedAudioClip clip;
    float volume = 0.0f;   // the voice's volume at the moment of Play
    bool resumed = false;  // true when Play resumed a paused voice

    std::string_view ClipName() const { return clip ? std::string_view(clip->Name()) : ""; }
};

class HeadlessAudioDevice final : public AudioDevice {
public:
    static constexpr size_t MAX_PLAY_RECORDS = 1024;

    HeadlessAudioDevice();

    VoiceId CreateVoice() override { return _voices.Create(); }
    void DestroyVoice(VoiceId voice) override { _voices.Destroy(voice); }
    void SetClip(VoiceId voice, SharedAudioClip clip) override {
        _voices.SetClip(voice, std::move(clip));
    }
    void SetVolume(VoiceId voice, float volume) override { _voices.SetVolume(voice, volume); }
    void SetLoop(VoiceId voice, bool loop) override { _voices.SetLoop(voice, loop); }
    void Play(VoiceId voice) override;
    void Pause(VoiceId voice) override { _voices.Pause(voice); }
    void Stop(VoiceId voice) override { _voices.Stop(voice); }
    bool IsPlaying(VoiceId voice) const override { return _voices.IsPlaying(voice); }
    void Update(float unscaledDeltaSeconds) override { _voices.Advance(unscaledDeltaSeconds); }

    // Oldest first.
    const std::vector<PlayRecord>& Played() const { return _played; }
    const PlayRecord* LastPlayed() const { return _played.empty() ? nullptr : &_played.back(); }
    size_t PlayCount() const { return _playCount; }
    void Clear();

    // A live voice's state (clip, volume, loop, stopped/playing/paused, position), or null.
    const Voice* FindVoice(VoiceId voice) const { return _voices.Find(voice); }
    // Seconds into its clip; 0 for no voice.
    double PositionSeconds(VoiceId voice) const;

private:
    VoiceMixer _voices;
    std::vector<PlayRecord> _played;
    size_t _playCount = 0;
};

}  // namespace engine
