// The authored track is fair: a careful player who looks ahead in its lane (jumping what is
// low, rolling under what is high, changing lanes away from blockers and oncoming trains)
// gets through many sections of every kind, from every lane it starts in.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "engine/core/random.h"
#include "hero_fixture.h"

using namespace ToviRunner::Core;

class WorldPlaythrough : public HeroFixture {
protected:
    static constexpr float LANES[3] = {-3.3f, -0.05f, 3.3f};

    // Distance ahead (from the Hero's front) to the first obstacle in lane x at height h.
    float Ahead(float x, float h, float range) const {
        const engine::Vec3 p = Hero().Position();
        engine::RaycastHit hit;
        auto mask = engine::ProjectSettings::Current().GetMask({"Obstacle", "Vehicle"});
        if (engine::Physics::Raycast({x, p.y + h, p.z + 0.3f}, {0, 0, 1}, range, mask, &hit,
                                     engine::QueryTriggers::Ignore))
            return hit.distance;
        return range + 1;
    }
    bool SideBlocked(float dir) const {
        auto mask = engine::ProjectSettings::Current().GetMask({"Vehicle", "Ground2"});
        return engine::Physics::Raycast(Hero().Position() + engine::Vec3{0, 0, 1.5f}, {dir, 0, 0}, 4, mask);
    }
    int Lane() const { return static_cast<int>(Model().CurrentSide()); }

    // One decision a frame.
    void Play() {
        const float v = Model().HeroSpeed();
        const float x = LANES[Lane()];
        const float tallLook = 2.6f * v;  // trains close in at twice the Hero's speed
        if (Ahead(x, 2.6f, tallLook) < tallLook) {
            int best = 0;
            float bestRoom = 0;
            for (int d : {-1, 1}) {
                int lane = Lane() + d;
                if (lane < 0 || lane > 2 || SideBlocked(static_cast<float>(d))) continue;
                float room = Ahead(LANES[lane], 2.6f, 4 * v);
                if (Ahead(LANES[lane], 0.4f, 0.3f * v) < 0.3f * v || Ahead(LANES[lane], 1.5f, 0.3f * v) < 0.3f * v)
                    room = 0;  // something low or high right there: no time to deal with it
                if (room > bestRoom) bestRoom = room, best = d;
            }
            if (best < 0) Model().MoveLeft();
            if (best > 0) Model().MoveRight();
            return;
        }
        if (Model().InJump()) return;
        const float low = Ahead(x, 0.4f, v);
        const float high = Ahead(x, 1.5f, v);
        if (low < 0.42f * v && high > low + 0.5f) Model().MoveUp();
        else if (high < 0.22f * v && low > high + 0.5f) Model().MoveDown();
    }
};

TEST_F(WorldPlaythrough, ACarefulPlayerClearsElevenSectionsFromEveryStartingLane) {
    for (int start = 0; start < 3; ++start) {
        SCOPED_TRACE("starting lane " + std::to_string(start));
        engine::Random::Seed(11 + static_cast<uint64_t>(start));
        store.SetInt("SectionStart", 1);  // random openings
        if (start == 0) {
            StartRun(false);
        } else {
            Controller()->SwitchState(StateType::MenuState, nullptr);
            Frames(1);
            Controller()->SwitchState(StateType::PlayState, nullptr);
            Frames(START_FRAMES);
        }
        if (start == 0) Model().MoveLeft();
        if (start == 2) Model().MoveRight();
        const float goal = 163.0f * 11;
        int frames = 0;
        while (Model().IsRun() && Hero().Position().z < goal && frames < 60 * 200) {
            Play();
            Frames(1);
            ++frames;
        }
        EXPECT_TRUE(Model().IsRun()) << "fell at z " << Hero().Position().z << " in lane " << Lane();
        EXPECT_GE(Hero().Position().z, goal);
        EXPECT_GE(Model().SectionAmount(), 11);
    }
}
