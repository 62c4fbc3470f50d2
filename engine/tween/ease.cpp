#include "engine/tween/ease.h"

#include <cmath>

#include "engine/math/math.h"

namespace engine {

namespace {

// Overshoot of the Back curves: about 10% past the end at their peak.
constexpr float BACK = 1.70158f;
constexpr float BACK_IN_OUT = BACK * 1.525f;
// Elastic: a decaying sine of period 0.3 (0.45 for InOut, whose halves are each compressed).
constexpr float ELASTIC = 2 * PI / 3;
constexpr float ELASTIC_IN_OUT = 2 * PI / 4.5f;

// The Out curve of the In curve `in`, and the InOut curve made of both halves.
template <float (*In)(float)>
float Out(float t) {
    return 1 - In(1 - t);
}
template <float (*In)(float)>
float InOut(float t) {
    return t < 0.5f ? In(2 * t) / 2 : 1 - In(2 - 2 * t) / 2;
}

float InSine(float t) { return 1 - std::cos(t * PI / 2); }
float InQuad(float t) { return t * t; }
float InCubic(float t) { return t * t * t; }
float InQuart(float t) { return t * t * t * t; }
float InQuint(float t) { return t * t * t * t * t; }
float InExpo(float t) { return t <= 0 ? 0 : std::exp2(10 * t - 10); }
float InCirc(float t) { return 1 - std::sqrt(1 - t * t); }
float InBack(float t) { return (BACK + 1) * t * t * t - BACK * t * t; }
float InBackSteep(float t) { return (BACK_IN_OUT + 1) * t * t * t - BACK_IN_OUT * t * t; }
float InElastic(float t) {
    if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
    return -std::exp2(10 * t - 10) * std::sin((10 * t - 10.75f) * ELASTIC);
}
float OutBounce(float t) {
    // Four parabolic hops, each lower than the one before, landing exactly on 1.
    constexpr float N = 7.5625f, D = 2.75f;
    if (t < 1 / D) return N * t * t;
    if (t < 2 / D) {
        t -= 1.5f / D;
        return N * t * t + 0.75f;
    }
    if (t < 2.5f / D) {
        t -= 2.25f / D;
        return N * t * t + 0.9375f;
    }
    t -= 2.625f / D;
    return N * t * t + 0.984375f;
}
float InBounce(float t) { return 1 - OutBounce(1 - t); }

float InOutElastic(float t) {
    // Not the mirror of InElastic: the halves share one period so the wave is continuous.
    if (t < 0.5f) return -std::exp2(20 * t - 10) * std::sin((20 * t - 11.125f) * ELASTIC_IN_OUT) / 2;
    return std::exp2(-20 * t + 10) * std::sin((20 * t - 11.125f) * ELASTIC_IN_OUT) / 2 + 1;
}

}  // namespace

float Evaluate(Ease ease, float t) {
    // The ends are exact whatever the curve's rounding: a tween's last write is its end value.
    if (!(t > 0)) return 0;
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::InSine: return InSine(t);
        case Ease::OutSine: return std::sin(t * PI / 2);
        case Ease::InOutSine: return (1 - std::cos(t * PI)) / 2;
        case Ease::InQuad: return InQuad(t);
        case Ease::OutQuad: return Out<InQuad>(t);
        case Ease::InOutQuad: return InOut<InQuad>(t);
        case Ease::InCubic: return InCubic(t);
        case Ease::OutCubic: return Out<InCubic>(t);
        case Ease::InOutCubic: return InOut<InCubic>(t);
        case Ease::InQuart: return InQuart(t);
        case Ease::OutQuart: return Out<InQuart>(t);
        case Ease::InOutQuart: return InOut<InQuart>(t);
        case Ease::InQuint: return InQuint(t);
        case Ease::OutQuint: return Out<InQuint>(t);
        case Ease::InOutQuint: return InOut<InQuint>(t);
        case Ease::InExpo: return InExpo(t);
        case Ease::OutExpo: return Out<InExpo>(t);
        case Ease::InOutExpo: return InOut<InExpo>(t);
        case Ease::InCirc: return InCirc(t);
        case Ease::OutCirc: return Out<InCirc>(t);
        case Ease::InOutCirc: return InOut<InCirc>(t);
        case Ease::InBack: return InBack(t);
        case Ease::OutBack: return Out<InBack>(t);
        case Ease::InOutBack: return InOut<InBackSteep>(t);
        case Ease::InElastic: return InElastic(t);
        case Ease::OutElastic: return Out<InElastic>(t);
        case Ease::InOutElastic: return InOutElastic(t);
        case Ease::InBounce: return InBounce(t);
        case Ease::OutBounce: return OutBounce(t);
        case Ease::InOutBounce: return InOut<InBounce>(t);
    }
    return t;
}

}  // namespace engine
