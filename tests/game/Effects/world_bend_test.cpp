/*
 * Checks the three shader globals that WorldBend writes: origin, amount and falloff. A small view
 * built from a JSON document covers the writing each frame, the clearing on quit and the
 * unsubscribing on destruction; a full run then checks the authored values and the main camera's
 * culling. The globals outlive a scene, so the tests clear them around themselves and fill them
 * with a marker wherever a missing write could go unnoticed.
 */
#include "game/Effects/world_bend.h"

#include "../Core/hero_fixture.h"
#include "engine/camera/camera.h"
#include "engine/core/application_events.h"
#include "engine/render/render_world.h"
#include "engine/render/shader_globals.h"
#include "engine/render/world_bend.h"
#include "engine/scene/transform.h"

namespace {

using engine::Shader;
using engine::Vec3;
using engine::Vec4;

// A value no case expects. Against cleared globals, the zero-bend case would pass even if nothing
// were written.
constexpr Vec4 JUNK{7, 7, 7, 7};

void FillWithJunk() {
    Shader::SetGlobalVector(engine::BEND_ORIGIN, JUNK);
    Shader::SetGlobalVector(engine::BEND_AMOUNT, JUNK);
    Shader::SetGlobalVector(engine::BEND_FALLOFF, JUNK);
}

class WorldBendTest : public GameFixture {
protected:
    void SetUp() override {
        GameFixture::SetUp();
        Shader::ClearGlobals();
    }
    void TearDown() override {
        GameFixture::TearDown();
        // Cleared after the scene is torn down, since a test may end with the marker or a bend
        // still set.
        Shader::ClearGlobals();
    }

    // A view carrying a WorldBend whose target is its child "Hero", loaded as the game loads one.
    engine::SceneObject* Build(Vec3 amount, float falloff, Vec3 heroAt) {
        engine::Json doc = {
            {"type", "Template"},
            {"name", "Bend"},
            {"components",
             {{{"type", "WorldBend"}, {"_target", "Hero"}, {"_bendAmount", {amount.x, amount.y, amount.z}},
               {"_bendFalloff", falloff}}}},
            {"children", {{{"name", "Hero"}, {"position", {heroAt.x, heroAt.y, heroAt.z}}}}}};
        engine::SceneObject* view = engine::Resources::InstantiateDocument(*scene, doc, "Bend");
        // A plain expectation, because the fatal ASSERT macros only work in functions returning
        // void.
        EXPECT_NE(view, nullptr);
        return view;
    }
};

TEST_F(WorldBendTest, EveryFrameTheGlobalsFollowTheTargetEvenWithNoBend) {
    struct Case {
        const char* name;
        Vec3 amount;
        float falloff;
    };
    const Case cases[] = {
        {"zero bend: the world is drawn flat, yet the values are written", {0, 0, 0}, 0},
        {"down and sideways", {0.001f, -0.002f, 0}, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        engine::SceneObject* view = Build(c.amount, c.falloff, {1, 2, 3});
        engine::Transform& hero = *view->GetTransform().Children()[0];
        // The first pass checks that the values are written, the second that they follow: the hero
        // stands at z 3, then at z 8. The marker is put back each time, so a frame that writes
        // nothing fails.
        for (int frame = 0; frame < 2; ++frame) {
            FillWithJunk();
            Frames(1);
            Vec3 at = hero.Position();
            EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_ORIGIN), (Vec4{at.x, at.y, at.z, 0}));
            EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_AMOUNT), (Vec4{c.amount.x, c.amount.y, c.amount.z, 0}));
            EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_FALLOFF), (Vec4{c.falloff, 0, 0, 0}));
            hero.SetPosition(at + Vec3{0, 0, 5});  // the run goes on: the next frame follows
        }
        // Removed at once, so that this view is gone before the next case builds its own and
        // checks the same globals.
        scene->DestroyImmediate(view);
    }
}

TEST_F(WorldBendTest, QuittingLeavesNoBendBehind) {
    Build({0.001f, -0.002f, 0}, 12, {1, 2, 3});
    Frames(1);
    // Makes sure there is a bend to clear, or the zeros below would prove nothing.
    ASSERT_NE(Shader::GetGlobalFloat(engine::BEND_FALLOFF), 0);
    engine::Application::Quitting.Raise();
    EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_ORIGIN), Vec4{});
    EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_AMOUNT), Vec4{});
    EXPECT_EQ(Shader::GetGlobalFloat(engine::BEND_FALLOFF), 0);
}

TEST_F(WorldBendTest, ADestroyedViewKeepsTheValuesAndNoLongerHearsTheQuit) {
    // Compared as a difference, so other listeners already on the event do not matter.
    const size_t before = engine::Application::Quitting.HandlerCount();
    engine::SceneObject* view = Build({0.001f, -0.002f, 0}, 12, {1, 2, 3});
    Frames(1);
    EXPECT_EQ(engine::Application::Quitting.HandlerCount(), before + 1);
    scene->Destroy(view);
    // The destruction is complete after this frame, and with it the unsubscribing.
    Frames(1);
    EXPECT_EQ(engine::Application::Quitting.HandlerCount(), before);
    // Only quitting clears: a view going with its run leaves the next run's values alone.
    EXPECT_EQ(Shader::GetGlobalFloat(engine::BEND_FALLOFF), 12);
    // With the marker in place, a handler still listening would show itself by zeroing it.
    FillWithJunk();
    engine::Application::Quitting.Raise();
    EXPECT_EQ(Shader::GetGlobalVector(engine::BEND_AMOUNT), JUNK);
}

class AuthoredBendTest : public HeroFixture {
protected:
    void TearDown() override {
        HeroFixture::TearDown();
        Shader::ClearGlobals();
    }
};

TEST_F(AuthoredBendTest, TheRunBendsAroundTheHeroAndTheMainCameraCullsWithTheBigBox) {
    // Starts from cleared globals, so the values read below come from this run.
    Shader::ClearGlobals();
    StartRun();
    Frames(30);
    engine::SceneObject* hero = scene->FindPath("HeroView/HeroTransform");
    ASSERT_NE(hero, nullptr);
    Vec3 at = hero->GetTransform().Position();
    Vec4 origin = Shader::GetGlobalVector(engine::BEND_ORIGIN);
    // Compared with a small tolerance and after the frames are over: an origin taken before the
    // hero's last move would lag behind by one step.
    EXPECT_NEAR(origin.z, at.z, 1e-4f) << "the origin is where the Hero ended the frame";
    EXPECT_GT(origin.z, 2) << "the Hero has run";
    Vec4 amount = Shader::GetGlobalVector(engine::BEND_AMOUNT);
    EXPECT_LT(amount.y, 0) << "the track curves down away from the viewer";
    EXPECT_NE(amount.x, 0) << "and slightly sideways";
    EXPECT_GT(Shader::GetGlobalFloat(engine::BEND_FALLOFF), 0);

    engine::FrameView frame;
    // The aspect is that of a portrait screen, 9 wide to 16 high.
    scene->System<engine::RenderWorld>().BuildFrame(9.0f / 16, frame);
    ASSERT_NE(frame.camera, nullptr);
    EXPECT_EQ(frame.camera->GetSceneObject().Name(), "MainCamera");
    EXPECT_TRUE(frame.camera->HasCustomCullingMatrix());
    EXPECT_EQ(frame.culled, 0u) << "nothing the bend may bring into view is dropped";
}

}  // namespace
