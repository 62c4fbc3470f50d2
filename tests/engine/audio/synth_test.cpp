/*
 * Turns JSON recipes into audio clips and measures the samples against what the recipe asks for:
 * pitch, level, length, fades, echo, noise and the wrap of a loop. Many tests start from one of
 * two small valid recipes, a single sine voice or a one-bar loop, change a few members, make the
 * clip, then count zero crossings or find peaks over stretches of frames. The same two recipes,
 * each broken by one edit, show that a refusal names the faulty member and leaves the output clip
 * alone. Deferred clips must end up with the samples the immediate path makes.
 */
#include "engine/audio/synth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

namespace engine {
namespace {

using Json = nlohmann::ordered_json;

// Frame positions below are fractions of this rate: RATE / 5 is the frame at 0.2 s, 3 * RATE the
// one at 3 s.
constexpr int RATE = AudioClip::SAMPLE_RATE;

// For recipes that must be valid. A refusal fails the test with the synthesizer's message, but the
// test goes on with the clip as it stands, because a fatal ASSERT cannot be used in a function
// that returns a value.
AudioClip Synth(const Json& recipe) {
    AudioClip clip;
    std::string error;
    EXPECT_TRUE(ClipFromRecipe(recipe, clip, &error)) << error;
    return clip;
}

// Largest absolute sample in the half-open range from..to. The end is cut to the clip's length, so
// the default covers the whole clip, and an empty range gives 0.
float Peak(const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX) {
    float peak = 0.0f;
    for (size_t i = from; i < std::min(to, samples.size()); ++i)
        peak = std::max(peak, std::abs(samples[i]));
    return peak;
}

// Counts sign changes between neighbours, two for a full cycle of a sine. Zero counts as positive,
// so leaving silence upwards adds no crossing. Unlike Peak, this does not cut the range: to must
// not exceed the number of samples.
int ZeroCrossings(const std::vector<float>& samples, size_t from, size_t to) {
    int crossings = 0;
    for (size_t i = from + 1; i < to; ++i)
        if ((samples[i - 1] < 0.0f) != (samples[i] < 0.0f)) ++crossings;
    return crossings;
}

// The valid clip recipe that other tests edit. Its voice is held for 0.2 s and then released for
// 0.01 s, so the clip lasts 0.21 s. A new object is returned each time, so edits stay with the
// caller.
Json SineClip() {
    return Json::parse(R"({"type": "SynthClip", "name": "Tone", "voices": [
        {"wave": "sine", "frequency": 441, "duration": 0.2, "gain": 0.5,
         "envelope": {"attack": 0.01, "release": 0.01}}]})");
}

// With no peak or gain in the recipe, the voice's own gain of 0.5 is the level that must come out.
// The expected crossings are 2 * 441 / 5 = 176 in whole numbers, with 2 to spare for the edges.
TEST(Synth, SineVoiceHasItsPitchLengthAndLevel) {
    AudioClip clip = Synth(SineClip());
    EXPECT_EQ(clip.Name(), "Tone");
    EXPECT_EQ(clip.SampleRate(), RATE);
    EXPECT_NEAR(clip.Length(), 0.21, 0.001);  // duration and release
    const std::vector<float>& s = clip.Samples();
    // 441 Hz over the 0.2 s held: two crossings a cycle.
    EXPECT_NEAR(ZeroCrossings(s, 0, RATE / 5), 2 * 441 / 5, 2);
    EXPECT_NEAR(Peak(s), 0.5f, 0.01f);
    // Faded in and out: no click at either edge.
    EXPECT_LT(std::abs(s.front()), 1e-3f);
    EXPECT_LT(std::abs(s.back()), 1e-3f);
    // The first millisecond is a tenth of the 0.01 s attack: a straight rise to 0.5 would have
    // reached only 0.05 by then, while a voice without a fade could already be near its full
    // level.
    EXPECT_LT(Peak(s, 0, RATE / 1000), 0.1f);
}

// Compares the crossings in the first and last quarter of the held time. The factors 2 and 3
// express a ratio of 1.5 in whole numbers: rising, the last quarter must have over 1.5 times the
// crossings of the first; falling, under two thirds of them.
TEST(Synth, SweepGlidesTowardsItsTarget) {
    // From the start at 400 Hz, one target lies two octaves up and the other an octave down.
    for (double to : {1600.0, 200.0}) {
        Json recipe = SineClip();
        recipe["voices"][0]["frequency"] = 400;
        recipe["voices"][0]["sweep"] = {{"to", to}};
        AudioClip clip = Synth(recipe);
        const size_t quarter = RATE / 20;  // of the 0.2 s gate
        int first = ZeroCrossings(clip.Samples(), 0, quarter);
        int last = ZeroCrossings(clip.Samples(), 3 * quarter, 4 * quarter);
        if (to > 400)
            EXPECT_GT(2 * last, 3 * first) << "up to " << to;
        else
            EXPECT_LT(3 * last, 2 * first) << "down to " << to;
    }
}

// Samples are compared for exact equality, with no tolerance: the noise must depend on the recipe
// alone, not on the clock or on clips made earlier.
TEST(Synth, NoiseIsTheSameForTheSameSeed) {
    Json recipe = Json::parse(R"({"type": "SynthClip", "name": "Hiss", "seed": 7, "gain": 0.5,
        "voices": [{"wave": "noise", "duration": 0.05}]})");
    AudioClip once = Synth(recipe);
    AudioClip again = Synth(recipe);
    EXPECT_EQ(once.Samples(), again.Samples());
    // Only the seed differs now, so different samples prove that it reaches the noise.
    recipe["seed"] = 8;
    EXPECT_NE(Synth(recipe).Samples(), once.Samples());
}

// The square voice has a gain of 3, far above full scale. Given a peak, the synthesizer must scale
// the finished mix to 0.3 instead of refusing it as too loud, which is what happens to the "too
// loud" recipe further down.
TEST(Synth, PeakScalesTheLoudestSample) {
    Json recipe = SineClip();
    recipe["peak"] = 0.3;
    recipe["voices"].push_back(
        {{"wave", "square"}, {"frequency", 220}, {"duration", 0.1}, {"gain", 3}});
    EXPECT_NEAR(Peak(Synth(recipe).Samples()), 0.3f, 1e-5f);
}

// The dry sound lasts 0.02 + 0.005 = 0.025 s and two taps add 0.1 s each, which makes 0.225 s. As
// the sound is shorter than the gap between taps, each window of one tap holds a single copy, at
// 1, 0.5 and 0.25 of the dry level.
TEST(Synth, EchoRepeatsTheSoundLaterAndSofter) {
    Json recipe = Json::parse(R"({"type": "SynthClip", "name": "Ping",
        "echo": {"seconds": 0.1, "feedback": 0.5, "taps": 2},
        "voices": [{"wave": "sine", "frequency": 1000, "duration": 0.02, "gain": 0.8,
                    "envelope": {"release": 0.005}}]})");
    AudioClip clip = Synth(recipe);
    const std::vector<float>& s = clip.Samples();
    EXPECT_NEAR(clip.Length(), 0.225, 0.002);
    const size_t tap = RATE / 10;
    float dry = Peak(s, 0, tap);
    EXPECT_NEAR(Peak(s, tap, 2 * tap), 0.5f * dry, 0.01f);
    EXPECT_NEAR(Peak(s, 2 * tap, 3 * tap), 0.25f * dry, 0.01f);
}

// The valid loop recipe. At tempo 60 a beat lasts one second, so the bar of four beats is 4 * RATE
// frames and beat numbers turn straight into seconds. The notes are put in by the caller and must
// fill the four beats, by repeating if need be.
Json OneBarLoop(const char* notes) {
    Json recipe = Json::parse(R"({"type": "SynthLoop", "name": "Loop", "tempo": 60, "bars": 1,
        "gain": 1, "tracks": [{"legato": 1, "voices": [{"wave": "sine", "gain": 0.5,
        "envelope": {"attack": 0.002, "release": 0.3}}]}]})");
    recipe["tracks"][0]["notes"] = notes;
    return recipe;
}

// The last note rings past the end of the bar: its release must sound at the start of the
// loop, so that playing it round and round has no seam.
TEST(Synth, LoopWrapsNotesThatRingPastItsEnd) {
    // The three rests take seconds 0 to 3 and A4 the last one. Its 0.3 s release then falls past
    // the end, on the first 0.3 s of the loop.
    AudioClip clip = Synth(OneBarLoop("- - - A4"));
    const std::vector<float>& s = clip.Samples();
    // The tail must not lengthen the loop, or the beat would slip on every round. Fatal, because
    // the checks below rely on these frame positions.
    ASSERT_EQ(s.size(), size_t{4 * RATE});
    // Starts at 0.5 s, when the wrapped 0.3 s release has died away, and ends just before the
    // note.
    EXPECT_EQ(Peak(s, RATE / 2, 3 * RATE - 1), 0.0f) << "the note starts on beat 4";
    EXPECT_GT(Peak(s, 3 * RATE, 3 * RATE + RATE / 100), 0.2f);
    EXPECT_GT(Peak(s, 0, RATE / 20), 0.1f) << "the release goes on at the start";
    // Across the seam the wave moves no more than a 440 Hz sine of this level can.
    const float largestStep = 2.0f * 3.1416f * 440.0f / RATE * 0.5f;
    EXPECT_LE(std::abs(s.front() - s.back()), largestStep * 1.01f);
}

// Sines of different pitch hardly cancel or reinforce one another over four seconds, so three
// notes should carry three times the energy of one. A chord that dropped a pitch would come out
// near 2.
TEST(Synth, ChordSoundsEachOfItsPitches) {
    auto energy = [](const AudioClip& clip) {
        double sum = 0.0;
        for (float x : clip.Samples()) sum += double{x} * x;
        return sum;
    };
    // Three notes at the recipe's gain of 0.5 could add up to 1.5 and be refused as too loud; at
    // 0.2 they stay within 0.6. Both clips are lowered alike, so the ratio is unaffected.
    auto quiet = [](Json recipe) {
        recipe["tracks"][0]["voices"][0]["gain"] = 0.2;
        return recipe;
    };
    double single = energy(Synth(quiet(OneBarLoop("C4:4"))));
    double chord = energy(Synth(quiet(OneBarLoop("C4+E4+G4:4"))));
    EXPECT_NEAR(chord / single, 3.0, 0.25);  // unrelated sines add their energies
}

TEST(Synth, NotesRepeatToFillTheLoop) {
    // Two beats of notes in a four-beat bar: the second half repeats the first.
    AudioClip clip = Synth(OneBarLoop("C5:0.5 -:0.5 E5:0.5@0.5 -:0.5"));
    // Each note is held 0.5 s and released within 0.3 s, so it is silent before the next begins a
    // second after it. Nothing rings over the half or the end, and the halves can be compared
    // directly.
    const std::vector<float>& s = clip.Samples();
    const size_t half = 2 * RATE;
    // A step of 997 frames samples the whole half without comparing each frame, and ASSERT stops
    // at the first difference.
    for (size_t i = 0; i < half; i += 997) ASSERT_NEAR(s[i], s[i + half], 1e-6f) << i;
    // E5 sounds alone from 1 s to 1.5 s: voice gain 0.5 times velocity 0.5 gives 0.25.
    EXPECT_NEAR(Peak(s, RATE, RATE + RATE / 2), 0.25f, 0.01f) << "velocity 0.5";
}

// A recipe changed by one edit, and the start of the message it must give.
struct BadRecipe {
    const char* what;
    std::function<void(Json&)> edit;
    const char* message;
};

// Each case spoils a copy of a valid recipe and goes through both the immediate and the deferred
// path. The messages begin with the path of the member, so a case also pins down where the fault
// is reported.
TEST(Synth, BadRecipesNameTheMember) {
    const std::vector<BadRecipe> clipCases = {
        {"not an object", [](Json& r) { r = Json::array(); }, "recipe: must be a JSON object"},
        {"no type", [](Json& r) { r.erase("type"); }, "type: is missing"},
        {"unknown type", [](Json& r) { r["type"] = "Clip"; }, "type: unknown value \"Clip\""},
        {"no name", [](Json& r) { r.erase("name"); }, "name: is missing"},
        {"no voices", [](Json& r) { r["voices"] = Json::array(); }, "voices: must be an array"},
        {"unknown wave", [](Json& r) { r["voices"][0]["wave"] = "sinus"; },
         "voices[0].wave: unknown value \"sinus\""},
        {"typo", [](Json& r) { r["voices"][0]["envelope"]["atack"] = 0.1; },
         "voices[0].envelope.atack: unknown member"},
        {"negative duration", [](Json& r) { r["voices"][0]["duration"] = -1; },
         "voices[0].duration: must be a number above 0"},
        {"text for a number", [](Json& r) { r["voices"][0]["frequency"] = "high"; },
         "voices[0].frequency: must be a number"},
        {"no pitch", [](Json& r) { r["voices"][0].erase("frequency"); },
         "voices[0].frequency: is missing"},
        {"bad note",
         [](Json& r) {
             // The frequency has to go first; with both present, the complaint would be that a
             // frequency and a note were given, as in the next case.
             r["voices"][0].erase("frequency");
             r["voices"][0]["note"] = "H4";
         },
         "voices[0].note: \"H4\" is not a pitch"},
        {"frequency and note", [](Json& r) { r["voices"][0]["note"] = "A4"; },
         "voices[0].note: give a frequency or a note"},
        {"duty on a sine", [](Json& r) { r["voices"][0]["duty"] = 0.25; },
         "voices[0].duty: only a square wave"},
        {"pitched noise", [](Json& r) { r["voices"][0]["wave"] = "noise"; },
         "voices[0].frequency: noise has no pitch"},
        {"cutoff out of range",
         [](Json& r) {
             r["voices"][0]["filter"] = {{"type", "lowpass"}, {"cutoff", 30000}};
         },
         "voices[0].filter.cutoff: must be a number from 20 to 20000"},
        {"sweep with two targets",
         [](Json& r) {
             r["voices"][0]["sweep"] = {{"to", 800}, {"ratio", 2}};
         },
         "voices[0].sweep.to: give either"},
        {"too loud", [](Json& r) { r["voices"][0]["gain"] = 2.5; }, "gain: the mix peaks at 2.50"},
        {"peak and gain",
         [](Json& r) {
             r["peak"] = 0.5;
             r["gain"] = 0.5;
         },
         "gain: give peak or gain"},
        {"peak at full scale", [](Json& r) { r["peak"] = 1.0; }, "peak: must be a number above 0"},
    };
    // Tokens in the notes are counted from 1, while tracks and voices are counted from 0. Notes
    // without a length last one beat, so "C4 D4 E4" makes 3 beats, which cannot repeat into 4; two
    // beats would.
    const std::vector<BadRecipe> loopCases = {
        {"no tempo", [](Json& r) { r.erase("tempo"); }, "tempo: is missing"},
        {"fractional bars", [](Json& r) { r["bars"] = 1.5; }, "bars: must be a whole number"},
        {"bad pitch", [](Json& r) { r["tracks"][0]["notes"] = "C4 Q4"; },
         "tracks[0].notes: token 2 \"Q4\": \"Q4\" is not a pitch"},
        {"bad chord", [](Json& r) { r["tracks"][0]["notes"] = "C4+E4+:4"; },
         "tracks[0].notes: token 1 \"C4+E4+:4\""},
        {"bad velocity", [](Json& r) { r["tracks"][0]["notes"] = "C4:4@2"; },
         "tracks[0].notes: token 1 \"C4:4@2\": the velocity"},
        {"notes that do not tile", [](Json& r) { r["tracks"][0]["notes"] = "C4 D4 E4"; },
         "tracks[0].notes: last 3 beats, which does not fill the 4-beat loop"},
        {"no notes", [](Json& r) { r["tracks"][0]["notes"] = " | "; },
         "tracks[0].notes: has no notes"},
        {"hit without pitch", [](Json& r) { r["tracks"][0]["notes"] = "x:4"; },
         "tracks[0].notes: token 1 \"x:4\": x plays no pitch"},
        {"ratio on a fixed pitch",
         [](Json& r) {
             r["tracks"][0]["voices"][0]["frequency"] = 100;
             r["tracks"][0]["voices"][0]["ratio"] = 2;
         },
         "tracks[0].voices[0].ratio: only a voice that takes its note's pitch"},
        {"silence", [](Json& r) { r["tracks"][0]["notes"] = "-:4"; }, "recipe: makes no sound"},
    };
    auto check = [](const Json& good, const std::vector<BadRecipe>& cases) {
        for (const BadRecipe& bad : cases) {
            Json recipe = good;
            bad.edit(recipe);
            // A marker: if its name survives, the refused recipe did not overwrite the caller's
            // clip.
            AudioClip out("untouched", {0.25f});
            std::string error;
            EXPECT_FALSE(ClipFromRecipe(recipe, out, &error)) << bad.what;
            // rfind with position 0 looks only at the start, so this tests for a prefix.
            EXPECT_EQ(error.rfind(bad.message, 0), 0u) << bad.what << ": got \"" << error << "\"";
            EXPECT_EQ(out.Name(), "untouched") << bad.what;
            // A deferred clip refuses the same recipes at once, except the two faults only
            // the mix shows (see DeferredClipsShareTheSamplesAndSayWhatTheMixCannotBe).
            const std::string message = bad.message;
            if (message.rfind("gain: the mix", 0) == 0 || message == "recipe: makes no sound") continue;
            std::string deferredError;
            EXPECT_FALSE(DeferredClipFromRecipe(recipe, out, &deferredError)) << bad.what;
            // The whole text must agree here, not just the prefix, so both paths have to report
            // faults alike.
            EXPECT_EQ(deferredError, error) << bad.what;
            EXPECT_EQ(out.Name(), "untouched") << bad.what;
        }
    };
    check(SineClip(), clipCases);
    check(OneBarLoop("C4:4"), loopCases);
}

// The deferred counterpart of Synth: the recipe is checked now, the samples come later.
AudioClip Deferred(const Json& recipe) {
    AudioClip clip;
    std::string error;
    EXPECT_TRUE(DeferredClipFromRecipe(recipe, clip, &error)) << error;
    return clip;
}

// A deferred clip has its name and length before its samples, and they are the samples the
// recipe makes at once, whether asked for on the spot, made by the background worker, or
// asked for while the worker is making them.
TEST(Synth, DeferredClipsShareTheSamplesAndSayWhatTheMixCannotBe) {
    for (const Json& recipe : {SineClip(), OneBarLoop("C4:4")}) {
        const AudioClip made = Synth(recipe);
        // Three separate clips, because a clip that has been made stays ready and could not show
        // another way of being made.
        AudioClip onTheSpot = Deferred(recipe), inTheBackground = Deferred(recipe), racing = Deferred(recipe);
        // Has to come before Samples(), which makes the clip on the spot.
        EXPECT_FALSE(onTheSpot.Ready());
        EXPECT_EQ(onTheSpot.Name(), made.Name());
        EXPECT_EQ(onTheSpot.SampleCount(), made.SampleCount());
        EXPECT_EQ(onTheSpot.Samples(), made.Samples());
        EXPECT_TRUE(onTheSpot.Ready());
        EXPECT_EQ(onTheSpot.MakeError(), "");

        inTheBackground.Prepare();
        // Polls for at least ten seconds in all before giving up, so a slow machine passes and a
        // stuck worker does not hang the test.
        for (int i = 0; i < 10000 && !inTheBackground.Ready(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Checked before Samples(), which would return the right samples even if the worker had
        // never run.
        ASSERT_TRUE(inTheBackground.Ready()) << "the worker never made it";
        EXPECT_EQ(inTheBackground.Samples(), made.Samples());
        // No wait in between: the worker may not have started, be busy or be done, and the result
        // must be the same.
        racing.Prepare();
        EXPECT_EQ(racing.Samples(), made.Samples());
    }

    // Silence is only known once mixed: the clip keeps its length, sounds as silence and
    // leaves a message for the log.
    std::string stale;
    // Messages wait in one queue for the whole program. Those left by earlier clips are taken out
    // first, so that the next one can only be from the clip below.
    while (TakeClipMakeError(stale)) {
    }
    // A rest that fills the bar is valid notation, so the recipe is accepted although it makes no
    // sound.
    Json silent = OneBarLoop("-:4");
    silent["name"] = "Hush";
    AudioClip hush = Deferred(silent);
    // Read before the samples exist, to hold the finished clip to the length it announced.
    const size_t frames = hush.SampleCount();
    EXPECT_GT(frames, 0u);
    const std::vector<float>& samples = hush.Samples();
    EXPECT_EQ(samples.size(), frames);
    EXPECT_EQ(Peak(samples), 0.0f);
    EXPECT_EQ(hush.MakeError(), "recipe: makes no sound");
    std::string message;
    ASSERT_TRUE(TakeClipMakeError(message));
    EXPECT_EQ(message, "Sound: the clip 'Hush' could not be made (recipe: makes no sound); it plays as silence");
    // The fault is reported once, not again on a further call.
    EXPECT_FALSE(TakeClipMakeError(message));
}

TEST(Synth, LoadClipRecipeReportsTheFile) {
    std::string error;
    EXPECT_EQ(LoadClipRecipe("/no/such/Sound.json", &error), nullptr);
    EXPECT_EQ(error, "/no/such/Sound.json: cannot open the recipe");
}

}  // namespace
}  // namespace engine
