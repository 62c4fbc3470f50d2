// Raised runs as the track authors them: the ramp of a stand section lifts the Hero onto its
// roof with no more than a sag on the way, the Hero runs there at the climb's height without
// climbing again, and every jump from the roof, or from a climb under way, peaks alike.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/assets/resources.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;

class HeroRoof : public HeroFixture {
protected:
    // The ramp and roof of the shipped section "Stand1" (the middle lane), its ramp's foot
    // `ahead` units in front of the Hero; the rest of the section goes.
    void RampAndRoofAhead(float ahead) {
        engine::SceneObject* section = engine::Resources::Instantiate(*scene, "GameResources/Sections/Stand1");
        ASSERT_NE(section, nullptr);
        engine::Transform& t = section->GetTransform();
        const std::vector<engine::Transform*> children = t.Children();
        for (engine::Transform* child : children)
            if (child->GetSceneObject().Name() != "Ramp1" && child->GetSceneObject().Name() != "Raised1")
                scene->DestroyImmediate(&child->GetSceneObject());
        engine::Transform* ramp = t.Find("Ramp1");
        engine::Transform* roof = t.Find("Raised1");
        ASSERT_TRUE(ramp && roof);
        const float foot = ramp->GetSceneObject().GetComponent<engine::BoxCollider>()->Bounds().min.z;
        t.SetPosition({-3.3f, 0, Hero().Position().z + ahead - foot});
        roofFront = roof->GetSceneObject().GetComponent<engine::BoxCollider>()->Bounds().min.z;
        roofTop = roof->GetSceneObject().GetComponent<engine::BoxCollider>()->Bounds().max.y;
    }
    // Runs until the Hero's z passes `z` (or the run ends), noting the lowest height on the
    // way from `from`.
    float RunTo(float z, float from = 1e9f) {
        float lowest = 1e9f;
        while (Hero().Position().z < z && Model().IsRun()) {
            Frames(1);
            if (Hero().Position().z >= from) lowest = std::min(lowest, Hero().Position().y);
        }
        return lowest;
    }
    // Jumps and returns the peak height reached.
    float JumpPeak() {
        Model().MoveUp();
        EXPECT_TRUE(Model().InJump());
        float peak = Hero().Position().y;
        for (int i = 0; i < 60; ++i) {
            Frames(1);
            peak = std::max(peak, Hero().Position().y);
        }
        return peak;
    }
    // The peak of a jump of 12 (the power on a raised run) for the Hero's mass, step by step
    // as the physics takes it: each fixed step gravity, then the move.
    float ExpectedRise() const {
        float v = 12 / Body().Mass(), rise = 0;
        while ((v -= 9.81f * engine::FIXED_DELTA_TIME) > 0) rise += v * engine::FIXED_DELTA_TIME;
        return rise;
    }

    float roofFront = 0, roofTop = 0;
};

TEST_F(HeroRoof, TheRampLiftsTheHeroOntoTheRoofAndItRunsThereSteadily) {
    StartRun();
    RampAndRoofAhead(10);
    EXPECT_NEAR(roofTop, HeroModel::CLIMB_HEIGHT - 0.04f, 1e-4f) << "the climb ends standing on the roof";
    // From where the climb is over (0.26 s at 17 up the ramp) until well onto the roof: the
    // climb ends before the ramp does and the Hero sags over the rest, no more than the fall of
    // that time from rest (what gravity had gathered while the climb held it is not kept).
    const float lowest = RunTo(roofFront + 10, Hero().Position().z + 10 + 0.26f * 17 + 0.3f);
    EXPECT_GT(lowest, HeroModel::CLIMB_HEIGHT - 0.45f);
    EXPECT_EQ(CameraState(), "PlayStateDynamic");
    // Two seconds on the roof: at the climb's height every frame (a climb that fired again
    // would lift it off and let it fall back).
    float low = 1e9f, high = -1e9f;
    for (int i = 0; i < 120; ++i) {
        Frames(1);
        low = std::min(low, Hero().Position().y);
        high = std::max(high, Hero().Position().y);
    }
    EXPECT_NEAR(low, HeroModel::CLIMB_HEIGHT, 2e-3f);
    EXPECT_NEAR(high, HeroModel::CLIMB_HEIGHT, 2e-3f);
    EXPECT_TRUE(Model().IsRun());
}

TEST_F(HeroRoof, EveryJumpFromTheRoofPeaksAtTheSameHeight) {
    StartRun();
    RampAndRoofAhead(10);
    RunTo(roofFront + 5);
    Seconds(0.5);
    const float rise = ExpectedRise();
    EXPECT_NEAR(rise, 1.775f, 1e-3f);
    // Jumps a frame apart in the phase of the 50 fixed steps against the 60 frames, each
    // from a Hero that has landed and settled, brought back to the start of the roof first.
    for (int wait = 0; wait < 6; ++wait) {
        SCOPED_TRACE(wait);
        const engine::Vec3 p = Hero().Position();
        Hero().SetPosition({p.x, p.y, roofFront + 5});
        Frames(wait + 6);
        const float start = Hero().Position().y;
        EXPECT_NEAR(start, HeroModel::CLIMB_HEIGHT, 2e-3f);
        EXPECT_NEAR(JumpPeak() - start, rise, 3e-3f);
        Seconds(1.2);
        EXPECT_TRUE(Model().IsRun());
    }
}

TEST_F(HeroRoof, AJumpDuringAClimbStartsFromTheTopOfTheClimb) {
    StartRun();
    RampAndRoofAhead(3);
    // Until the ramp is met and the climb has begun.
    for (int i = 0; i < 60 && Hero().Position().y < 0.2f; ++i) Frames(1);
    ASSERT_GT(Hero().Position().y, 0.2f);
    ASSERT_LT(Hero().Position().y, 1);
    const float peak = JumpPeak();
    EXPECT_NEAR(peak, HeroModel::CLIMB_HEIGHT + ExpectedRise(), 5e-3f) << "the climb is not holding the jump";
    RunTo(Hero().Position().z + 10);
    EXPECT_NEAR(Hero().Position().y, HeroModel::CLIMB_HEIGHT, 2e-3f);
    EXPECT_TRUE(Model().IsRun());
}
