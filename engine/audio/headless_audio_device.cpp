/*
 * Wraps a VoiceMixer and logs each play that took effect: Play asks the mixer first, then copies
 * the voice's state as it stands into a record.
 */
#include "engine/audio/headless_audio_device.h"

namespace engine {

HeadlessAudioDevice::HeadlessAudioDevice() { _played.reserve(MAX_PLAY_RECORDS); }

void HeadlessAudioDevice::Play(VoiceId voice) {
    PlayStart start = _voices.Play(voice);
    if (start == PlayStart::None) return;
    // Dropping the older half keeps the capacity, so a play never allocates.
    if (_played.size() == MAX_PLAY_RECORDS)
        _played.erase(_played.begin(), _played.begin() + MAX_PLAY_RECORDS / 2);
    const Voice* state = _voices.Find(voice);
    _played.push_back(PlayRecord{voice, state->clip, state->volume, start == PlayStart::Resumed});
    ++_playCount;
}

// Forgets the plays and their count but leaves the voices alone, so sounding ones go on.
void HeadlessAudioDevice::Clear() {
    _played.clear();
    _playCount = 0;
}

double HeadlessAudioDevice::PositionSeconds(VoiceId voice) const {
    const Voice* state = _voices.Find(voice);
    if (!state || !state->clip) return 0.0;
    return state->position / state->clip->SampleRate();
}

}  // namespace engine
