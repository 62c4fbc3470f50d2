// Sections: the API; voices; SynthClip; SynthLoop and its notes; level and edges.
#include "engine/audio/synth.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "engine/audio/recipe_reader.h"
#include "engine/audio/synth_voice.h"

namespace engine {

namespace {

using synth::ObjectReader;
using synth::Range;
using synth::RecipeError;
using synth::VoiceRecipe;

constexpr int RATE = AudioClip::SAMPLE_RATE;

// A recipe read and checked, ready to be rendered; its length is known before that.
struct Plan;
std::shared_ptr<const Plan> ReadPlan(const nlohmann::ordered_json& recipe);
size_t PlannedFrames(const Plan& plan);
const std::string& PlannedName(const Plan& plan);
// The samples, or the reason the mix is unfit (silent, or over full scale).
AudioClip::Rendered Render(const Plan& plan);

// Runs `read`, turning a refusal of the recipe into *error.
template <class F>
bool Checked(F&& read, std::string* error) {
    try {
        read();
        return true;
    } catch (const RecipeError& refusal) {
        if (error) *error = refusal.message;
    } catch (const nlohmann::json::exception& failure) {
        if (error) *error = std::string("recipe: ") + failure.what();
    }
    return false;
}

}  // namespace

// Reads and renders at once. `out` is assigned only after both succeeded, so a refused recipe
// leaves the caller's clip as it was.
bool ClipFromRecipe(const nlohmann::ordered_json& recipe, AudioClip& out, std::string* error) {
    std::shared_ptr<const Plan> plan;
    if (!Checked([&] { plan = ReadPlan(recipe); }, error)) return false;
    AudioClip::Rendered made = Render(*plan);
    if (!made.error.empty()) {
        if (error) *error = made.error;
        return false;
    }
    out = AudioClip(PlannedName(*plan), std::move(made.samples), RATE);
    return true;
}

// Only the reading happens here. A recipe that is malformed returns false, but a mix that is
// silent or too loud shows up later, in the error of the Rendered that the lambda gives back. The
// lambda shares ownership of the plan, which therefore outlives this call.
bool DeferredClipFromRecipe(const nlohmann::ordered_json& recipe, AudioClip& out, std::string* error) {
    std::shared_ptr<const Plan> plan;
    if (!Checked([&] { plan = ReadPlan(recipe); }, error)) return false;
    out = AudioClip(PlannedName(*plan), PlannedFrames(*plan), [plan] { return Render(*plan); }, RATE);
    return true;
}

SharedAudioClip LoadClipRecipe(const std::string& path, std::string* error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        if (error) *error = path + ": cannot open the recipe";
        return nullptr;
    }
    nlohmann::ordered_json recipe;
    try {
        recipe = nlohmann::ordered_json::parse(file);
    } catch (const nlohmann::json::exception& failure) {
        if (error) *error = path + ": not valid JSON: " + failure.what();
        return nullptr;
    }
    auto clip = std::make_shared<AudioClip>();
    std::string reason;
    if (!ClipFromRecipe(recipe, *clip, &reason)) {
        if (error) *error = path + ": " + reason;
        return nullptr;
    }
    return clip;
}

namespace {

// ---- Voices ------------------------------------------------------------------------------

constexpr Range FREQUENCY{20.0, 20000.0};
constexpr Range SECONDS{0.0, 30.0, true};
constexpr Range OFFSET{0.0, 30.0};
constexpr Range FADE{0.0, 10.0};
constexpr Range LEVEL{0.0, 1.0};
constexpr Range GAIN{0.0, 4.0};
constexpr Range RATIO{0.01, 100.0};

// Where the recipe's voice is used: alone in a clip, or as the instrument of a loop's track.
enum class Use { Clip, Track };

// "C4", "F#3", "Bb5"; A4 is 440 Hz.
std::optional<double> PitchOf(std::string_view name) {
    // Counted from C, because octave numbers change at C and not at A. A4 is 9 semitones above C4.
    static constexpr int SEMITONES[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    if (name.size() < 2 || name[0] < 'A' || name[0] > 'G') return std::nullopt;
    int semitone = SEMITONES[name[0] - 'A'];
    size_t at = 1;
    if (name[at] == '#')
        ++semitone, ++at;
    else if (name[at] == 'b')
        --semitone, ++at;
    // Exactly one octave digit must remain. For "F#" the length test fails first, so name[at] is
    // not read past the end.
    if (at + 1 != name.size() || name[at] < '0' || name[at] > '9') return std::nullopt;
    // "A4" gives (4 + 1) * 12 + 9 = 69 and so 440 Hz; "Bb5" gives 6 * 12 + 10 = 82, about 932.3
    // Hz. "Cb4" counts as -1 and falls to 59, the same as B3.
    int midi = (name[at] - '0' + 1) * 12 + semitone;
    return 440.0 * std::exp2((midi - 69) / 12.0);
}

VoiceRecipe ReadVoice(ObjectReader voice, Use use) {
    using synth::Wave;
    VoiceRecipe recipe;
    // The index is cast straight to Wave, so these names must stand in the order of its
    // enumerators.
    recipe.wave =
        static_cast<Wave>(voice.Choice("wave", {"sine", "square", "triangle", "saw", "noise"}));
    const bool noise = recipe.wave == Wave::Noise;

    const bool hasFrequency = voice.Has("frequency");
    const bool hasNote = voice.Has("note");
    if (hasFrequency && hasNote) voice.Fail("note", "give a frequency or a note, not both");
    if (noise && (hasFrequency || hasNote))
        voice.Fail(hasFrequency ? "frequency" : "note",
                   "noise has no pitch; shape it with a filter");
    if (hasFrequency) recipe.frequency = voice.Number("frequency", FREQUENCY);
    if (hasNote) {
        std::string name = voice.String("note");
        recipe.frequency = PitchOf(name);
        if (!recipe.frequency)
            voice.Fail("note", "\"" + name + "\" is not a pitch like C4, F#3 or Bb5");
    }
    if (use == Use::Clip && !noise && !recipe.frequency)
        voice.Fail("frequency", "is missing (a voice needs a frequency or a note)");
    // In a clip the ratio is not even asked for, so voice.Finish refuses it as an unknown member.
    if (use == Use::Track && voice.Has("ratio")) {
        if (noise || recipe.frequency)
            voice.Fail("ratio", "only a voice that takes its note's pitch has a ratio");
        recipe.ratio = voice.Number("ratio", RATIO);
    }

    recipe.start = voice.Number("start", OFFSET, 0.0);
    // A clip's voice has no note to take its length from, so ReadClip and RenderClip dereference
    // this value unchecked. In a track it may stay unset, and the event's beats decide.
    if (use == Use::Clip)
        recipe.duration = voice.Number("duration", SECONDS);
    else
        recipe.duration = voice.OptionalNumber("duration", SECONDS);
    recipe.gain = voice.Number("gain", GAIN, 1.0);
    if (voice.Has("duty")) {
        if (recipe.wave != Wave::Square) voice.Fail("duty", "only a square wave has a duty");
        recipe.duty = voice.Number("duty", {0.01, 0.99});
    }

    if (auto sweep = voice.OptionalObject("sweep")) {
        if (noise) voice.Fail("sweep", "noise has no pitch to sweep");
        const bool to = sweep->Has("to");
        // Equal answers mean both or neither were given. Both Has calls run either way, so each
        // key counts as known for sweep->Finish.
        if (to == sweep->Has("ratio")) sweep->Fail("to", "give either to (Hz) or ratio");
        recipe.sweep.enabled = true;
        recipe.sweep.byRatio = !to;
        recipe.sweep.target = to ? sweep->Number("to", FREQUENCY) : sweep->Number("ratio", RATIO);
        recipe.sweep.seconds = sweep->OptionalNumber("seconds", SECONDS);
        recipe.sweep.curve =
            static_cast<synth::Curve>(sweep->Choice("curve", {"exponential", "linear"}, 0));
        sweep->Finish();
    }
    if (auto envelope = voice.OptionalObject("envelope")) {
        recipe.envelope.attack = envelope->Number("attack", FADE, recipe.envelope.attack);
        recipe.envelope.decay = envelope->Number("decay", FADE, recipe.envelope.decay);
        recipe.envelope.sustain = envelope->Number("sustain", LEVEL, recipe.envelope.sustain);
        recipe.envelope.release = envelope->Number("release", FADE, recipe.envelope.release);
        envelope->Finish();
    }
    if (auto filter = voice.OptionalObject("filter")) {
        // Lowpass has index 0 and becomes 1, bandpass becomes 3; the enum's value 0 cannot be
        // chosen by name.
        recipe.filter.type = static_cast<synth::FilterType>(
            1 + filter->Choice("type", {"lowpass", "highpass", "bandpass"}));
        recipe.filter.cutoff = filter->Number("cutoff", FREQUENCY);
        recipe.filter.cutoffTo = filter->OptionalNumber("cutoffTo", FREQUENCY);
        recipe.filter.q = filter->Number("q", {0.1, 20.0}, recipe.filter.q);
        filter->Finish();
    }
    if (auto vibrato = voice.OptionalObject("vibrato")) {
        if (noise) voice.Fail("vibrato", "noise has no pitch to bend");
        recipe.vibrato.rate = vibrato->Number("rate", {0.0, 50.0, true});
        recipe.vibrato.depth = vibrato->Number("depth", {0.0, 12.0, true});
        vibrato->Finish();
    }
    voice.Finish();
    return recipe;
}

std::vector<VoiceRecipe> ReadVoices(ObjectReader& owner, Use use) {
    const ObjectReader::Json& voices = owner.Array("voices");
    std::vector<VoiceRecipe> recipes;
    for (size_t i = 0; i < voices.size(); ++i)
        recipes.push_back(ReadVoice(
            ObjectReader(voices[i], owner.PathOf("voices") + "[" + std::to_string(i) + "]"), use));
    return recipes;
}

// Different for every note of every voice, so no two drum hits share their noise.
uint32_t NoteSeed(uint32_t seed, uint32_t track, uint32_t voice, uint32_t note) {
    // Depends on nothing but the four numbers, so a recipe renders with the same seeds each time.
    // Unsigned overflow wraps, which the mixing relies on.
    uint32_t h =
        seed * 0x9E3779B1u ^ track * 0x85EBCA6Bu ^ voice * 0xC2B2AE35u ^ note * 0x27D4EB2Fu;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    return h != 0 ? h : 1u;
}

struct Echo {
    double delay = 0.0;  // seconds in a clip, beats in a loop
    double feedback = 0.0;
    int taps = 0;
};

std::optional<Echo> ReadEcho(ObjectReader& owner, const char* delayName, Range delayRange) {
    auto echo = owner.OptionalObject("echo");
    if (!echo) return std::nullopt;
    Echo result;
    result.delay = echo->Number(delayName, delayRange);
    result.feedback = echo->Number("feedback", {0.0, 0.95, true});
    result.taps = echo->Integer("taps", 1, 8, 3);
    echo->Finish();
    return result;
}

// Adds `taps` repeats, each `delayFrames` later and `feedback` softer than the one before.
// With `wrap`, repeats past the end land at the start (loops).
void ApplyEcho(std::vector<float>& samples, int64_t delayFrames, const Echo& echo, bool wrap) {
    // Each repeat is taken from this copy, not from samples that already hold earlier repeats. A
    // feedback of 0.5 with 3 taps thus adds the sound at 0.5, 0.25 and 0.125.
    const std::vector<float> dry = samples;
    const auto size = static_cast<int64_t>(samples.size());
    double gain = 1.0;
    for (int tap = 1; tap <= echo.taps; ++tap) {
        gain *= echo.feedback;
        int64_t offset = tap * delayFrames;
        for (int64_t i = 0; i < size; ++i) {
            int64_t from = i - offset;
            if (from < 0) {
                if (!wrap) continue;
                // The remainder of a negative number is negative in C++, hence the added size.
                // With 100 samples, i = 10 and an offset of 250, from is -240, then -40, then 60.
                from = ((from % size) + size) % size;
            }
            samples[static_cast<size_t>(i)] +=
                static_cast<float>(gain * dry[static_cast<size_t>(from)]);
        }
    }
}

struct Level {
    std::optional<double> peak;
    double gain = 1.0;
};

Level ReadLevel(ObjectReader& recipe);
void ApplyLevel(std::vector<float>& samples, const Level& level);
void FadeEdges(std::vector<float>& samples);

// ---- SynthClip ---------------------------------------------------------------------------

struct ClipPlan {
    Level level;
    std::vector<VoiceRecipe> voices;
    std::optional<Echo> echo;
    int64_t echoFrames = 0;
    int64_t frames = 0;
};

ClipPlan ReadClip(ObjectReader& recipe) {
    ClipPlan plan;
    plan.level = ReadLevel(recipe);
    plan.voices = ReadVoices(recipe, Use::Clip);
    const std::optional<double> length = recipe.OptionalNumber("length", SECONDS);
    plan.echo = ReadEcho(recipe, "seconds", {0.0, 2.0, true});
    recipe.Finish();

    plan.echoFrames = plan.echo ? std::llround(plan.echo->delay * RATE) : 0;
    for (const VoiceRecipe& voice : plan.voices) {
        int64_t end =
            std::llround(voice.start * RATE) + synth::NoteFrames(voice, *voice.duration, RATE);
        plan.frames = std::max(plan.frames, end);
    }
    // Room for the last repeat of the last sound: 3 taps of 0.25 s add 3 * 11025 = 33075 frames.
    if (plan.echo) plan.frames += plan.echo->taps * plan.echoFrames;
    // A given length replaces the computed one, cutting the sound or padding it with silence. The
    // lower bound of 1 matters for lengths so short that they round to no frame at all.
    if (length) plan.frames = std::max<int64_t>(std::llround(*length * RATE), 1);
    return plan;
}

std::vector<float> RenderClip(const ClipPlan& plan, uint32_t seed) {
    std::vector<float> samples(static_cast<size_t>(plan.frames), 0.0f);
    for (size_t i = 0; i < plan.voices.size(); ++i) {
        synth::Note note;
        note.frequency = plan.voices[i].frequency.value_or(0.0);
        note.gate = *plan.voices[i].duration;
        note.startFrame = std::llround(plan.voices[i].start * RATE);
        note.seed = NoteSeed(seed, 0, static_cast<uint32_t>(i), 0);
        synth::RenderNote(plan.voices[i], note, samples, false, RATE);
    }
    // Echo comes before the level, so the peak is measured on the sound with its repeats. The
    // fades come last and only make samples quieter, so they cannot push the mix over the level.
    if (plan.echo) ApplyEcho(samples, plan.echoFrames, *plan.echo, false);
    ApplyLevel(samples, plan.level);
    FadeEdges(samples);
    return samples;
}

// ---- SynthLoop ---------------------------------------------------------------------------

struct Event {
    double beat = 0.0;  // from the start of the track's notes
    double beats = 1.0;
    double velocity = 1.0;
    std::vector<double> pitches;  // Hz; empty for a hit without pitch
};

struct Track {
    std::vector<VoiceRecipe> voices;
    std::vector<Event> events;
    double beats = 0.0;  // the notes' whole length
    double legato = 0.9;
    double gain = 1.0;
    std::optional<Echo> echo;
};

// Parses the notes of a track (grammar in synth.h). Rests make no event.
void ReadNotes(ObjectReader& track, const std::string& text, double step, Track& out) {
    size_t at = 0;
    int index = 0;
    while (at < text.size()) {
        if (std::isspace(static_cast<unsigned char>(text[at]))) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
        const std::string token = text.substr(at, end - at);
        at = end;
        // Bar lines are skipped before counting, so they take no time and do not shift the token
        // number in messages.
        if (token == "|") continue;
        ++index;
        auto fail = [&](const std::string& why) {
            track.Fail("notes", "token " + std::to_string(index) + " \"" + token + "\": " + why);
        };
        auto number = [&](const std::string& part, double min, double max, const char* what) {
            size_t used = 0;
            double value = 0.0;
            try {
                value = std::stod(part, &used);
            } catch (const std::exception&) {
                used = 0;
            }
            // Text after the number, as in "2x", leaves used short of the part and is refused.
            // Written as a negation, the range test also refuses NaN, which stod accepts.
            if (used == 0 || used != part.size() || !(value > min && value <= max))
                fail(std::string(what) + " must be a number above " +
                     std::to_string(static_cast<int>(min)) + " and up to " +
                     std::to_string(static_cast<int>(max)));
            return value;
        };

        std::string item = token;
        Event event;
        event.beats = step;
        if (size_t velocityAt = item.find('@'); velocityAt != std::string::npos) {
            event.velocity = number(item.substr(velocityAt + 1), 0.0, 1.0, "the velocity after @");
            item.resize(velocityAt);
        }
        if (size_t beatsAt = item.find(':'); beatsAt != std::string::npos) {
            event.beats = number(item.substr(beatsAt + 1), 0.0, 64.0, "the beats after :");
            item.resize(beatsAt);
        }
        event.beat = out.beats;
        out.beats += event.beats;
        if (item == "-") continue;
        if (item != "x") {
            size_t from = 0;
            // Splits a chord: "A4+E5" gives two pitches. A trailing plus leaves an empty name,
            // which PitchOf refuses.
            while (true) {
                size_t plus = item.find('+', from);
                std::string name =
                    item.substr(from, plus == std::string::npos ? std::string::npos : plus - from);
                std::optional<double> pitch = PitchOf(name);
                if (!pitch) fail("\"" + name + "\" is not a pitch like C4, F#3 or Bb5, nor x or -");
                event.pitches.push_back(*pitch);
                if (plus == std::string::npos) break;
                from = plus + 1;
            }
        } else {
            // A voice without its own frequency would be played at pitch 0, since a hit carries no
            // pitch. The check needs out.voices filled, so ReadTrack reads the voices before the
            // notes.
            for (const VoiceRecipe& voice : out.voices)
                if (!voice.frequency && voice.wave != synth::Wave::Noise)
                    fail("x plays no pitch, so every voice of the track needs a frequency or note");
        }
        out.events.push_back(std::move(event));
    }
    // Catches text made of bar lines and spaces only, and keeps ReadTrack from dividing by zero. A
    // track of rests alone gets past here with no events.
    if (out.beats <= 0.0) track.Fail("notes", "has no notes");
}

Track ReadTrack(ObjectReader track, double loopBeats) {
    Track result;
    // The value is not kept; asking for it makes the member known to track.Finish and checks that
    // it is a non-empty string.
    track.OptionalString("name");
    result.voices = ReadVoices(track, Use::Track);
    const double step = track.Number("step", {0.0, 16.0, true}, 1.0);
    result.legato = track.Number("legato", {0.0, 1.0, true}, result.legato);
    result.gain = track.Number("gain", GAIN, result.gain);
    result.echo = ReadEcho(track, "beats", {0.0, 16.0, true});
    ReadNotes(track, track.String("notes"), step, result);
    track.Finish();

    // In a 16-beat loop a track of 4 beats plays 4 times; one of 5 beats (3.2 times) or 32 beats
    // (0.5 times) is refused. The tolerances forgive sums of steps like 0.1 that floating point
    // does not hold exactly.
    double repeats = loopBeats / result.beats;
    if (repeats < 1.0 - 1e-9 || std::abs(repeats - std::round(repeats)) > 1e-6) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "last %g beats, which does not fill the %g-beat loop a whole number of times",
                      result.beats, loopBeats);
        track.Fail("notes", text);
    }
    return result;
}

struct LoopPlan {
    Level level;
    std::vector<Track> tracks;
    double loopBeats = 0.0;
    double framesPerBeat = 0.0;
    size_t frames = 0;
};

LoopPlan ReadLoop(ObjectReader& recipe) {
    LoopPlan plan;
    plan.level = ReadLevel(recipe);
    const double tempo = recipe.Number("tempo", {40.0, 240.0});
    const int bars = recipe.Integer("bars", 1, 64);
    const int beatsPerBar = recipe.Integer("beatsPerBar", 1, 16, 4);
    // Four bars of 4 beats at tempo 120 make 16 beats of 0.5 s: 8 seconds, 22050 frames a beat and
    // 352800 frames in all.
    plan.loopBeats = static_cast<double>(bars) * beatsPerBar;
    const double secondsPerBeat = 60.0 / tempo;
    if (plan.loopBeats * secondsPerBeat > 60.0)
        recipe.Fail("bars", "make a loop longer than 60 seconds");

    const ObjectReader::Json& trackList = recipe.Array("tracks");
    for (size_t i = 0; i < trackList.size(); ++i)
        plan.tracks.push_back(
            ReadTrack(ObjectReader(trackList[i], "tracks[" + std::to_string(i) + "]"), plan.loopBeats));
    recipe.Finish();

    plan.framesPerBeat = RATE * secondsPerBeat;
    // framesPerBeat stays fractional and is rounded only here, once for the whole loop, so the
    // error does not grow with the beats.
    plan.frames = static_cast<size_t>(std::llround(plan.loopBeats * plan.framesPerBeat));
    return plan;
}

std::vector<float> RenderLoop(const LoopPlan& plan, uint32_t seed) {
    const double secondsPerBeat = plan.framesPerBeat / RATE;
    const size_t frames = plan.frames;
    std::vector<float> mix(frames, 0.0f);
    std::vector<float> buffer(frames);
    for (size_t t = 0; t < plan.tracks.size(); ++t) {
        const Track& track = plan.tracks[t];
        std::fill(buffer.begin(), buffer.end(), 0.0f);
        // Rounded, not truncated, because the quotient may sit a hair below a whole number.
        const int repeats = static_cast<int>(std::lround(plan.loopBeats / track.beats));
        // Runs on through repeats, chord pitches and voices, so a drum pattern played again counts
        // on instead of reusing the numbers of its first round.
        uint32_t count = 0;
        for (int repeat = 0; repeat < repeats; ++repeat) {
            for (const Event& event : track.events) {
                const double beat = repeat * track.beats + event.beat;
                // A hit has no pitches; the single 0.0 lets the loop below run once for it.
                const std::vector<double> unpitched{0.0};
                for (double pitch : event.pitches.empty() ? unpitched : event.pitches) {
                    for (size_t v = 0; v < track.voices.size(); ++v) {
                        const VoiceRecipe& voice = track.voices[v];
                        synth::Note note;
                        // A voice with its own frequency ignores the note. Otherwise A4 with a
                        // ratio of 2 sounds at 880 Hz.
                        note.frequency = voice.frequency.value_or(pitch * voice.ratio);
                        // A one-beat note at tempo 120 with legato 0.9 is held for 0.45 s, unless
                        // the voice sets its own duration.
                        note.gate =
                            voice.duration.value_or(event.beats * secondsPerBeat * track.legato);
                        note.velocity = event.velocity;
                        // Computed from the loop's start for each note, so rounding does not add
                        // up from note to note. The voice's start is in seconds and so scales by
                        // RATE, not by the beat.
                        note.startFrame = std::llround(beat * plan.framesPerBeat + voice.start * RATE);
                        note.seed = NoteSeed(seed, static_cast<uint32_t>(t + 1),
                                             static_cast<uint32_t>(v), count++);
                        synth::RenderNote(voice, note, buffer, true, RATE);
                    }
                }
            }
        }
        if (track.echo)
            ApplyEcho(buffer, std::llround(track.echo->delay * plan.framesPerBeat), *track.echo, true);
        for (size_t i = 0; i < frames; ++i) mix[i] += static_cast<float>(buffer[i] * track.gain);
    }
    // FadeEdges is left out here: it would dip the sound at every pass through the seam.
    ApplyLevel(mix, plan.level);
    return mix;
}

// ---- The plan ----------------------------------------------------------------------------

struct Plan {
    std::string name;
    uint32_t seed = 1;
    bool loop = false;
    // Only one of these two is filled, as `loop` tells; the other keeps its empty defaults.
    ClipPlan clip;
    LoopPlan music;
};

std::shared_ptr<const Plan> ReadPlan(const nlohmann::ordered_json& recipe) {
    ObjectReader reader(recipe, "");
    auto plan = std::make_shared<Plan>();
    // The same reader goes on to ReadClip or ReadLoop, whose Finish refuses unknown members. Type,
    // name and seed have to be asked for before that.
    plan->loop = reader.Choice("type", {"SynthClip", "SynthLoop"}) == 1;
    plan->name = reader.String("name");
    plan->seed = static_cast<uint32_t>(reader.Integer("seed", 0, INT_MAX, 1));
    if (plan->loop)
        plan->music = ReadLoop(reader);
    else
        plan->clip = ReadClip(reader);
    return plan;
}

size_t PlannedFrames(const Plan& plan) {
    // Has to equal the number of samples Render makes; both kinds size their buffers from these
    // same fields.
    return plan.loop ? plan.music.frames : static_cast<size_t>(plan.clip.frames);
}

const std::string& PlannedName(const Plan& plan) { return plan.name; }

AudioClip::Rendered Render(const Plan& plan) {
    AudioClip::Rendered made;
    // ApplyLevel throws when the mix is unfit. The refusal is turned into a value here, so a
    // caller that renders later needs no handler for it.
    try {
        made.samples = plan.loop ? RenderLoop(plan.music, plan.seed) : RenderClip(plan.clip, plan.seed);
    } catch (const RecipeError& refusal) {
        made.samples.clear();
        made.error = refusal.message;
    }
    return made;
}

// ---- Level and edges ---------------------------------------------------------------------

Level ReadLevel(ObjectReader& recipe) {
    Level level;
    // Below full scale, so a clip never clips even after the mixer's interpolation.
    level.peak = recipe.OptionalNumber("peak", {0.0, 0.98, true});
    if (recipe.Has("gain")) {
        if (level.peak) recipe.Fail("gain", "give peak or gain, not both");
        level.gain = recipe.Number("gain", {0.0, 8.0, true});
    }
    return level;
}

// Only a recipe's top level has a level, so a refusal names "gain" as it stands.
void ApplyLevel(std::vector<float>& samples, const Level& level) {
    double loudest = 0.0;
    for (float sample : samples) loudest = std::max(loudest, static_cast<double>(std::abs(sample)));
    if (loudest <= 1e-9) throw RecipeError{"recipe: makes no sound"};
    // A loudest sample of 1.6 with peak 0.8 gives 0.5. With gain the mix is not brought down: 1.2
    // at gain 1 is refused.
    const double factor = level.peak ? *level.peak / loudest : level.gain;
    if (!level.peak && loudest * factor >= 1.0) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "the mix peaks at %.2f, at or over full scale; lower the gains or set peak",
                      loudest * factor);
        throw RecipeError{std::string("gain: ") + text};
    }
    for (float& sample : samples) sample = static_cast<float>(sample * factor);
}

// A clip that is cut short by its length, or whose echo ends on a sounding sample, would
// click at its edges: a 1 ms fade in and a 5 ms fade out make sure it cannot.
void FadeEdges(std::vector<float>& samples) {
    const size_t size = samples.size();
    // At 44100 Hz this is 44 frames in and 220 out. The cap at size covers clips shorter than a
    // fade, where the two overlap.
    const size_t fadeIn = std::min<size_t>(RATE / 1000, size);
    const size_t fadeOut = std::min<size_t>(RATE / 200, size);
    for (size_t i = 0; i < fadeIn; ++i) samples[i] *= static_cast<float>(i) / fadeIn;
    for (size_t i = 0; i < fadeOut; ++i) {
        // Counted from the end, so the last sample becomes 0. Squaring flattens the curve near
        // silence: halfway through, 0.5 turns into 0.25.
        float left = static_cast<float>(i) / fadeOut;
        samples[size - 1 - i] *= left * left;
    }
}

}  // namespace

}  // namespace engine
