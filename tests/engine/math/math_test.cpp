/*
 * Checks rotations, matrices and small float helpers against values that can be worked out by
 * hand. The expected vectors fix the conventions: +Z is forward, +Y is up, angles are in degrees,
 * and in a product the right-hand factor applies first. Where different numbers can describe the
 * same rotation, the tests compare the angle between rotations instead of the components.
 * Degenerate input, such as a zero vector or a matrix that can't be inverted, must give a usable
 * result and not NaN.
 */
#include "engine/math/math.h"

#include <gtest/gtest.h>

namespace engine {
namespace {

void ExpectNear(Vec3 actual, Vec3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

TEST(Quat, EulerAppliesZThenXThenY) {
    // Each axis alone, then the order: a roll followed by a pitch is not a pitch then a roll.
    ExpectNear(Quat::Euler({0, 90, 0}) * Vec3::Right(), {0, 0, -1});
    ExpectNear(Quat::Euler({90, 0, 0}) * Vec3::Forward(), {0, -1, 0});
    ExpectNear(Quat::Euler({0, 0, 90}) * Vec3::Right(), {0, 1, 0});
    Quat composed = Quat::Euler({0, 90, 0}) * Quat::Euler({90, 0, 0}) * Quat::Euler({0, 0, 90});
    EXPECT_LT(Angle(Quat::Euler({90, 90, 90}), composed), 0.01f);
    // The roll turns right into up, then the pitch turns up into forward. Pitching first would
    // leave right unchanged and end at up, (0, 1, 0).
    ExpectNear(Quat::Euler({90, 0, 90}) * Vec3::Right(), {0, 0, 1});
}

TEST(Quat, EulerAnglesRoundTrip) {
    // Includes pitches of 90 and 270, where yaw and roll turn about the same axis and many angle
    // triples give one rotation.
    const Vec3 cases[] = {
        {0, 0, 0},     {10, 20, 30},  {350, 10, 5},  {45, 0, 0},    {0, 270, 0},   {0, 0, 180},
        {80, 200, 300}, {300, 45, 120}, {89.9f, 30, 0}, {90, 30, 0},  {270, 120, 0}, {-30, -60, -90},
    };
    for (Vec3 e : cases) {
        SCOPED_TRACE(testing::Message() << e.x << ", " << e.y << ", " << e.z);
        Quat q = Quat::Euler(e);
        Vec3 back = q.EulerAngles();
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(back[i], 0.0f);
            EXPECT_LT(back[i], 360.0f);
        }
        // Compares rotations, because at those poles the returned angles may rightly differ from
        // the ones put in.
        EXPECT_LT(Angle(Quat::Euler(back), q), 0.05f);
    }
    // Away from the poles the angles themselves come back (wrapped into [0, 360)).
    ExpectNear(Quat::Euler({10, 20, 30}).EulerAngles(), {10, 20, 30}, 1e-3f);
    ExpectNear(Quat::Euler({-30, -60, -90}).EulerAngles(), {330, 300, 270}, 1e-3f);
}

TEST(Quat, InverseSlerpAndAngle) {
    Quat a = Quat::Euler({0, 30, 0});
    Quat b = Quat::Euler({0, 90, 0});
    EXPECT_LT(Angle(a * a.Inverse(), Quat::Identity()), 0.01f);
    EXPECT_NEAR(Angle(a, b), 60, 1e-2f);
    EXPECT_LT(Angle(Slerp(a, b, 0.5f), Quat::Euler({0, 60, 0})), 0.01f);
    EXPECT_LT(Angle(Slerp(a, b, 0), a), 0.01f);
    EXPECT_LT(Angle(Slerp(a, b, 1), b), 0.01f);
    // The shorter arc, also when the other end is given with the opposite sign.
    Quat negB{-b.x, -b.y, -b.z, -b.w};
    // A quaternion and its negation are the same rotation. Blending without flipping the sign
    // would go the long way round, with its midpoint at a yaw of 240 instead of 60.
    EXPECT_LT(Angle(Slerp(a, negB, 0.5f), Quat::Euler({0, 60, 0})), 0.01f);
    // Equal ends have no angle between them, and the usual slerp formula would divide by sin(0).
    EXPECT_LT(Angle(Slerp(a, a, 0.5f), a), 0.01f);
}

TEST(Mat4, TrsInverseAndProductAgreeWithTheirParts) {
    Mat4 m = Mat4::TRS({1, 2, 3}, Quat::Euler({10, 20, 30}), {2, 3, 4});
    Vec3 p{0.5f, -1, 2};
    // Scale first, then rotation, then translation: p scales to (1, -3, 8) before it is turned and
    // moved.
    Vec3 expected = Quat::Euler({10, 20, 30}) * Scale(p, {2, 3, 4}) + Vec3{1, 2, 3};
    ExpectNear(m.MultiplyPoint(p), expected);
    ExpectNear(m.Inverse().MultiplyPoint(m.MultiplyPoint(p)), p);
    // A direction takes the scale and rotation but not the translation.
    ExpectNear(m.MultiplyVector(p), expected - Vec3{1, 2, 3});

    Mat4 n = Mat4::TRS({0, 0, 5}, Quat::Euler({0, 90, 0}), {1, 1, 1});
    ExpectNear((n * m).MultiplyPoint(p), n.MultiplyPoint(m.MultiplyPoint(p)));
    // A zero x scale flattens that axis, so the determinant is 0.
    Mat4 singular = Mat4::TRS({}, Quat::Identity(), {0, 1, 1});
    ExpectNear(singular.Inverse().MultiplyPoint(p), p);  // no inverse: identity, not NaN
}

TEST(Mat4, LookAtAndPerspectiveMapTheViewToClipSpace) {
    Mat4 view = Mat4::LookAt({0, 0, -10}, {0, 0, 0}, Vec3::Up());
    // The eye is at z = -10, so the origin lies 10 ahead of it.
    ExpectNear(view.MultiplyPoint({0, 0, 0}), {0, 0, 10});
    ExpectNear(view.MultiplyPoint({1, 2, -10}), {1, 2, 0});
    Mat4 side = Mat4::LookAt({0, 0, 0}, {1, 0, 0}, Vec3::Up());
    ExpectNear(side.MultiplyPoint({3, 0, 0}), {0, 0, 3});

    Mat4 proj = Mat4::Perspective(90, 1, 1, 100);
    ExpectNear(proj.MultiplyPoint({0, 0, 1}), {0, 0, -1});
    ExpectNear(proj.MultiplyPoint({0, 0, 100}), {0, 0, 1}, 1e-3f);
    ExpectNear(proj.MultiplyPoint({1, 1, 1}), {1, 1, -1});  // the edge of a 90 degree view
}

TEST(AsWritten, GivesTheDecimalAFloatWasWrittenAs) {
    // Compared as doubles and exactly: simply widening 0.1f gives about 0.1000000015, which would
    // fail.
    EXPECT_EQ(AsWritten(0.1f), 0.1);
    EXPECT_EQ(AsWritten(0.3f), 0.3);
    EXPECT_EQ(AsWritten(0.5f), 0.5);
    EXPECT_EQ(AsWritten(1.3f), 1.3);
    EXPECT_EQ(AsWritten(0.0f), 0.0);
    EXPECT_EQ(AsWritten(-2.25f), -2.25);
    EXPECT_EQ(AsWritten(1e-7f), 1e-7);
    EXPECT_EQ(AsWritten(3.4e38f), 3.4e38);
}

TEST(Vec3, NormalizingZeroGivesZero) {
    ExpectNear(Vec3{}.Normalized(), {0, 0, 0});
    // The length is 5, so 3 / 5 = 0.6 and 4 / 5 = 0.8.
    ExpectNear(Vec3{0, 3, 4}.Normalized(), {0, 0.6f, 0.8f});
    EXPECT_FLOAT_EQ(Clamp01(1.5f), 1);
    EXPECT_FLOAT_EQ(Clamp01(-1), 0);
}

}  // namespace
}  // namespace engine
