/*
 * These tests pin down how the world is curved for drawing and how boxes are culled against the
 * view once curved. Bend settings go in as global shader values, come back out as a BendParams,
 * and are applied to single points by BendPoint and to whole boxes by BendBounds. The culling
 * tests build a clip matrix and ask BoundsVisible about boxes, first unbent and then bent. Global
 * values are shared by the whole process, so the tests that set them also clear them.
 */
#include "engine/render/world_bend.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/render/shader_globals.h"

namespace engine {
namespace {

::testing::AssertionResult Near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    // The tolerance applies to each component on its own, not to the distance between the points.
    // A NaN component fails its comparison and so reports a failure.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not (" << b.x << ", "
                                         << b.y << ", " << b.z << ")";
}

TEST(ShaderGlobals, ValuesAreKeptByNameAndIdentifierAndUnsetReadsZero) {
    // Starts from zeroed values, because a value set by an earlier test in the same process would
    // still be readable here.
    Shader::ClearGlobals();
    const int id = Shader::PropertyToID("_TestVector");
    EXPECT_EQ(Shader::PropertyToID("_TestVector"), id) << "one name, one identifier";
    EXPECT_NE(Shader::PropertyToID("_TestFloat"), id);
    EXPECT_EQ(Shader::GetGlobalVector(id), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(Shader::GetGlobalFloat("_NeverSet"), 0);

    Shader::SetGlobalVector("_TestVector", {1, 2, 3, 0});
    Shader::SetGlobalFloat(Shader::PropertyToID("_TestFloat"), 0.25f);
    EXPECT_EQ(Shader::GetGlobalVector(id), (Vec4{1, 2, 3, 0}));
    EXPECT_EQ(Shader::GetGlobalFloat("_TestFloat"), 0.25f);

    Shader::SetGlobalVector(-1, {9, 9, 9, 9});  // not an identifier: ignored
    // An identifier far above those handed out here: the write must leave nothing behind, so the
    // read below gives zero rather than nines.
    Shader::SetGlobalVector(1 << 20, {9, 9, 9, 9});
    EXPECT_EQ(Shader::GetGlobalVector(1 << 20), (Vec4{0, 0, 0, 0}));

    Shader::ClearGlobals();
    EXPECT_EQ(Shader::GetGlobalVector(id), (Vec4{0, 0, 0, 0}));
    EXPECT_EQ(Shader::PropertyToID("_TestVector"), id) << "identifiers outlive a clear";
}

TEST(WorldBend, PointsBendWithTheSquareOfTheirDistanceBeyondTheFalloff) {
    BendParams bend;
    bend.origin = {1, 0, 10};
    bend.amount = {0.01f, -0.02f, 0};
    bend.falloff = 5;
    bend.axis = {0, 0, 1};
    struct Case {
        Vec3 point;
        Vec3 expected;
        const char* what;
    };
    // Distance is measured along the axis from the origin at z 10, the falloff of 5 is taken off,
    // and the rest is squared. For z 25 that is 15 - 5 = 10, squared 100, so x moves by 0.01 * 100
    // = 1 and y by -0.02 * 100 = -2. For z 17 it is 7 - 5 = 2, squared 4. The distance behind
    // counts by its size, so z -5 bends as much as z 25.
    const Case cases[] = {
        {{1, 0, 10}, {1, 0, 10}, "at the origin"},
        {{4, 2, 15}, {4, 2, 15}, "at the falloff, sideways offsets do not count"},
        {{1, 0, 25}, {1 + 0.01f * 100, -0.02f * 100, 25}, "10 beyond the falloff ahead"},
        {{1, 3, -5}, {1 + 0.01f * 100, 3 - 0.02f * 100, -5}, "as far behind"},
        {{-2, 1, 17}, {-2 + 0.01f * 4, 1 - 0.02f * 4, 17}, "2 beyond"},
    };
    for (const Case& c : cases) EXPECT_TRUE(Near(BendPoint(c.point, bend), c.expected)) << c.what;

    // The point is 490 from the origin and well past the falloff, so only the zero amount keeps it
    // in place.
    bend.amount = {};
    EXPECT_TRUE(Near(BendPoint({0, 0, 500}, bend), {0, 0, 500})) << "no amount: flat";
}

TEST(WorldBend, TheAxisIsTheViewOnTheGroundAndTheValuesComeFromTheGlobals) {
    // The height is dropped and the rest scaled to length one: (0, -0.5, 0.8) becomes (0, 0, 0.8)
    // and then (0, 0, 1). A view straight down leaves nothing to scale, which is why it needs a
    // fixed answer of +z.
    EXPECT_TRUE(Near(BendAxisOf(Vec3{0, -0.5f, 0.8f}), {0, 0, 1})) << "a camera tilted down the track";
    EXPECT_TRUE(Near(BendAxisOf(Vec3{3, 1, 0}), {1, 0, 0}));
    EXPECT_TRUE(Near(BendAxisOf(Vec3{0, -1, 0}), {0, 0, 1})) << "straight down: along the track";

    Shader::SetGlobalVector(BEND_ORIGIN, {0, 1, 20, 0});
    Shader::SetGlobalVector(BEND_AMOUNT, {0, -0.003f, 0, 0});
    Shader::SetGlobalFloat(BEND_FALLOFF, 8);
    // The axis passes through from the argument; origin, amount and falloff are what the globals
    // supply, with the fourth component of the vectors dropped.
    BendParams bend = BendFromGlobals({1, 0, 0});
    EXPECT_TRUE(Near(bend.origin, {0, 1, 20}));
    EXPECT_TRUE(Near(bend.amount, {0, -0.003f, 0}));
    EXPECT_EQ(bend.falloff, 8);
    EXPECT_TRUE(Near(bend.axis, {1, 0, 0}));
    // Unset globals read zero, so the amount becomes zero and even a point 300 away with no
    // falloff stays put.
    Shader::ClearGlobals();
    bend = BendFromGlobals({0, 0, 1});
    EXPECT_TRUE(Near(BendPoint({0, 0, 300}, bend), {0, 0, 300})) << "cleared globals draw the world flat";
}

TEST(Culling, BoundsAreCarriedByRotationAndScale) {
    const CullBounds unit{{0, 0, 0}, {0.5f, 0.5f, 0.5f}};
    CullBounds b = TransformBounds(Mat4::TRS({1, 2, 3}, Quat::Euler({0, 45, 0}), {2, 1, 4}), unit);
    EXPECT_TRUE(Near(b.center, {1, 2, 3}));
    // About 0.7071, so the expected x and z extents are about 2.121. The height is untouched by a
    // turn about y and stays at 0.5.
    const float s = std::sqrt(0.5f);
    // x and z half sizes 1 and 2, turned 45 degrees: each reaches (1 + 2) * sqrt(1/2).
    EXPECT_TRUE(Near(b.extents, {3 * s, 0.5f, 3 * s}));
    // Multiplying the extent by the scale of -1 would give -0.5, so the extents need the size of
    // the matrix entries while the center needs their sign.
    b = TransformBounds(Mat4::TRS({}, Quat::Identity(), {-1, 1, 1}), {{1, 0, 0}, {0.5f, 0.5f, 0.5f}});
    EXPECT_TRUE(Near(b.center, {-1, 0, 0}));
    EXPECT_TRUE(Near(b.extents, {0.5f, 0.5f, 0.5f})) << "a mirror keeps extents positive";
}

TEST(Culling, BoxesOutsideOnePlaneOfTheViewVolumeAreDropped) {
    // Eye at the origin looking down +z, 60 degrees up and down, square picture, 0.3 to 100.
    const Mat4 clip = Mat4::Perspective(60, 1, 0.3f, 100) * Mat4::LookAt({0, 0, 0}, {0, 0, 1}, Vec3::Up());
    const Vec3 half{0.5f, 0.5f, 0.5f};
    struct Case {
        CullBounds box;
        bool visible;
        const char* what;
    };
    // A box is dropped once it lies wholly outside one plane. The box at x 6.2 spans 5.7 to 6.7
    // and still touches the view, while the one at z 101 begins at 100.5, past the far plane at
    // 100. The long box has corners behind the eye, where dividing by a negative w would flip them
    // to the wrong side.
    const Case cases[] = {
        {{{0, 0, 10}, half}, true, "straight ahead"},
        {{{0, 0, -10}, half}, false, "behind the eye"},
        {{{30, 0, 10}, half}, false, "far to the side"},
        {{{6.2f, 0, 10}, half}, true, "straddling the side edge (tan 30 * 10 = 5.77)"},
        {{{0, -7, 10}, half}, false, "below the bottom edge (at z 10.5 it is at -6.06)"},
        {{{0, 0, 101}, half}, false, "beyond the far plane"},
        {{{0, 0, 0}, {1, 1, 50}}, true, "reaching from behind the eye into the view"},
        {{{0, 0, 0.1f}, {0.05f, 0.05f, 0.05f}}, false, "nearer than the near plane"},
    };
    for (const Case& c : cases) EXPECT_EQ(BoundsVisible(clip, c.box), c.visible) << c.what;
}

TEST(Culling, AWideOrthographicBoxKeepsWhatTheFrustumWouldDrop) {
    // The shape an effect puts in place: a camera-aligned box 99999 to each side and about
    // 50000 before and behind the eye.
    const float e = 99999;
    // The shift acts on view depth, between the view and the projection. Adding e / 2 turns the
    // projection's range of 0.001 to 99999 ahead into roughly 50000 behind to 50000 ahead of the
    // eye.
    const Mat4 shift = Mat4::TRS({0, 0, e / 2}, Quat::Identity(), Vec3::One());
    const Mat4 view = Mat4::LookAt({0, 5, -10}, {0, 0, 10}, Vec3::Up());
    const Mat4 wide = OrthographicClip(-e, e, -e, e, 0.001f, e) * shift * view;
    const Mat4 frustum = Mat4::Perspective(60, 0.5625f, 0.3f, 1000) * view;
    // At this depth of about 835 the narrow picture reaches only some 270 to each side, so x 3000
    // is far outside the frustum.
    const CullBounds farToTheSide{{3000, -200, 800}, {1, 1, 1}};
    EXPECT_FALSE(BoundsVisible(frustum, farToTheSide));
    EXPECT_TRUE(BoundsVisible(wide, farToTheSide));
    EXPECT_TRUE(BoundsVisible(wide, {{0, 0, -30000}, {1, 1, 1}})) << "behind the eye, inside the box";
    EXPECT_TRUE(BoundsVisible(wide, {{0, 0, 45000}, {1, 1, 1}})) << "far ahead, inside the box";
    EXPECT_FALSE(BoundsVisible(wide, {{200000, 0, 0}, {1, 1, 1}})) << "outside to the side";
    EXPECT_FALSE(BoundsVisible(wide, {{0, 0, 60000}, {1, 1, 1}})) << "beyond half the depth ahead";
}

TEST(Culling, BentBoundsHoldEveryBentPointOfTheBox) {
    BendParams bend;
    bend.origin = {0, 0, 5};
    bend.amount = {0.002f, -0.0015f, 0};
    bend.falloff = 15;
    const CullBounds boxes[] = {
        {{0, 0, 5}, {1, 1, 1}},        // in the flat middle: unchanged
        {{2, 1, 80}, {5, 0.5f, 81.5f}}, // a section's ground reaching from the flat part out
        {{0, 3, 300}, {1, 1, 1}},      // far ahead
        {{0, 0, -200}, {4, 4, 4}},     // far behind the origin
    };
    for (const CullBounds& box : boxes) {
        // The bounds must hold the curve between the ends as well as the corners, so the loop
        // samples eleven places along z, from one end of the box to the other.
        const CullBounds bent = BendBounds(box, bend);
        for (int i = 0; i <= 10; ++i)
            for (int corner = 0; corner < 8; ++corner) {
                // Points along the box (the bend is not linear in between) at each corner's x, y.
                const float t = static_cast<float>(i) / 10 * 2 - 1;
                const Vec3 p = box.center + Vec3{(corner & 1) ? box.extents.x : -box.extents.x,
                                                 (corner & 2) ? box.extents.y : -box.extents.y, t * box.extents.z};
                const Vec3 q = BendPoint(p, bend);
                for (int a = 0; a < 3; ++a)
                    ASSERT_LE(std::fabs(q[a] - bent.center[a]), bent.extents[a] + 1e-3f)
                        << "box at z " << box.center.z << ", axis " << a;
            }
    }
    EXPECT_TRUE(Near(BendBounds(boxes[0], bend).extents, boxes[0].extents)) << "the flat middle does not grow";
    // Far ahead the box moves down and to the side by the bend, without growing much.
    const CullBounds far = BendBounds(boxes[2], bend);
    // From origin 5 and falloff 15, z 300 is 280 beyond, so y drops by 0.0015 * 78400 = 117.6 and
    // the center lands near -114.6. The drop differs by about 1.7 between the two ends of the box,
    // which adds only about 0.84 to the half height of 1.
    EXPECT_LT(far.center.y, -80);
    EXPECT_LT(far.extents.y, 2.5f);
}

TEST(Culling, WhatTheBendLowersIntoViewIsKeptAndWhatStaysOutIsNot) {
    // The camera of a run: above and behind, looking down the track a little.
    const Mat4 view = Mat4::LookAt({0, 7, -10}, {0, 2, 10}, Vec3::Up());
    const Mat4 clip = Mat4::Perspective(60, 0.5625f, 0.3f, 1000) * view;
    BendParams bend;
    bend.origin = {0, 0, 0};
    bend.amount = {0, -0.0015f, 0};
    bend.falloff = 15;
    // The top edge of the picture is near y 81 at this depth. Being 235 beyond the falloff lowers
    // the center from 120 to about 37, well inside.
    const CullBounds high{{0, 120, 250}, {2, 2, 2}};  // above the picture unbent, lowered about 82
    EXPECT_FALSE(BoundsVisible(clip, high));
    EXPECT_TRUE(BoundsVisible(clip, BendBounds(high, bend)));
    // At z -60 the bend lowers the box by only 0.0015 * 45 * 45, about 3, and does not move it
    // along z.
    EXPECT_FALSE(BoundsVisible(clip, BendBounds({{0, 0, -60}, {2, 2, 2}}, bend))) << "behind the camera stays out";
}

}  // namespace
}  // namespace engine
