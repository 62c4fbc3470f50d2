/*
 * Renders one note of a voice at a time and adds it into a float buffer, so many notes can share
 * one mix. For each frame the sweep and vibrato give a pitch, the pitch moves a phase that runs
 * from 0 to 1, and the phase gives a sample that is then filtered and scaled by the envelope.
 * NoteFrames and RenderNote take their fades from the same helper, so the predicted length and the
 * rendered tail agree. Phase, filter memory and noise state start fresh in each call, so notes
 * meet only in the sum.
 */
#include "engine/audio/synth_voice.h"

#include <algorithm>
#include <cmath>

namespace engine::synth {

namespace {

constexpr double TWO_PI = 6.283185307179586;
// The shortest fades a note gets, so that it never clicks in or out.
constexpr double MIN_ATTACK = 0.001;
constexpr double MIN_DECAY = 0.002;
constexpr double MIN_RELEASE = 0.003;
// A gliding filter recomputes its coefficients this often (frames): cheap and inaudible.
constexpr int FILTER_UPDATE_FRAMES = 16;

struct Fades {
    double attack, decay, sustain, release;
};

Fades FadesOf(const Envelope& envelope) {
    Fades fades{std::max(envelope.attack, MIN_ATTACK), envelope.decay, envelope.sustain,
                std::max(envelope.release, MIN_RELEASE)};
    // With sustain at 1 there is nothing to decay to, so a zero decay may stay; below 1 it would
    // drop in a single frame and click.
    if (fades.sustain < 1.0) fades.decay = std::max(fades.decay, MIN_DECAY);
    return fades;
}

// Level while the key is held. Decay and release ease out, as a struck or plucked tone does.
double HeldLevel(const Fades& fades, double t) {
    if (t < fades.attack) return t / fades.attack;
    t -= fades.attack;
    if (t < fades.decay) {
        // Squaring what is left makes the fall fast at first: with sustain 0.5, halfway through
        // the decay gives 0.5 + 0.5 * 0.25 = 0.625.
        double left = 1.0 - t / fades.decay;
        return fades.sustain + (1.0 - fades.sustain) * left * left;
    }
    return fades.sustain;
}

// A small noise generator of our own, so a seed sounds the same on every machine.
class Noise {
public:
    // A state of zero would stay zero through every shift and xor, so seed 0 is swapped for a
    // fixed nonzero value.
    explicit Noise(uint32_t seed) : _state(seed != 0 ? seed : 0x9E3779B9u) {}
    double Next() {
        _state ^= _state << 13;
        _state ^= _state >> 17;
        _state ^= _state << 5;
        // The state runs from 1 to 4294967295, which this maps to just above -1 up to exactly 1.
        return static_cast<double>(_state) / 2147483647.5 - 1.0;
    }

private:
    uint32_t _state;
};

// Softens the jump of a naive square or saw edge, which would otherwise alias into hiss.
double PolyBlep(double phase, double increment) {
    // Corrects only the samples within one increment of the wrap at phase 0. At phase 0.01 with
    // increment 0.02, t is 0.5 and the result -0.25, so a square's 1 becomes 0.75.
    if (phase < increment) {
        double t = phase / increment;
        return t + t - t * t - 1.0;
    }
    if (phase > 1.0 - increment) {
        double t = (phase - 1.0) / increment;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

double Oscillate(const VoiceRecipe& voice, double phase, double increment, Noise& noise) {
    switch (voice.wave) {
        case Wave::Sine: return std::sin(TWO_PI * phase);
        case Wave::Triangle: return 1.0 - 4.0 * std::abs(phase - 0.5);
        case Wave::Saw: return 2.0 * phase - 1.0 - PolyBlep(phase, increment);
        case Wave::Square: {
            // Shifts the phase so that the falling edge lies at 0, where PolyBlep expects a jump.
            // With duty 0.25, phase 0.2 becomes 0.95, just before the edge.
            double fall = phase - voice.duty;
            if (fall < 0.0) fall += 1.0;
            double square = (phase < voice.duty ? 1.0 : -1.0) + PolyBlep(phase, increment) -
                            PolyBlep(fall, increment);
            // The mean of a pulse is 2 * duty - 1. Duty 0.25 has mean -0.5, so its levels become
            // 1.5 and -0.5 and may pass 1 before the gain.
            return square - (2.0 * voice.duty - 1.0);  // no offset for narrow pulses
        }
        case Wave::Noise: return noise.Next();
    }
    return 0.0;
}

// Second-order filter (the usual cookbook biquad), transposed direct form II.
class Biquad {
public:
    void Tune(FilterType type, double cutoff, double q, int sampleRate) {
        // At half the sample rate or above, the sine below would reach zero or turn negative and
        // the filter would no longer settle. Tune leaves _z1 and _z2 alone, so it can be called in
        // the middle of a note.
        cutoff = std::clamp(cutoff, 10.0, 0.49 * sampleRate);
        double w = TWO_PI * cutoff / sampleRate;
        double cosW = std::cos(w);
        double alpha = std::sin(w) / (2.0 * q);
        double a0 = 1.0 + alpha;
        switch (type) {
            case FilterType::LowPass:
                _b0 = _b2 = (1.0 - cosW) / 2.0;
                _b1 = 1.0 - cosW;
                break;
            case FilterType::HighPass:
                _b0 = _b2 = (1.0 + cosW) / 2.0;
                _b1 = -(1.0 + cosW);
                break;
            case FilterType::BandPass:
                _b0 = alpha;
                _b1 = 0.0;
                _b2 = -alpha;
                break;
            case FilterType::None:
                _b0 = a0;
                _b1 = _b2 = 0.0;
                break;
        }
        _b0 /= a0;
        _b1 /= a0;
        _b2 /= a0;
        _a1 = -2.0 * cosW / a0;
        _a2 = (1.0 - alpha) / a0;
    }

    double Process(double x) {
        double y = _b0 * x + _z1;
        // _z1 needs the _z2 of the previous sample, so it must be updated first.
        _z1 = _b1 * x - _a1 * y + _z2;
        _z2 = _b2 * x - _a2 * y;
        return y;
    }

private:
    double _b0 = 1, _b1 = 0, _b2 = 0, _a1 = 0, _a2 = 0;
    double _z1 = 0, _z2 = 0;
};

// The exponential curve moves by equal ratios: halfway from 100 to 400 is 200, where linear gives
// 250. It needs both ends nonzero and of the same sign.
double Glide(double from, double to, double progress, Curve curve) {
    if (curve == Curve::Linear) return from + (to - from) * progress;
    return from * std::pow(to / from, progress);
}

}  // namespace

int64_t NoteFrames(const VoiceRecipe& voice, double gate, int sampleRate) {
    Fades fades = FadesOf(voice.envelope);
    // Rounds up so that the tail is not cut: gate 0.5 and release 0.003 at 22050 Hz are 11091.15
    // frames, so 11092.
    return static_cast<int64_t>(std::ceil((gate + fades.release) * sampleRate));
}

void RenderNote(const VoiceRecipe& voice, const Note& note, std::vector<float>& out, bool wrap,
                int sampleRate) {
    const int64_t size = static_cast<int64_t>(out.size());
    if (size == 0) return;
    const Fades fades = FadesOf(voice.envelope);
    const double rate = sampleRate;
    const double gate = note.gate;
    // The release starts from the level actually reached. A gate of 0.05 within an attack of 0.1
    // releases from 0.5; starting from the sustain level would jump.
    const double gateLevel = HeldLevel(fades, gate);
    const int64_t frames = NoteFrames(voice, gate, sampleRate);
    const double amplitude = voice.gain * note.velocity;

    const double f0 = note.frequency;
    const double f1 = voice.sweep.byRatio ? f0 * voice.sweep.target : voice.sweep.target;
    const double sweepSeconds = voice.sweep.seconds.value_or(gate);
    const Filter& filter = voice.filter;
    const bool filterGlides = filter.cutoffTo.has_value();

    Noise noise(note.seed);
    Biquad biquad;
    if (filter.type != FilterType::None)
        biquad.Tune(filter.type, filter.cutoff, filter.q, sampleRate);
    double phase = 0.0;

    for (int64_t i = 0; i < frames; ++i) {
        int64_t at = note.startFrame + i;
        if (at >= size) {
            if (!wrap) break;
            // The remainder lets a note longer than the buffer go round more than once: frame 250
            // of a 100-frame buffer lands at 50.
            at %= size;
        }
        const double t = i / rate;

        double frequency = f0;
        if (voice.sweep.enabled)
            frequency = Glide(f0, f1, std::min(t / sweepSeconds, 1.0), voice.sweep.curve);
        if (voice.vibrato.depth > 0.0)
            frequency *=
                std::exp2(voice.vibrato.depth / 12.0 * std::sin(TWO_PI * voice.vibrato.rate * t));
        // Half a cycle per frame is the highest pitch the rate can carry, and the cap also keeps
        // PolyBlep's two ranges from overlapping.
        const double increment = std::min(frequency / rate, 0.5);

        double sample = Oscillate(voice, phase, increment, noise);
        // Summing increments, rather than multiplying time by frequency, keeps the wave continuous
        // while sweep or vibrato changes the pitch.
        phase += increment;
        phase -= std::floor(phase);

        if (filter.type != FilterType::None) {
            if (filterGlides && i % FILTER_UPDATE_FRAMES == 0) {
                // Progress stops at 1 when the gate ends, so the release keeps the final cutoff.
                double progress = std::min(t / gate, 1.0);
                biquad.Tune(filter.type,
                            Glide(filter.cutoff, *filter.cutoffTo, progress, Curve::Exponential),
                            filter.q, sampleRate);
            }
            sample = biquad.Process(sample);
        }

        double level;
        if (t < gate) {
            level = HeldLevel(fades, t);
        } else {
            // Halfway through the release a quarter of the gate level is left.
            double left = std::max(1.0 - (t - gate) / fades.release, 0.0);
            level = gateLevel * left * left;
        }
        out[static_cast<size_t>(at)] += static_cast<float>(sample * level * amplitude);
    }
}

}  // namespace engine::synth
