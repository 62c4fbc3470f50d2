/*
 * Drives one audio source for effects and one for music, both resolved from scene fields. The
 * first manager to be created becomes the shared instance, through which the free functions at the
 * end reach the music. The on/off state lives in the player store as volumes, where 0 means off.
 * Effects pick up a changed volume at their next play, while the music has to be started or paused
 * directly.
 */
#include "game/Sound/sound_manager.h"

#include "engine/assets/field_codec.h"
#include "engine/scene/scene.h"
#include "engine/store/current_store.h"

namespace ToviRunner::Sound {

void SoundManager::Reflect(engine::FieldList<SoundManager>& f) {
    f.Field("_sfxAudioSource", &SoundManager::_sfxAudioSource)
        .Field("_musicAudioSource", &SoundManager::_musicAudioSource)
        .Field("_powerUpAudioClip", &SoundManager::_powerUpAudioClip)
        .Field("_powerDownAudioClip", &SoundManager::_powerDownAudioClip)
        .Field("_moveClip", &SoundManager::_moveClip)
        .Field("_jumpClip", &SoundManager::_jumpClip)
        .Field("_stumbleClip", &SoundManager::_stumbleClip)
        .Field("_clickClip", &SoundManager::_clickClip)
        .Field("_reviveClip", &SoundManager::_reviveClip);
}

void SoundManager::OnCreate() {
    // A later manager removes its own scene object and returns, so the one already registered
    // stays in place.
    if (_instance && _instance != this) {
        GetScene().Destroy(&GetSceneObject());
        return;
    }
    _instance = this;
}

void SoundManager::OnDestroy() {
    // A duplicate being destroyed must not clear the pointer to the registered manager.
    if (_instance == this) _instance = nullptr;
}

void SoundManager::PlaySfxSound(SFXSoundType type) {
    engine::AudioSource* source = _sfxAudioSource.Get();
    if (!source) return;
    source->SetVolume(engine::Store::Get().GetFloat("SFXVolume"));
    const engine::SharedAudioClip* clip = nullptr;
    switch (type) {
        case SFXSoundType::Move: clip = &_moveClip; break;
        case SFXSoundType::Stumble: clip = &_stumbleClip; break;
        case SFXSoundType::Jump: clip = &_jumpClip; break;
        case SFXSoundType::Revive: clip = &_reviveClip; break;
        case SFXSoundType::PowerUp: clip = &_powerUpAudioClip; break;
        case SFXSoundType::PowerDown: clip = &_powerDownAudioClip; break;
        case SFXSoundType::Button: clip = &_clickClip; break;
    }
    if (clip) source->SetClip(*clip);
    source->Play();
}

void SoundManager::Play() {
    // Music already sounding goes on: every state's beginning asks for it, and a restart at
    // each switch between menu and run would be heard as a jump back to the start.
    if (engine::AudioSource* music = _musicAudioSource.Get(); music && !music->IsPlaying()) music->Play();
}

void SoundManager::Pause() {
    if (engine::AudioSource* music = _musicAudioSource.Get()) music->Pause();
}

bool SwitchSfx(float onVolume) {
    engine::PlayerStore& store = engine::Store::Get();
    // Only an exact 0 counts as off. With 0.4 stored and `onVolume` 1, the first call stores 0 and
    // the second stores 1, so the 0.4 is not restored. `onVolume` must not be 0, or the switch
    // could never leave off.
    const bool on = store.GetFloat("SFXVolume") == 0;
    store.SetFloat("SFXVolume", on ? onVolume : 0);
    return on;
}

bool SwitchMusic(float onVolume) {
    engine::PlayerStore& store = engine::Store::Get();
    const bool on = store.GetFloat("MusicVolume") == 0;
    // With no manager in the scene the stored value still flips.
    if (SoundManager* sound = SoundManager::Instance()) on ? sound->Play() : sound->Pause();
    store.SetFloat("MusicVolume", on ? onVolume : 0);
    return on;
}

}  // namespace ToviRunner::Sound
