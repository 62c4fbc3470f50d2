// A sound as the mixer plays it: a named run of mono float samples.
//
// Clips are made once (at start-up, by the synthesizer) and then shared read-only by every
// voice that plays them, so a voice can hold one without copying and the audio thread can
// read it without locking.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class AudioClip {
public:
    static constexpr int SAMPLE_RATE = 44100;

    AudioClip() = default;
    AudioClip(std::string name, std::vector<float> samples, int sampleRate = SAMPLE_RATE)
        : _name(std::move(name)), _samples(std::move(samples)), _sampleRate(sampleRate) {}

    const std::string& Name() const { return _name; }
    int SampleRate() const { return _sampleRate; }
    const std::vector<float>& Samples() const { return _samples; }
    size_t SampleCount() const { return _samples.size(); }
    // Seconds.
    double Length() const {
        return _sampleRate > 0 ? static_cast<double>(_samples.size()) / _sampleRate : 0.0;
    }

private:
    std::string _name;
    std::vector<float> _samples;
    int _sampleRate = SAMPLE_RATE;
};

using SharedAudioClip = std::shared_ptr<const AudioClip>;

}  // namespace engine
