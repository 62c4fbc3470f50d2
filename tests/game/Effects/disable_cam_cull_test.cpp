/*
 * Checks that DisableCamCull widens a camera's culling volume without touching what is drawn. The
 * first test probes the box matrix directly with small bounds, the second compares a built frame
 * before and after the component is added, and the third raises the render event by hand to see
 * which camera is widened and when. The component must have had a scene frame before its effect is
 * checked, as it looks for its camera at start.
 */
#include "game/Effects/disable_cam_cull.h"

#include <gtest/gtest.h>

#include "engine/assets/type_registry.h"
#include "engine/camera/camera.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/render/world_bend.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace {

using engine::Camera;
using engine::CullBounds;
using engine::Vec3;

class DisableCamCullTest : public ::testing::Test {
protected:
    DisableCamCullTest() { engine::RegisterEngineTypes(); }

    Camera* AddCamera(const char* name, Vec3 at, Vec3 euler = {}) {
        engine::SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->GetTransform().SetEulerAngles(euler);
        Camera* c = o->AddComponent<Camera>();
        c->SetRigDriven(false);
        return c;
    }
    engine::RenderWorld& World() { return scene.System<engine::RenderWorld>(); }
    // Whether a unit box at `viewPoint` in `camera`'s view space passes its culling test.
    static bool Kept(const Camera& camera, Vec3 viewPoint) {
        // Going through the camera's own transform lets the cases be written relative to the eye,
        // whatever its pose.
        Vec3 world = camera.GetTransform().TransformPoint(viewPoint);
        return engine::BoundsVisible(camera.CullingMatrix(), CullBounds{world, {0.5f, 0.5f, 0.5f}});
    }

    engine::Scene scene;
};

TEST_F(DisableCamCullTest, TheBoxReachesHalfItsDepthInFrontOfAndBehindTheEyeAndFarToEachSide) {
    // A turned, moved camera: the box follows its pose, not the world axes.
    Camera* camera = AddCamera("MainCamera", {3, 7, -6}, {20, 35, 0});
    camera->SetCullingMatrix(DisableCamCull::CullingBox(camera->WorldToCameraMatrix()));
    struct Case {
        Vec3 viewPoint;
        bool kept;
    };
    // The limits lie at about 50000 along the view and 100000 to each side. Each probe is 10 units
    // off a limit, far more than its half size of 0.5, so it is clearly inside or outside even
    // with the camera turned.
    const Case cases[] = {
        {{0, 0, 49990}, true},       {{0, 0, -49990}, true},      {{99990, 0, 10}, true},
        {{-99990, 99990, -10}, true}, {{0, 0, 50010}, false},      {{0, 0, -50010}, false},
        {{100010, 0, 0}, false},      {{0, -100010, 0}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kept(*camera, c.viewPoint), c.kept)
            << "view point (" << c.viewPoint.x << ", " << c.viewPoint.y << ", " << c.viewPoint.z << ")";
}

TEST_F(DisableCamCullTest, AnObjectFarToTheSideOfTheFrustumIsKeptByTheCullingVolumeButNotByTheProjection) {
    Camera* camera = AddCamera("MainCamera", {0, 0, -10});
    engine::SceneObject* side = scene.CreateObject("FarSide");
    // The object is only 10 units ahead of the camera but 5000 to its side, far outside the
    // frustum.
    side->GetTransform().SetPosition({5000, 0, 0});
    side->AddComponent<engine::MeshRenderer>()->SetMesh(engine::PrimitiveType::Box);
    engine::FrameView frame;

    World().BuildFrame(1, frame);
    // This baseline matters: without it, a count of 0 later could simply mean that the object was
    // never culled.
    ASSERT_EQ(frame.culled, 1u) << "outside the frustum: the plain camera drops it";

    scene.CreateObject("Culling")->AddComponent<DisableCamCull>();
    scene.Frame(engine::HEADLESS_FRAME_TIME);
    World().BuildFrame(1, frame);
    EXPECT_EQ(frame.culled, 0u);
    // Unbent, it is nowhere in the picture, so the renderer leaves it out all the same.
    EXPECT_EQ(frame.outOfView, 1u);
    EXPECT_EQ(frame.projection.m[0][0], camera->ProjectionMatrix().m[0][0]) << "drawing keeps the real projection";
}

TEST_F(DisableCamCullTest, EveryCamerasRenderWidensTheCameraFoundAtStartFromItsCurrentPose) {
    Camera* first = AddCamera("First", {0, 0, -10});
    Camera* second = AddCamera("Second", {0, 50, 0});
    auto* cull = scene.CreateObject("Culling")->AddComponent<DisableCamCull>();
    scene.Frame(engine::HEADLESS_FRAME_TIME);

    // The second camera is rendered first, to show that a render of another camera widens the
    // first one too.
    for (Camera* rendered : {second, first}) {
        // Resetting and moving before each event means that a matrix left from the last pass, or
        // computed once at start, would fail the check. The camera's z goes from -10 to 90 and
        // then 190.
        first->ResetCullingMatrix();
        first->GetTransform().SetPosition(first->GetTransform().Position() + Vec3{0, 0, 100});
        World().BeginCameraRendering.Raise(*rendered);
        EXPECT_TRUE(first->HasCustomCullingMatrix());
        EXPECT_FALSE(second->HasCustomCullingMatrix()) << "only the camera found at start is widened";
        Vec3 probe{1, 2, 3};
        EXPECT_EQ(first->CullingMatrix().MultiplyPoint(probe),
                  DisableCamCull::CullingBox(first->WorldToCameraMatrix()).MultiplyPoint(probe))
            << "built from where the camera is now";
    }

    scene.Destroy(cull);
    // The frame lets the requested destruction take effect before the handlers are checked.
    scene.Frame(engine::HEADLESS_FRAME_TIME);
    EXPECT_FALSE(World().BeginCameraRendering.HasHandlers()) << "a destroyed one hears no more renders";
    // The loop left a custom matrix on this camera, so it must be cleared before the last event
    // can prove anything.
    first->ResetCullingMatrix();
    World().BeginCameraRendering.Raise(*first);
    EXPECT_FALSE(first->HasCustomCullingMatrix());
}

}  // namespace
