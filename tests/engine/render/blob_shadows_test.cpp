/*
 * Checks the quads built for round shadows beneath casters: their fade and width with height, the
 * surface they land on, and when none is drawn. Each test gets a fresh scene with a ground box,
 * adds a caster and maybe more boxes, then builds the vertex list again after each change and
 * reads positions and alpha from it. Vertices are read by index only after the list's size has
 * been asserted.
 */
#include "engine/render/blob_shadows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/render_world.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

constexpr int GROUND = 8, LIVE = 11;

class BlobShadowsTest : public ::testing::Test {
protected:
    BlobShadowsTest() {
        view.eye = {0, 4, -8};
        // Centred half a unit down and one unit thick, so its top lies at y = 0 and a caster's y
        // is also its height above the ground.
        Box("Ground", {0, -0.5f, 0}, {20, 1, 40}, GROUND);
    }
    BoxCollider* Box(const char* name, Vec3 at, Vec3 size, int layer, bool trigger = false) {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(at);
        o->SetLayer(layer);
        auto* box = o->AddComponent<BoxCollider>();
        box->SetSize(size);
        box->SetIsTrigger(trigger);
        return box;
    }
    BlobShadow* Caster(Vec3 at) {
        SceneObject* o = scene.CreateObject("Caster");
        o->SetLayer(LIVE);
        o->GetTransform().SetPosition(at);
        auto* s = o->AddComponent<BlobShadow>();
        s->SetRadius(0.5f);
        s->SetOpacity(0.6f);
        s->SetFadeHeight(4);
        // Only bit 8 is set, so boxes on LIVE, the caster's own layer, can't receive the shadow.
        s->SetSurfaceLayers(LayerMask{1u << GROUND});
        return s;
    }
    std::vector<ShadowVertex> Build() {
        std::vector<ShadowVertex> out;
        scene.System<BlobShadows>().Build(view, 45, 170, out);
        return out;
    }
    Scene scene;
    FrameView view;
};

TEST_F(BlobShadowsTest, HigherCastersGetWiderFainterShadowsUntilTheFadeHeight) {
    struct Case {
        float height;
        bool drawn;
        // With f = height / 4, the expected alpha is 0.6 * (1 - f)^2 and the half width 0.5 * (1 +
        // 0.6 * f). At height 2, f is 0.5, which gives 0.15 and 0.65.
        float alpha, halfWidth;
    } cases[] = {
        {0, true, 0.6f, 0.5f},
        {2, true, 0.6f * 0.25f, 0.5f * 1.3f},
        {3, true, 0.6f * 0.25f * 0.25f, 0.5f * (1 + 0.6f * 0.75f)},
        {3.95f, false, 0, 0},  // all but faded: not worth a quad
        {4.5f, false, 0, 0},   // beyond the fade height: nothing below within reach
    };
    BlobShadow* caster = Caster({0, 0, 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.height);
        caster->GetTransform().SetPosition({1, c.height, 2});
        std::vector<ShadowVertex> v = Build();
        ASSERT_EQ(v.size(), c.drawn ? 6u : 0u);
        if (!c.drawn) continue;
        EXPECT_NEAR(v[0].alpha, c.alpha, 1e-4f);
        // Vertices 0 and 1 share a side of the quad, while 0 and 2 are opposite corners, so their
        // midpoint is its centre.
        EXPECT_NEAR((v[1].position - v[0].position).Length() / 2, c.halfWidth, 1e-4f);
        // Laid on the ground under the caster, just above it.
        const Vec3 centre = (v[0].position + v[2].position) * 0.5f;
        EXPECT_NEAR(centre.x, 1, 1e-4f);
        EXPECT_NEAR(centre.z, 2, 1e-4f);
        EXPECT_GT(centre.y, 0);
        EXPECT_LT(centre.y, 0.05f);
    }
}

TEST_F(BlobShadowsTest, FallsOnTheNearestSurfaceOfItsLayersOnlyAndFollowsASlope) {
    BlobShadow* caster = Caster({0, 3, 0});
    Box("Trigger", {0, 1, 0}, {2, 0.2f, 2}, GROUND, true);  // a pick-up zone: not a surface
    Box("Hero", {0, 2, 0}, {2, 0.2f, 2}, LIVE);              // not on the caster's layers
    std::vector<ShadowVertex> v = Build();
    ASSERT_EQ(v.size(), 6u);
    // Landing on either box in between would put the quad above y = 1.
    EXPECT_LT(v[0].position.y, 0.05f);

    // A ramp rising along +z: the quad lies in its plane.
    BoxCollider* ramp = Box("Ramp", {0, 1, 0}, {4, 0.2f, 6}, GROUND);
    ramp->GetTransform().SetEulerAngles({-20, 0, 0});
    v = Build();
    ASSERT_EQ(v.size(), 6u);
    const Vec3 normal = Cross(v[1].position - v[0].position, v[2].position - v[0].position).Normalized();
    // The absolute value accepts either winding of the triangle.
    EXPECT_NEAR(std::fabs(Dot(normal, ramp->GetTransform().Up())), 1, 1e-3f);

    caster->SetMinHeight(5);  // lying low: no shadow
    EXPECT_TRUE(Build().empty());
    // Reset first, so that the next empty result can come only from disabling the caster.
    caster->SetMinHeight(0);
    caster->SetEnabled(false);
    EXPECT_TRUE(Build().empty());
    EXPECT_EQ(scene.System<BlobShadows>().CasterCount(), 0u);
}

}  // namespace
}  // namespace engine
