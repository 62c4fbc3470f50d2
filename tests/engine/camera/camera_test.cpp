/*
 * Pushes known points through a camera's view, projection and culling matrices and checks where
 * they land. The fixture builds a fresh scene with one posed camera per test. The view matrix must
 * take world points into camera space, the projection must take those into clip space, and by
 * default culling is the product of the two. Replacing the culling matrix must leave the
 * projection alone until a reset restores the derived one.
 */
#include "engine/camera/camera.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

::testing::AssertionResult Near(Vec3 a, Vec3 b, float eps = 1e-4f) {
    // A NaN component makes its comparison false, so a broken matrix fails here instead of
    // slipping through.
    if (std::fabs(a.x - b.x) <= eps && std::fabs(a.y - b.y) <= eps && std::fabs(a.z - b.z) <= eps)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.x << ", " << a.y << ", " << a.z << ") is not within " << eps
                                         << " of (" << b.x << ", " << b.y << ", " << b.z << ")";
}

class CameraTest : public ::testing::Test {
protected:
    CameraTest() {
        camera = scene.CreateObject("MainCamera")->AddComponent<Camera>();
        // Off the origin and turned about two axes, so a view matrix that drops the translation or
        // swaps the rotation order can't pass by luck.
        camera->GetTransform().SetPosition({2, 7, -10});
        camera->GetTransform().SetRotation(Quat::Euler({20, 30, 0}));
    }
    Scene scene;
    Camera* camera;
};

TEST_F(CameraTest, WorldToCameraPutsTheEyeAtTheOriginLookingDownPlusZ) {
    const Transform& t = camera->GetTransform();
    const Mat4 view = camera->WorldToCameraMatrix();
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position()), {0, 0, 0}));
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Forward() * 5), {0, 0, 5}));
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Right() * 2), {2, 0, 0}));
    EXPECT_TRUE(Near(view.MultiplyPoint(t.Position() + t.Up() * 3), {0, 3, 0}));
    const Mat4 roundTrip = view * t.LocalToWorld();
    EXPECT_TRUE(Near(roundTrip.MultiplyPoint({1, 2, 3}), {1, 2, 3}));
}

TEST_F(CameraTest, ProjectionMapsTheClipPlanesAndTheFieldOfView) {
    camera->SetClipPlanes(0.5f, 100);
    camera->SetFieldOfView(60);
    camera->SetAspect(0.5f);
    const Mat4 p = camera->ProjectionMatrix();
    // Clip depth runs from -1 at the near plane to 1 at the far plane.
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 0.5f}).z, -1, 1e-4f);
    EXPECT_NEAR(p.MultiplyPoint({0, 0, 100}).z, 1, 1e-3f);
    // At depth 10 a 60 degree view reaches 10 * tan(30), about 5.77, above its axis. The aspect is
    // width over height, so 0.5 puts the side edge at about 2.89.
    const float halfHeight = 10 * std::tan(30 * DEG2RAD);
    EXPECT_NEAR(p.MultiplyPoint({0, halfHeight, 10}).y, 1, 1e-4f) << "the top edge of the view";
    EXPECT_NEAR(p.MultiplyPoint({halfHeight * 0.5f, 0, 10}).x, 1, 1e-4f) << "the side edge, by the aspect";
}

TEST_F(CameraTest, TheCullingMatrixIsTheViewVolumeUntilReplaced) {
    const Vec3 ahead = camera->GetTransform().Position() + camera->GetTransform().Forward() * 10;
    const Mat4 viewVolume = camera->ProjectionMatrix() * camera->WorldToCameraMatrix();
    EXPECT_FALSE(camera->HasCustomCullingMatrix());
    EXPECT_TRUE(Near(camera->CullingMatrix().MultiplyPoint(ahead), viewVolume.MultiplyPoint(ahead)));

    const Vec3 projected = camera->ProjectionMatrix().MultiplyPoint({1, 2, 10});
    Mat4 huge = Mat4::Identity();
    huge.m[0][0] = huge.m[1][1] = huge.m[2][2] = 1e-5f;
    camera->SetCullingMatrix(huge);
    EXPECT_TRUE(camera->HasCustomCullingMatrix());
    // 5000 * 1e-5 = 0.05, well inside the -1 to 1 clip range.
    EXPECT_TRUE(Near(camera->CullingMatrix().MultiplyPoint({5000, 0, 0}), {0.05f, 0, 0}));
    EXPECT_TRUE(Near(camera->ProjectionMatrix().MultiplyPoint({1, 2, 10}), projected)) << "drawing keeps its projection";

    camera->ResetCullingMatrix();
    EXPECT_FALSE(camera->HasCustomCullingMatrix());
    EXPECT_TRUE(Near(camera->CullingMatrix().MultiplyPoint(ahead), viewVolume.MultiplyPoint(ahead)));
}

}  // namespace
}  // namespace engine
