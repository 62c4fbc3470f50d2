/*
 * Derives the emitted and living counts from the time since Play instead of simulating particles.
 * Update advances that time and Play resets it. Stop and Clear only record limits that EmittedBy
 * and ParticleCount apply.
 */
#include "engine/animation/particle_system.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/assets/field_codec.h"
#include "engine/scene/scene.h"

namespace engine {

void ParticleSystem::Reflect(FieldList<ParticleSystem>& f) {
    f.Field("_duration", &ParticleSystem::_duration)
        .Field("_loop", &ParticleSystem::_loop)
        .Field("_playOnStart", &ParticleSystem::_playOnStart)
        .Field("_emissionCount", &ParticleSystem::_emissionCount)
        .Field("_lifetime", &ParticleSystem::_lifetime);
}

void ParticleSystem::Play() {
    if (_playing) return;
    _playing = true;
    _time = 0;
    _clearedAt = -1;
    // -1 lifts the cap; 0 would let nothing be emitted.
    _emitLimit = -1;
}

void ParticleSystem::Stop() {
    if (!_playing) return;
    _playing = false;
    // Freezes the total while _time runs on, so the living particles still age out.
    _emitLimit = EmittedBy(_time);
}

void ParticleSystem::Clear() { _clearedAt = _time; }

int ParticleSystem::EmittedBy(double t) const {
    if (t < 0 || _emissionCount <= 0 || !(_duration > 0)) return 0;
    // A duration of 1 with 10 emissions gives 0.1; at 0.25 that makes floor(2.5) + 1 = 3, counting
    // the one at time 0.
    const double interval = static_cast<double>(_duration) / _emissionCount;
    // The small margin keeps float drift from losing an emission that falls due on a frame.
    double instants = std::floor(t / interval + 1e-6) + 1;
    int limit = _loop ? INT_MAX : _emissionCount;
    if (_emitLimit >= 0) limit = std::min(limit, _emitLimit);
    return instants >= limit ? limit : static_cast<int>(instants);
}

bool ParticleSystem::IsEmitting() const {
    return _playing && (_loop || EmittedBy(_time) < _emissionCount);
}

int ParticleSystem::ParticleCount() const {
    // Both counts start at the first emission, so the larger includes the smaller. With that
    // interval and a lifetime of 0.5, time 0.75 has 8 emitted, 3 expired and 5 alive.
    int gone = std::max(EmittedBy(_time - _lifetime), EmittedBy(_clearedAt));
    return std::max(0, EmittedBy(_time) - gone);
}

void ParticleSystem::OnEnable() {
    // Happens once per component, so enabling it again does not replay.
    if (_playOnStart && !_playedOnStart) {
        _playedOnStart = true;
        Play();
    }
}

void ParticleSystem::Update() {
    if (!_playing && ParticleCount() == 0) return;
    _time += GetScene().GetClock().deltaTime;
    if (_playing && !IsEmitting() && ParticleCount() == 0) _playing = false;
}

void ParticleSystem::Summarize(nlohmann::ordered_json& out) const {
    out["playing"] = _playing;
    out["particles"] = ParticleCount();
}

}  // namespace engine
