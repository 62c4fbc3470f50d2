// The Hero keeps to the track: a lane change into the side of a vehicle turns back instead of
// pushing the Hero into it (and through the ground below), a dead Hero stays where its
// knock-back left it, and a Hero found below the track is put back and its run ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

#include "hero_fixture.h"

using namespace ToviRunner::Core;

namespace {
struct FailPanels {
    int opened = 0;
    void OnOpenFailPanel(int, int) { ++opened; }
};
}  // namespace

class HeroTrack : public HeroFixture {
protected:
    void StartWatchedRun() {
        StartRun();
        Runner()->OpenFailPanel.Add<&FailPanels::OnOpenFailPanel>(&panels);
    }
    // The lowest and highest height over `frames` frames.
    std::pair<float, float> HeightRange(int frames) {
        float low = Hero().Position().y, high = low;
        for (int i = 0; i < frames; ++i) {
            Frames(1);
            low = std::min(low, Hero().Position().y);
            high = std::max(high, Hero().Position().y);
        }
        return {low, high};
    }
    FailPanels panels;
};

// The vehicle starts just past the lane probe's reach, so the change begins and meets its
// side on the way. A roll during the change (a shorter capsule, a push down) made the Hero
// sink through the track; inside the opening window the side hit is fatal.
struct SideHitCase {
    const char* name;
    bool roll;
    bool fatal;
};

class HeroSideHit : public HeroTrack, public testing::WithParamInterface<SideHitCase> {};

TEST_P(HeroSideHit, ALaneChangeIntoAVehiclesSideTurnsBackToTheLaneItLeft) {
    const SideHitCase& c = GetParam();
    StartWatchedRun();
    if (!c.fatal) Seconds(5.2);
    BoxAhead("Train", -3.3f, 11.75f, {2.4f, 3, 20}, "Vehicle");  // from 1.75 ahead
    Model().MoveLeft();
    ASSERT_EQ(Model().CurrentSide(), Side::Left);
    if (c.roll) {
        Frames(4);
        Model().MoveDown();
    }
    Seconds(0.6);
    EXPECT_EQ(Model().CurrentSide(), Side::Mid);
    EXPECT_NEAR(Hero().Position().x, -0.05f, 1e-3f) << "back in the middle lane";
    EXPECT_EQ(Model().IsRun(), !c.fatal);
    EXPECT_EQ(panels.opened, c.fatal ? 1 : 0);
    if (!c.fatal) {
        EXPECT_LT(Model().StumbleTime(), 1) << "the side hit stumbled";
    }
    auto [low, high] = HeightRange(180);
    EXPECT_GE(low, 0.015f) << "on the track, not in it";
    EXPECT_LE(high, 0.05f);
    EXPECT_NEAR(Hero().Position().x, -0.05f, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(, HeroSideHit,
                         testing::Values(SideHitCase{"Stumbles", false, false}, SideHitCase{"RollingStumbles", true, false},
                                         SideHitCase{"RollingDies", true, true}),
                         [](const testing::TestParamInfo<SideHitCase>& info) { return info.param.name; });

TEST_F(HeroTrack, ADeadHeroStaysWhereItsKnockBackLeftIt) {
    // A roll's fast push down is stopped by a sweep; it once left the body sliding sideways.
    StartWatchedRun();
    Seconds(5.2);
    Model().MoveDown();
    Seconds(1);
    BoxAhead("Wall", -0.05f, 3, {2.4f, 3, 1});
    Seconds(1);
    ASSERT_EQ(panels.opened, 1);
    const engine::Vec3 at = Hero().Position();
    Seconds(120);
    EXPECT_EQ(Hero().Position().x, at.x);
    EXPECT_EQ(Hero().Position().z, at.z);
    EXPECT_NEAR(Hero().Position().y, 0.04f, 1e-3f);
}

TEST_F(HeroTrack, AHeroBelowTheTrackIsPutBackOnItAndItsRunEndsAsByAFrontalHit) {
    StartWatchedRun();
    Seconds(5.2);
    const float x = Hero().Position().x;
    // Half a unit down is the middle of the track's slab: still pushed back up, the run goes on.
    Hero().SetPosition({x, -0.4f, Hero().Position().z});
    Seconds(1);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_NEAR(Hero().Position().y, 0.04f, 0.02f);
    // Below that, it is out of the run.
    Hero().SetPosition({x, -3, Hero().Position().z});
    Frames(1);
    EXPECT_FALSE(Model().IsRun());
    EXPECT_EQ(panels.opened, 1);
    EXPECT_EQ(HeroLayer(), "Death");
    EXPECT_EQ(HeroAnimator().CurrentStateName(0), "DeathLower");
    EXPECT_NEAR(Hero().Position().y, 0.04f, 1e-3f) << "put back on the surface";
    EXPECT_NEAR(Body().Velocity().y, 0, 1e-3f);
    Seconds(2);
    EXPECT_NEAR(Hero().Position().y, 0.04f, 2e-3f);
    // A dead Hero found there is put back too, without a second death.
    Hero().SetPosition({x, -5, Hero().Position().z});
    Seconds(1);
    EXPECT_NEAR(Hero().Position().y, 0.04f, 2e-3f);
    EXPECT_EQ(panels.opened, 1);
    // And a continue runs on from the track.
    Runner()->OnContinueGame();
    Seconds(1);
    EXPECT_TRUE(Model().IsRun());
    EXPECT_NEAR(Hero().Position().y, 0.04f, 2e-3f);
    EXPECT_EQ(panels.opened, 1);
}
