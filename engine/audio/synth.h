// The synthesizer: makes the game's sounds from authored recipes, so no sound file ships.
//
// A recipe is a JSON object of one of two types. Times are seconds unless named in beats;
// every member is checked, and a bad one fails the whole recipe with a message that names
// it ("voices[1].envelope.attack: ...").
//
// "SynthClip": a sound effect, voices mixed at their own start times.
//   {"type": "SynthClip", "name": "Jump", "peak": 0.5,
//    "voices": [{"wave": "triangle", "frequency": 330, "duration": 0.12,
//                "sweep": {"to": 880}, "envelope": {"attack": 0.005, "release": 0.06}}]}
//   name     required; the clip's name
//   voices   required, at least one voice (below)
//   peak     optional, 0..1: the loudest sample is scaled to this level
//   gain     optional instead of peak: a plain factor; the mix must then stay below 1
//   length   optional: seconds of the clip; default: until the last voice has faded
//   echo     optional {"seconds", "feedback" (0..0.95), "taps" (1..8)}: repeats fading by
//            feedback each tap; the clip grows by the echo's tail
//   seed     optional integer: the noise of the recipe (default 1)
//
// A voice:
//   wave       required: "sine", "square", "triangle", "saw" or "noise"
//   frequency  Hz, or note: a name like "C5", "F#4", "Bb3" (A4 = 440 Hz); noise has neither
//   duration   seconds the note is held before its release (required in a SynthClip)
//   start      seconds after the clip (or its note in a loop) starts; default 0
//   gain       default 1
//   duty       square only, 0..1 exclusive: the share of a cycle spent high; default 0.5
//   sweep      {"to": Hz | "ratio": factor, "seconds" (default: the duration),
//               "curve": "exponential" (default) | "linear"}
//   envelope   {"attack", "decay", "sustain" (level 0..1), "release"}; defaults
//              0.005, 0, 1, 0.02. Each note fades over a few milliseconds at least.
//   filter     {"type": "lowpass" | "highpass" | "bandpass", "cutoff": Hz,
//               "cutoffTo": Hz (glides there over the duration), "q" (default 0.707)}
//   vibrato    {"rate": Hz, "depth": semitones}
//
// "SynthLoop": music that repeats without a seam; notes that ring past the end of the
// loop continue at its start, so the last bar flows into the first.
//   {"type": "SynthLoop", "name": "Music", "tempo": 128, "bars": 8, "beatsPerBar": 4,
//    "peak": 0.5, "tracks": [{"voices": [...], "step": 0.5, "notes": "C4 E4 G4:1 - | ..."}]}
//   tempo        beats a minute; bars and beatsPerBar (default 4) give the loop's length
//   peak, gain, seed   as in a SynthClip
//   tracks       required, at least one track:
//     voices     the track's instrument: every note sounds each of them. In a loop a voice
//                takes its pitch from the note (times "ratio", default 1) unless it has a
//                frequency or note of its own, and its duration from the note unless given
//     notes      tokens separated by spaces: a pitch ("C4"), a chord ("C4+E4+G4"), a hit
//                without pitch ("x", for voices with their own frequency) or a rest ("-");
//                each may add ":beats" (default: step) and "@velocity" (0..1, default 1).
//                "|" marks a bar and is skipped. The notes repeat to fill the loop, so they
//                must last a whole fraction of it
//     step       beats of a token without ":beats"; default 1
//     legato     share of a note's length that it is held; default 0.9
//     gain       default 1
//     name       optional, for the reader
//     echo       optional {"beats", "feedback", "taps"}, wrapping round the loop
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "engine/audio/audio_clip.h"

namespace engine {

// Builds the clip a recipe describes. On bad input returns false, leaves `out` as it was
// and puts the reason in *error. The same recipe always gives the same samples.
bool ClipFromRecipe(const nlohmann::ordered_json& recipe, AudioClip& out, std::string* error);

// The same, checked in full now, but with the samples made only when first needed (see
// AudioClip): the clip's name and length are set at once. The two faults that only the mix
// shows (silence, a peak at or over full scale) then leave the clip silent, its message
// kept in MakeError() and passed to TakeClipMakeError.
bool DeferredClipFromRecipe(const nlohmann::ordered_json& recipe, AudioClip& out, std::string* error);

// Reads a recipe file and synthesizes it. Returns null on a missing file, bad JSON or a bad
// recipe, with the file's path and the reason in *error.
SharedAudioClip LoadClipRecipe(const std::string& path, std::string* error);

}  // namespace engine
