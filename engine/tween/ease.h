// Easing curves: how a tween's progress (0 at its start, 1 at its end) maps to how far its
// value has gone from the start value towards the end value.
//
// Every curve starts at exactly 0 and ends at exactly 1, so a tween's first and last writes
// are its start and end values. Back and Elastic overshoot in between (values outside 0..1).
#pragma once

#include <cstdint>

namespace engine {

enum class Ease : uint8_t {
    Linear,
    InSine, OutSine, InOutSine,
    InQuad, OutQuad, InOutQuad,
    InCubic, OutCubic, InOutCubic,
    InQuart, OutQuart, InOutQuart,
    InQuint, OutQuint, InOutQuint,
    InExpo, OutExpo, InOutExpo,
    InCirc, OutCirc, InOutCirc,
    InBack, OutBack, InOutBack,
    InElastic, OutElastic, InOutElastic,
    InBounce, OutBounce, InOutBounce,
};
constexpr int EASE_COUNT = static_cast<int>(Ease::InOutBounce) + 1;

// The curve at progress `t`; `t` is clamped to [0, 1].
float Evaluate(Ease ease, float t);

}  // namespace engine
