/*
 * Turns stick positions into single press and release changes, with the held direction as the only
 * state between calls.
 */
#include "engine/input/gamepad.h"

#include <algorithm>
#include <cmath>

namespace engine {

StickDirections::Change StickDirections::Update(float x, float y) {
    Change change;
    if (!std::isfinite(x) || !std::isfinite(y)) return change;
    const float ax = std::fabs(x), ay = std::fabs(y);
    const float deflection = std::max(ax, ay);
    if (_held) {
        // At 0.4 a held direction stays held, yet a centred stick presses nothing; the gap stops
        // flicker.
        if (deflection < RELEASE_DEFLECTION) change.released = Release();
        return change;
    }
    if (deflection > PRESS_DEFLECTION) {
        // An exact diagonal counts as horizontal.
        _held = ax >= ay ? (x > 0 ? Key::PadRight : Key::PadLeft) : (y > 0 ? Key::PadUp : Key::PadDown);
        change.pressed = _held;
    }
    return change;
}

std::optional<Key> StickDirections::Release() {
    std::optional<Key> held = _held;
    _held.reset();
    return held;
}

}  // namespace engine
