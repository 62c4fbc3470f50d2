// The small value types of the runner: lanes, the three axes of a hit, and the trampoline
// special that the runner raises when the Hero touches its pick-up.
#pragma once

#include <cstdint>

namespace ToviRunner::Core {

// The lane the Hero is in or moving to.
enum class Side : int32_t { Left = 0, Mid = 1, Right = 2 };

// Where on an obstacle, and where on the Hero, a collision happened.
enum class HitX : int32_t { Left = 0, Mid = 1, Right = 2, None = 3 };
enum class HitY : int32_t { Up = 0, Mid = 1, Down = 2, Low = 3, None = 4 };
enum class HitZ : int32_t { Forward = 0, Mid = 1, Backward = 2, None = 3 };

// Specials are one-shot pick-ups (the power-up module acts on them).
enum class SpecialType : int32_t { Tramboline = 0 };

constexpr const char* SideName(Side side) {
    return side == Side::Left ? "Left" : side == Side::Mid ? "Mid" : "Right";
}

}  // namespace ToviRunner::Core
