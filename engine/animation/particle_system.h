// ParticleSystem: when and how many particles an effect has alive; the renderer draws them.
//
// A play emits `_emissionCount` particles evenly over `_duration` seconds (the first at the
// moment of Play), again every `_duration` while `_loop` is set; each lives `_lifetime`
// seconds. The counts are worked out from the time since Play, so nothing is kept per
// particle. Time is scaled game time: a paused game freezes its effects.
#pragma once

#include "engine/scene/component.h"

namespace engine {

template <class T>
class FieldList;

class ParticleSystem : public Component {
public:
    static void Reflect(FieldList<ParticleSystem>& f);

    // Starts from the beginning; a system that is playing goes on as it is.
    void Play();
    // Stops emitting; the particles alive live out their lifetime.
    void Stop();
    // Removes the particles alive; a playing system goes on emitting.
    void Clear();

    // From Play until Stop, or until a non-looping system has emitted all and its last
    // particle has died.
    bool IsPlaying() const { return _playing; }
    bool IsEmitting() const;
    int ParticleCount() const;
    int EmittedCount() const { return EmittedBy(_time); }  // since the last Play
    float Time() const { return static_cast<float>(_time); }  // seconds since the last Play

    float Duration() const { return _duration; }
    bool Loop() const { return _loop; }
    int EmissionCount() const { return _emissionCount; }
    float Lifetime() const { return _lifetime; }

    void OnEnable() override;
    void Update() override;
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    // Particles emitted at or before `t` seconds after Play.
    int EmittedBy(double t) const;

    float _duration = 1;
    bool _loop = false;
    bool _playOnStart = false;
    int _emissionCount = 10;
    float _lifetime = 1;

    bool _playing = false;
    bool _playedOnStart = false;
    double _time = 0;
    double _clearedAt = -1;  // particles emitted up to then are gone
    int _emitLimit = 0;      // set by Stop (and before the first Play): no more than this many
};

}  // namespace engine
