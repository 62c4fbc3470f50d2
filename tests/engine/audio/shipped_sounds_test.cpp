// Every recipe under GameResources/Sounds synthesizes into a clip fit to ship: the length
// its use wants, audible, never clipping, silent at its edges; and the music loops clean.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "engine/audio/synth.h"

namespace engine {
namespace {

struct Expected {
    double minSeconds;
    double maxSeconds;
    bool loops = false;
};

const std::map<std::string, Expected> SOUNDS = {
    {"Move", {0.08, 0.4}},    {"Stumble", {0.1, 0.5}},      {"Jump", {0.08, 0.4}},
    {"Revive", {0.3, 1.5}},   {"PowerUp", {0.2, 1.2}},      {"PowerDown", {0.2, 1.2}},
    {"Button", {0.02, 0.15}}, {"Music", {8.0, 16.0, true}},
};

double Rms(const std::vector<float>& samples) {
    double sum = 0.0;
    for (float s : samples) sum += double{s} * s;
    return std::sqrt(sum / samples.size());
}

// A click is a kink: across the seam the wave must bend no more sharply than it does just
// before it. (Notes that begin on the loop's first frame start at level 0, so they add
// no kink of their own; a tail cut off at the end would.)
void ExpectSeamless(const std::vector<float>& s) {
    const auto n = static_cast<long>(s.size());
    auto at = [&](long i) { return s[static_cast<size_t>((i + n) % n)]; };
    auto bend = [&](long i) { return std::abs(at(i) - 2.0f * at(i - 1) + at(i - 2)); };
    float before = 0.0f;
    for (long i = -64; i < 0; ++i) before += bend(i) / 64.0f;
    EXPECT_LE(std::max(bend(0), bend(1)), 3.0f * before) << "a click at the seam";
}

TEST(ShippedSounds, EveryRecipeMakesAFitClip) {
    const std::filesystem::path folder =
        std::filesystem::path(TOVI_DEFAULT_ASSETS_DIR) / "GameResources" / "Sounds";
    std::map<std::string, bool> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".json") continue;
        const std::string name = entry.path().stem().string();
        SCOPED_TRACE(name);
        auto expected = SOUNDS.find(name);
        ASSERT_NE(expected, SOUNDS.end()) << "a recipe this test does not know";
        found[name] = true;

        std::string error;
        SharedAudioClip clip = LoadClipRecipe(entry.path().string(), &error);
        ASSERT_NE(clip, nullptr) << error;
        EXPECT_EQ(clip->Name(), name);
        EXPECT_EQ(clip->SampleRate(), AudioClip::SAMPLE_RATE);
        EXPECT_GE(clip->Length(), expected->second.minSeconds);
        EXPECT_LE(clip->Length(), expected->second.maxSeconds);

        const std::vector<float>& s = clip->Samples();
        float peak = 0.0f;
        for (float x : s) peak = std::max(peak, std::abs(x));
        EXPECT_LT(peak, 0.9f) << "headroom below full scale";
        EXPECT_GT(peak, 0.2f) << "too quiet to hear";
        if (expected->second.loops) {
            ExpectSeamless(s);
            double db = 20.0 * std::log10(Rms(s));
            EXPECT_GT(db, -30.0) << "music too quiet";
            EXPECT_LT(db, -14.0) << "music too loud under the effects";
        } else {
            EXPECT_LT(std::abs(s.front()), 1e-3f);
            EXPECT_LT(std::abs(s.back()), 1e-3f);
        }
    }
    for (const auto& [name, expected] : SOUNDS)
        EXPECT_TRUE(found[name]) << name << ".json is missing";
}

}  // namespace
}  // namespace engine
