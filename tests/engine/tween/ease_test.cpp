/*
 * Checks the easing curves through Evaluate alone, with no scene or tween involved. The first and
 * third tests walk the enum by number, so a new curve is covered as soon as it is counted, while
 * the other two use chosen curves. Ends are compared exactly and inner points within a tolerance.
 * The symmetry test ties Out and InOut to In, so the listed midpoints need not cover each curve.
 */
#include "engine/tween/ease.h"

#include <gtest/gtest.h>

#include <cmath>

namespace engine {
namespace {

TEST(Ease, EveryCurveStartsAtExactlyZeroAndEndsAtExactlyOne) {
    for (int i = 0; i < EASE_COUNT; ++i) {
        Ease e = static_cast<Ease>(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(Evaluate(e, 0.0f), 0.0f);
        // Equality is needed here: the bare formula 1 - 2^(-10t), which fits the OutExpo midpoint
        // below, would stop at about 0.99902.
        EXPECT_EQ(Evaluate(e, 1.0f), 1.0f);
        // Progress outside 0..1 is clamped, so a late step never overshoots the end.
        EXPECT_EQ(Evaluate(e, -0.5f), 0.0f);
        EXPECT_EQ(Evaluate(e, 1.5f), 1.0f);
    }
}

TEST(Ease, KnownMidpoints) {
    const float c1 = 1.70158f;
    struct Case {
        Ease ease;
        // InOut curves are mostly sampled at a quarter, since at 0.5 they all give 0.5. A quarter
        // gives half of In(0.5): for InOutCubic, 0.125 / 2 = 0.0625.
        float t, expected;
    } cases[] = {
        {Ease::Linear, 0.3f, 0.3f},
        {Ease::InSine, 0.5f, 1 - std::sqrt(0.5f)},
        {Ease::OutSine, 0.5f, std::sqrt(0.5f)},
        {Ease::InOutSine, 0.25f, (1 - std::sqrt(0.5f)) / 2},
        {Ease::InQuad, 0.5f, 0.25f},
        {Ease::OutQuad, 0.5f, 0.75f},
        {Ease::InOutQuad, 0.25f, 0.125f},
        {Ease::InOutQuad, 0.75f, 0.875f},
        {Ease::InCubic, 0.5f, 0.125f},
        {Ease::OutCubic, 0.5f, 0.875f},
        {Ease::InOutCubic, 0.25f, 0.0625f},
        {Ease::InQuart, 0.5f, 0.0625f},
        {Ease::OutQuart, 0.5f, 0.9375f},
        {Ease::InQuint, 0.5f, 0.03125f},
        {Ease::InOutQuint, 0.75f, 0.984375f},
        {Ease::InExpo, 0.5f, 0.03125f},
        {Ease::OutExpo, 0.5f, 0.96875f},
        {Ease::InOutExpo, 0.25f, 0.015625f},
        {Ease::InCirc, 0.5f, 1 - std::sqrt(0.75f)},
        {Ease::OutCirc, 0.5f, std::sqrt(0.75f)},
        {Ease::InBack, 0.5f, (c1 + 1) * 0.125f - c1 * 0.25f},
        {Ease::OutBack, 0.5f, 1 - ((c1 + 1) * 0.125f - c1 * 0.25f)},
        {Ease::InOutBack, 0.5f, 0.5f},
        {Ease::InElastic, 0.5f, -0.015625f},
        {Ease::OutElastic, 0.5f, 1.015625f},
        {Ease::InOutElastic, 0.5f, 0.5f},
        {Ease::OutBounce, 0.5f, 0.765625f},
        {Ease::InBounce, 0.5f, 0.234375f},
        {Ease::InOutBounce, 0.25f, 0.1171875f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.ease));
        EXPECT_NEAR(Evaluate(c.ease, c.t), c.expected, 1e-5f) << "t = " << c.t;
    }
}

TEST(Ease, OutMirrorsInAndInOutIsSymmetric) {
    // Each family's Out is its In played backwards, and its InOut is point-symmetric about
    // (0.5, 0.5); this also catches a curve filed under the wrong name.
    for (int family = static_cast<int>(Ease::InSine); family < EASE_COUNT; family += 3) {
        // Relies on the enum order: after Linear, whole triples of In, Out, InOut. A curve added
        // outside that pattern would shift the pairing of those behind it.
        Ease in = static_cast<Ease>(family), out = static_cast<Ease>(family + 1),
             inOut = static_cast<Ease>(family + 2);
        SCOPED_TRACE(family);
        for (float t = 0.05f; t < 1; t += 0.1f) {
            EXPECT_NEAR(Evaluate(out, t), 1 - Evaluate(in, 1 - t), 1e-5f) << "t = " << t;
            EXPECT_NEAR(Evaluate(inOut, t) + Evaluate(inOut, 1 - t), 1.0f, 1e-5f) << "t = " << t;
        }
        EXPECT_NEAR(Evaluate(inOut, 0.5f), 0.5f, 1e-5f);
    }
}

TEST(Ease, BackAndElasticOvershootOthersStayInRange) {
    auto range = [](Ease e, float& lo, float& hi) {
        // Starts inverted so the first samples replace both. The sweep includes 0 and 1, so lo
        // ends at 0 or below and hi at 1 or above.
        lo = 1, hi = 0;
        for (int i = 0; i <= 1000; ++i) {
            float v = Evaluate(e, i / 1000.0f);
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    };
    float lo, hi;
    range(Ease::OutBack, lo, hi);
    EXPECT_NEAR(hi, 1.1f, 1e-3f);  // the classic 10% overshoot
    range(Ease::InBack, lo, hi);
    EXPECT_NEAR(lo, -0.1f, 1e-3f);
    range(Ease::OutElastic, lo, hi);
    // Strictly greater, because the end point alone already brings hi to 1.
    EXPECT_GT(hi, 1.0f);
    for (Ease e : {Ease::OutQuad, Ease::InOutCubic, Ease::OutExpo, Ease::OutCirc, Ease::OutBounce}) {
        range(e, lo, hi);
        EXPECT_GE(lo, 0.0f);
        EXPECT_LE(hi, 1.0f);
    }
}

}  // namespace
}  // namespace engine
