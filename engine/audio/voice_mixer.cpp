/*
 * Keeps playback voices in an array of slots and either mixes them into stereo or just moves them
 * through time. Callers hold handles of index and generation; each control call looks its handle
 * up first and does nothing if the voice is gone. Mix and Advance follow the same rule at the end
 * of a clip: a looping voice wraps, another one stops and rewinds. Positions are fractional clip
 * frames, which lets clips of other rates be resampled. There is no locking here, so calls must
 * not overlap.
 */
#include "engine/audio/voice_mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

bool IsLive(const Voice& voice) { return (voice.generation & 1u) != 0; }

// Clip frames per output frame.
double Step(const AudioClip& clip, int outputRate) {
    // A 22050 Hz clip on a 44100 Hz output moves 0.5 frames each step.
    return static_cast<double>(clip.SampleRate()) / outputRate;
}

void Rewind(Voice& voice) {
    voice.state = VoiceState::Stopped;
    voice.position = 0.0;
}

}  // namespace

// Step divides by the rate, so it must be at least 1.
VoiceMixer::VoiceMixer(int outputRate) : _outputRate(outputRate > 0 ? outputRate : 1) {}

VoiceId VoiceMixer::Create() {
    uint32_t index;
    if (!_freeSlots.empty()) {
        index = _freeSlots.back();
        _freeSlots.pop_back();
    } else {
        index = static_cast<uint32_t>(_voices.size());
        _voices.emplace_back();
    }
    Voice& voice = _voices[index];
    // The generation survives the reset and turns odd. A slot first used as 1 and freed as 2 comes
    // back as 3, so handles from its first use no longer match. Growing the array may move the
    // voices, so a pointer from Find must not be kept across Create.
    uint32_t generation = voice.generation + 1;
    voice = Voice{};
    voice.generation = generation;
    return VoiceId{index, generation};
}

void VoiceMixer::Destroy(VoiceId id) {
    Voice* voice = FindMutable(id);
    if (!voice) return;
    // Turns the generation even, which marks the slot free. A second Destroy with the same handle
    // then finds nothing and cannot put the index on the free list twice.
    uint32_t generation = voice->generation + 1;
    *voice = Voice{};
    voice->generation = generation;
    _freeSlots.push_back(id.index);
}

void VoiceMixer::SetClip(VoiceId id, SharedAudioClip clip) {
    Voice* voice = FindMutable(id);
    // Setting the same clip again lets it play on. A different or null clip stops the voice, so a
    // playing voice always has a clip.
    if (!voice || voice->clip == clip) return;
    voice->clip = std::move(clip);
    Rewind(*voice);
}

void VoiceMixer::SetVolume(VoiceId id, float volume) {
    if (Voice* voice = FindMutable(id)) voice->volume = std::clamp(volume, 0.0f, 1.0f);
}

void VoiceMixer::SetLoop(VoiceId id, bool loop) {
    if (Voice* voice = FindMutable(id)) voice->loop = loop;
}

PlayStart VoiceMixer::Play(VoiceId id) {
    Voice* voice = FindMutable(id);
    // Refusing empty clips also keeps the wrap in Mix and Advance from dividing by a zero length.
    if (!voice || !voice->clip || voice->clip->SampleCount() == 0) return PlayStart::None;
    if (voice->state == VoiceState::Paused) {
        voice->state = VoiceState::Playing;
        return PlayStart::Resumed;
    }
    voice->state = VoiceState::Playing;
    // A voice that is already playing starts over too; only a paused one keeps its position.
    voice->position = 0.0;
    // Starts at the set volume, with no glide from whatever was mixed before.
    voice->mixVolume = voice->volume;
    return PlayStart::FromStart;
}

void VoiceMixer::Pause(VoiceId id) {
    Voice* voice = FindMutable(id);
    if (voice && voice->state == VoiceState::Playing) voice->state = VoiceState::Paused;
}

void VoiceMixer::Stop(VoiceId id) {
    if (Voice* voice = FindMutable(id)) Rewind(*voice);
}

bool VoiceMixer::IsPlaying(VoiceId id) const {
    const Voice* voice = Find(id);
    return voice && voice->state == VoiceState::Playing;
}

const Voice* VoiceMixer::Find(VoiceId id) const {
    if (!id || id.index >= _voices.size()) return nullptr;
    const Voice& voice = _voices[id.index];
    // Destroy and reuse both change the generation, so an old handle misses; the live test also
    // refuses a handle whose even generation matches a free slot.
    return voice.generation == id.generation && IsLive(voice) ? &voice : nullptr;
}

Voice* VoiceMixer::FindMutable(VoiceId id) { return const_cast<Voice*>(Find(id)); }

void VoiceMixer::Mix(float* stereoOut, int frames) {
    if (frames <= 0) return;
    std::fill(stereoOut, stereoOut + 2 * frames, 0.0f);
    for (Voice& voice : _voices) {
        if (!IsLive(voice) || voice.state != VoiceState::Playing) continue;
        if (!voice.clip->Ready()) continue;  // still being made: it waits at its start
        const std::vector<float>& samples = voice.clip->Samples();
        const size_t count = samples.size();
        const double end = static_cast<double>(count);
        const double step = Step(*voice.clip, _outputRate);
        // Going from 1 to 0.5 over 100 frames adds -0.005 a frame. The gain moves before it is
        // used, so the last frame reaches the target.
        const float volumeStep = (voice.volume - voice.mixVolume) / static_cast<float>(frames);
        float gain = voice.mixVolume;
        double position = voice.position;
        for (int frame = 0; frame < frames; ++frame) {
            if (position >= end) {
                if (!voice.loop) break;
                // Keeps the fraction past the end, so the loop holds its timing: 100.5 in a
                // 100-frame clip becomes 0.5.
                position = std::fmod(position, end);
            }
            // Linear interpolation; with equal rates the fraction stays 0 and it is exact.
            size_t at = static_cast<size_t>(position);
            // The last frame blends into the first in a loop; otherwise it blends with itself,
            // which avoids reading past the end.
            size_t next = at + 1 < count ? at + 1 : (voice.loop ? 0 : at);
            float fraction = static_cast<float>(position - static_cast<double>(at));
            float sample = samples[at] + (samples[next] - samples[at]) * fraction;
            gain += volumeStep;
            stereoOut[2 * frame] += sample * gain;
            stereoOut[2 * frame + 1] += sample * gain;
            position += step;
        }
        voice.mixVolume = voice.volume;
        voice.position = position;
        // Settled here as well as in the loop, so a voice that ends with this block is already
        // stopped when the call returns.
        if (position >= end) {
            if (voice.loop)
                voice.position = std::fmod(position, end);
            else
                Rewind(voice);
        }
    }
    // Clamps the sum and not each voice, so 0.8 + 0.7 - 0.6 comes out as 0.9.
    for (int i = 0; i < 2 * frames; ++i) stereoOut[i] = std::clamp(stereoOut[i], -1.0f, 1.0f);
}

void VoiceMixer::Advance(double seconds) {
    if (seconds <= 0.0) return;
    for (Voice& voice : _voices) {
        if (!IsLive(voice) || voice.state != VoiceState::Playing) continue;
        const double end = static_cast<double>(voice.clip->SampleCount());
        // Counts in clip frames, so the output rate plays no part: 1.5 seconds of a looping
        // one-second clip end up at 0.5 seconds.
        voice.position += seconds * voice.clip->SampleRate();
        if (voice.position < end) continue;
        if (voice.loop)
            voice.position = std::fmod(voice.position, end);
        else
            Rewind(voice);
    }
}

}  // namespace engine
