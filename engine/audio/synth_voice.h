// The synthesizer's voice: one oscillator through a frequency sweep, a filter and an ADSR
// envelope, rendered note by note into a sample buffer. Internal to the synthesizer; the
// recipe reader (synth.cpp) fills these recipes from authored JSON.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace engine::synth {

enum class Wave { Sine, Square, Triangle, Saw, Noise };
enum class Curve { Exponential, Linear };
enum class FilterType { None, LowPass, HighPass, BandPass };

// Seconds, and the sustain level 0..1. Every note fades in and out over a few milliseconds
// at least, whatever the recipe says, so no note starts or ends with a click.
struct Envelope {
    double attack = 0.005;
    double decay = 0.0;
    double sustain = 1.0;
    double release = 0.02;
};

struct Sweep {
    bool enabled = false;
    bool byRatio = false;  // target is a multiple of the start frequency, else Hz
    double target = 1.0;
    std::optional<double> seconds;  // default: the note's gate
    Curve curve = Curve::Exponential;
};

struct Filter {
    FilterType type = FilterType::None;
    double cutoff = 1000.0;          // Hz
    std::optional<double> cutoffTo;  // glides there over the gate
    double q = 0.7071;
};

struct Vibrato {
    double rate = 0.0;   // Hz
    double depth = 0.0;  // semitones
};

struct VoiceRecipe {
    Wave wave = Wave::Sine;
    std::optional<double> frequency;  // a fixed pitch in Hz; else the note's pitch times ratio
    double ratio = 1.0;
    double start = 0.0;              // seconds after its note starts
    std::optional<double> duration;  // gate in seconds; else the note's own
    double gain = 1.0;
    double duty = 0.5;  // square only: the share of a cycle spent high
    Sweep sweep;
    Envelope envelope;
    Filter filter;
    Vibrato vibrato;
};

// One sounding of a voice.
struct Note {
    double frequency = 440.0;  // Hz, before the sweep
    double gate = 0.1;         // seconds the key is held; the release follows
    double velocity = 1.0;
    int64_t startFrame = 0;
    uint32_t seed = 1;  // the noise of this note
};

// Frames a note sounds: its gate and its release.
int64_t NoteFrames(const VoiceRecipe& voice, double gate, int sampleRate);

// Adds the note into `out`. With `wrap`, frames past the end continue at the start, which
// makes a loop seamless; without it they are dropped.
void RenderNote(const VoiceRecipe& voice, const Note& note, std::vector<float>& out, bool wrap,
                int sampleRate);

}  // namespace engine::synth
