// A sound as the mixer plays it: a named run of mono float samples.
//
// A clip is made once and then shared read-only by every voice that plays it, so a voice
// can hold one without copying and the audio thread can read it without locking.
//
// A clip may be deferred: its length is known at once, its samples are made later, either
// by the background clip worker (Prepare, which the heard device asks for as a clip is set
// on a voice) or on the spot by the first caller of Samples(). Windowless runs never hear a
// sound, so they never pay for making one. The audio thread asks Ready() and mixes a clip
// only once it is made; a voice on a clip still being made waits at its start.
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace engine {

class AudioClip {
public:
    static constexpr int SAMPLE_RATE = 44100;

    // What a deferred clip's maker returns: exactly the promised samples, or why none could
    // be made (the clip then sounds as silence of its length).
    struct Rendered {
        std::vector<float> samples;
        std::string error;
    };
    using Maker = std::function<Rendered()>;

    AudioClip() = default;
    AudioClip(std::string name, std::vector<float> samples, int sampleRate = SAMPLE_RATE)
        : _name(std::move(name)), _samples(std::move(samples)), _frames(_samples.size()), _sampleRate(sampleRate) {}
    // A deferred clip of `frames` samples, made by `make` when first needed.
    AudioClip(std::string name, size_t frames, Maker make, int sampleRate = SAMPLE_RATE);

    const std::string& Name() const { return _name; }
    int SampleRate() const { return _sampleRate; }
    // Known without making the samples.
    size_t SampleCount() const { return _frames; }
    // Seconds.
    double Length() const { return _sampleRate > 0 ? static_cast<double>(_frames) / _sampleRate : 0.0; }

    // The samples; a deferred clip makes them first (or waits for the worker making them).
    const std::vector<float>& Samples() const;
    // Whether Samples() returns at once. Never waits: the audio thread asks it.
    bool Ready() const { return !_deferred || _deferred->ready.load(std::memory_order_acquire); }
    // Queues a deferred clip for the background worker and returns at once.
    void Prepare() const;
    // Why a deferred clip could not be made; empty when it was (or is not made yet).
    const std::string& MakeError() const;

private:
    struct Deferred {
        Maker make;
        std::mutex making;  // held while the samples are made: a second caller waits
        std::atomic<bool> ready{false};
        std::atomic<bool> queued{false};
        std::vector<float> samples;
        std::string error;
        std::string name;
        size_t frames = 0;
        void Make();
    };
    friend class ClipWorker;

    std::string _name;
    std::vector<float> _samples;
    size_t _frames = 0;
    int _sampleRate = SAMPLE_RATE;
    std::shared_ptr<Deferred> _deferred;
};

using SharedAudioClip = std::shared_ptr<const AudioClip>;

// The next message of a deferred clip that could not be made ("Sound: ..."), for the main
// thread to log; false when there is none. Never allocates when there is none.
bool TakeClipMakeError(std::string& message);

}  // namespace engine
