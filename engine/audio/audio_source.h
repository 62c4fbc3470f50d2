// AudioSource: a component that plays one clip at a time on its own voice of the device.
//
// Play starts the clip from the beginning, or resumes it where Pause left it; a new Play
// while sounding cuts the old sound off. With _playOnStart the clip starts when the source
// is first enabled (music).
#pragma once

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_device.h"
#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;

class AudioSource : public Component {
public:
    static void Reflect(FieldList<AudioSource>& f);

    const SharedAudioClip& Clip() const { return _clip; }
    void SetClip(SharedAudioClip clip);
    float Volume() const { return _volume; }
    void SetVolume(float volume);
    bool Loop() const { return _loop; }
    void SetLoop(bool loop);

    void Play();
    void Pause();
    void Stop();
    bool IsPlaying() const;

    void OnCreate() override;
    void OnEnable() override;
    void OnDestroy() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    SharedAudioClip _clip;
    float _volume = 1;
    bool _loop = false;
    bool _playOnStart = false;
    bool _playedOnStart = false;
    VoiceId _voice;
};

}  // namespace engine
