/*
 * Keeps the settings of one sound source and forwards them to a voice of the current audio device.
 * Loaded values reach the voice in OnCreate, setters then change both field and voice, and
 * OnDestroy gives the voice back. The device is looked up on each call, so it must stay the same
 * from OnCreate to OnDestroy, as the voice belongs to the device that made it.
 */
#include "engine/audio/audio_source.h"

#include "engine/assets/field_codec.h"
#include "engine/audio/audio_output.h"
#include "engine/core/json_float.h"

namespace engine {

void AudioSource::Reflect(FieldList<AudioSource>& f) {
    f.Field("_clip", &AudioSource::_clip)
        .Field("_volume", &AudioSource::_volume)
        .Field("_loop", &AudioSource::_loop)
        .Field("_playOnStart", &AudioSource::_playOnStart);
}

void AudioSource::OnCreate() {
    AudioDevice& device = AudioOutput::Device();
    _voice = device.CreateVoice();
    device.SetClip(_voice, _clip);
    device.SetVolume(_voice, _volume);
    device.SetLoop(_voice, _loop);
}

void AudioSource::OnEnable() {
    // Plays on the first enabling only; disabling and enabling again does not restart the sound.
    if (_playOnStart && !_playedOnStart) {
        _playedOnStart = true;
        Play();
    }
}

void AudioSource::OnDestroy() {
    AudioOutput::Device().DestroyVoice(_voice);
    // An empty handle names no voice, so later calls are ignored.
    _voice = {};
}

void AudioSource::SetClip(SharedAudioClip clip) {
    _clip = std::move(clip);
    AudioOutput::Device().SetClip(_voice, _clip);
}

void AudioSource::SetVolume(float volume) {
    _volume = Clamp01(volume);
    AudioOutput::Device().SetVolume(_voice, _volume);
}

void AudioSource::SetLoop(bool loop) {
    _loop = loop;
    AudioOutput::Device().SetLoop(_voice, loop);
}

void AudioSource::Play() { AudioOutput::Device().Play(_voice); }

void AudioSource::Pause() { AudioOutput::Device().Pause(_voice); }

void AudioSource::Stop() { AudioOutput::Device().Stop(_voice); }

bool AudioSource::IsPlaying() const { return AudioOutput::Device().IsPlaying(_voice); }

void AudioSource::Summarize(nlohmann::ordered_json& out) const {
    out["clip"] = _clip ? _clip->Name() : "";
    out["volume"] = JsonFloat(_volume);
    out["playing"] = IsPlaying();
}

}  // namespace engine
