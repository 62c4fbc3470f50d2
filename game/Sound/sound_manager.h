// SoundManager: the one place that plays the game's music and its sound effects.
//
// Every effect plays on the one effects source, so a new effect cuts off the one still
// sounding; its volume is the stored "SFXVolume", read before every effect. "MusicVolume"
// only says whether the music plays; the music source keeps the volume it was authored with.
#pragma once

#include <cstdint>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/scene/component.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::Sound {

enum class SFXSoundType : int32_t {
    Move = 0,
    Stumble = 1,
    Jump = 2,
    Revive = 3,
    PowerUp = 4,
    PowerDown = 5,
    Button = 6,
};

class SoundManager : public engine::Component {
public:
    static void Reflect(engine::FieldList<SoundManager>& f);

    // The live manager, or nullptr when the scene has none.
    static SoundManager* Instance() { return _instance; }

    // Plays one effect at the stored effects volume. A value outside the enumeration replays
    // whatever clip the effects source last had.
    void PlaySfxSound(SFXSoundType type);
    // Starts (or resumes) the music; music already playing goes on undisturbed.
    void Play();
    // Pauses the music, keeping its position.
    void Pause();

    engine::AudioSource* SfxSource() const { return _sfxAudioSource.Get(); }
    engine::AudioSource* MusicSource() const { return _musicAudioSource.Get(); }

    void OnCreate() override;
    void OnDestroy() override;

private:
    static inline SoundManager* _instance = nullptr;

    engine::Handle<engine::AudioSource> _sfxAudioSource;
    engine::Handle<engine::AudioSource> _musicAudioSource;
    engine::SharedAudioClip _powerUpAudioClip;
    engine::SharedAudioClip _powerDownAudioClip;
    engine::SharedAudioClip _moveClip;
    engine::SharedAudioClip _jumpClip;
    engine::SharedAudioClip _stumbleClip;
    engine::SharedAudioClip _clickClip;
    engine::SharedAudioClip _reviveClip;
};

// The music and effects switches (the settings panel's and the pause panel's write the same
// stored values): each flips its stored volume between 0 and `onVolume`, the music pausing or
// playing with it, and returns whether the sound is now on.
bool SwitchSfx(float onVolume);
bool SwitchMusic(float onVolume);

}  // namespace ToviRunner::Sound
