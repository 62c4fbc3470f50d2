/*
 * Runs two small particle effects through whole scene frames and checks how many particles were
 * emitted, how many still live and what the playing and emitting flags say at chosen moments. The
 * fixture writes both templates as temporary assets and instantiates one on request; a test then
 * alternates between steering the system and advancing the scene. The expected counts follow from
 * one emission each 0.1 s and a life of 0.25 s.
 */
#include "engine/animation/particle_system.h"

#include <gtest/gtest.h>

#include "../assets/temp_assets.h"
#include "engine/animation/animator.h"
#include "engine/assets/resources.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"

namespace engine {
namespace {

constexpr double FRAME = 1.0 / 60;

// 10 particles over 1 s (one each 0.1 s, the first at Play), each living 0.25 s.
class ParticleSystemTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterAnimationTypes();
        assets.Write("Fx/Burst", R"({"type": "Template", "name": "Burst", "components": [{"type": "ParticleSystem",
            "_duration": 1, "_emissionCount": 10, "_lifetime": 0.25, "_loop": false}]})");
        assets.Write("Fx/Loop", R"({"type": "Template", "name": "Loop", "components": [{"type": "ParticleSystem",
            "_duration": 1, "_emissionCount": 10, "_lifetime": 0.25, "_loop": true, "_playOnStart": true}]})");
    }
    ParticleSystem& Make(const char* path) {
        std::string error;
        SceneObject* o = Resources::Instantiate(scene, path, nullptr, &error);
        EXPECT_NE(o, nullptr) << error;
        return *o->GetComponent<ParticleSystem>();
    }
    void Seconds(double s) {
        // Adding 0.5 before the cast rounds to the nearest whole frame: 0.2 s gives 12 even if the
        // product falls just under it.
        for (int i = 0; i < static_cast<int>(s * 60 + 0.5); ++i) scene.Frame(FRAME);
    }

    test::TempAssets assets;
    Scene scene;
};

TEST_F(ParticleSystemTest, ABurstEmitsItsCountOverItsDurationThenEnds) {
    ParticleSystem& p = Make("Fx/Burst");
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.ParticleCount(), 0);
    p.Play();
    EXPECT_EQ(p.ParticleCount(), 1) << "the first particle comes with Play";
    Seconds(0.5);
    // Births at 0, 0.1 and so on up to 0.5 make 6; those at 0.3, 0.4 and 0.5 are still younger
    // than 0.25 s.
    EXPECT_EQ(p.EmittedCount(), 6);
    EXPECT_EQ(p.ParticleCount(), 3) << "those of the last 0.25 s";
    Seconds(0.5);
    EXPECT_EQ(p.EmittedCount(), 10);
    EXPECT_FALSE(p.IsEmitting());
    EXPECT_TRUE(p.IsPlaying()) << "its last particles still live";
    // The tenth particle, born at 0.9 s, dies at about 1.15 s, so none is left at 1.2 s.
    Seconds(0.2);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, PlayOnAwakeLoopsUntilStoppedAndStoppedParticlesLiveOut) {
    ParticleSystem& p = Make("Fx/Loop");
    // No frame has run yet, so _playOnStart must have taken effect by the time Make returns.
    ASSERT_TRUE(p.IsPlaying());
    Seconds(2.5);
    EXPECT_EQ(p.EmittedCount(), 26);
    EXPECT_TRUE(p.IsEmitting());
    p.Stop();
    // Stop ends IsPlaying at once, although 3 particles still live; a burst that runs out by
    // itself stays playing until they die.
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.ParticleCount(), 3);
    Seconds(0.5);
    EXPECT_EQ(p.EmittedCount(), 26) << "nothing emitted after Stop";
    EXPECT_EQ(p.ParticleCount(), 0);
}

TEST_F(ParticleSystemTest, ClearRemovesTheLiveOnesAndPlayGoesOnWhilePlaying) {
    ParticleSystem& p = Make("Fx/Burst");
    p.Play();
    Seconds(0.4);
    p.Play();
    EXPECT_NEAR(p.Time(), 0.4f, 1e-3f) << "Play on a playing system does not restart it";
    p.Clear();
    EXPECT_EQ(p.ParticleCount(), 0);
    EXPECT_TRUE(p.IsPlaying());
    Seconds(0.1);
    EXPECT_EQ(p.ParticleCount(), 1) << "emission went on";

    scene.GetClock().timeScale = 0;
    Seconds(1);
    EXPECT_NEAR(p.Time(), 0.5f, 1e-3f) << "paused with the game";
}

}  // namespace
}  // namespace engine
