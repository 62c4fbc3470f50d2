// A game controller's analogue stick read as the four Pad directions.
//
// A push past PRESS_DEFLECTION presses the direction of the larger axis once; that direction
// stays held, whatever the stick does, until the stick comes back within
// RELEASE_DEFLECTION of the centre, which releases it and re-arms the stick. So one push is
// one swipe, a stick resting a little off centre (the dead zone) presses nothing, and a
// stick swung round without returning to the centre gives no second swipe.
#pragma once

#include <optional>

#include "engine/input/input.h"

namespace engine {

class StickDirections {
public:
    static constexpr float PRESS_DEFLECTION = 0.5f;
    static constexpr float RELEASE_DEFLECTION = 0.3f;

    // At most one of the two is set.
    struct Change {
        std::optional<Key> released;
        std::optional<Key> pressed;
    };

    // The stick's position, each axis -1..1: x to the right, y up. Returns what went up or
    // down; the caller queues it as key input.
    Change Update(float x, float y);
    // The held direction, if any, is let go (the controller went away).
    std::optional<Key> Release();
    std::optional<Key> Held() const { return _held; }

    // SDL's axis value (-32768..32767, y pointing down) as -1..1 with y pointing up.
    static float AxisFraction(int value) { return value < 0 ? value / 32768.0f : value / 32767.0f; }

private:
    std::optional<Key> _held;
};

}  // namespace engine
