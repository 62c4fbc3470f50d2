// A controller's stick as four directions: one press per push, re-armed at the centre.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/gamepad.h"

namespace engine {
namespace {

TEST(StickDirections, OnePushIsOnePressReleasedOnlyBackNearTheCentre) {
    StickDirections stick;
    struct Step {
        float x, y;
        std::optional<Key> released, pressed;
    } steps[] = {
        {0.2f, 0.1f, {}, {}},               // the dead zone presses nothing
        {0.45f, 0, {}, {}},                 // not far enough yet
        {0.8f, 0.3f, {}, Key::PadRight},    // the larger axis decides
        {1, 0, {}, {}},                     // held: no second press
        {0, -1, {}, {}},                    // swung round without coming back: still the same push
        {0.4f, 0, {}, {}},                  // out of the re-arm zone
        {0.1f, 0.1f, Key::PadRight, {}},    // back near the centre: released
        {-0.3f, -0.9f, {}, Key::PadDown},   // y up: a push down is PadDown
        {0, 0, Key::PadDown, {}},
        {-0.7f, 0.7f, {}, Key::PadLeft},    // a diagonal: the horizontal one, as swipes do
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.x) + ", " + std::to_string(s.y));
        const StickDirections::Change c = stick.Update(s.x, s.y);
        EXPECT_EQ(c.released, s.released);
        EXPECT_EQ(c.pressed, s.pressed);
    }
    EXPECT_EQ(stick.Release(), Key::PadLeft) << "a controller unplugged mid-push lets go";
    EXPECT_EQ(stick.Held(), std::nullopt);
    EXPECT_EQ(stick.Update(NAN, 1).pressed, std::nullopt) << "a broken reading presses nothing";
}

}  // namespace
}  // namespace engine
