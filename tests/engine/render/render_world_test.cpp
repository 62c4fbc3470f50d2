/*
 * Checks how a scene is turned into the list of things to draw for one frame, and how render
 * settings are read from JSON. The fixture makes a scene with one camera; a test adds objects,
 * builds a frame and inspects the resulting view: its items, the counts of those left out, the
 * camera pose, the light and the bend. The bend does not come from the scene but from global
 * shader values, which outlive a scene and are shared between tests. The last tests need no
 * fixture and go through the settings reader and the resource loader.
 */
#include "engine/render/render_world.h"

#include <gtest/gtest.h>

#include "engine/assets/resources.h"
#include "engine/assets/type_registry.h"
#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_settings.h"
#include "engine/render/shader_globals.h"
#include "engine/scene/scene.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

class RenderWorldTest : public ::testing::Test {
protected:
    // The globals are cleared here as well as in the destructor, so a bend set by an earlier test
    // cannot shift what this one sees.
    RenderWorldTest() {
        RegisterEngineTypes();
        Shader::ClearGlobals();
        SceneObject* eye = scene.CreateObject("MainCamera");
        camera = eye->AddComponent<Camera>();
        camera->SetRigDriven(false);
        // Unrotated, the camera looks along +z. From z = -10 an object at z = 5 is 15 ahead, and
        // one at z = -30 is 20 behind.
        eye->GetTransform().SetPosition({0, 0, -10});
    }
    ~RenderWorldTest() override { Shader::ClearGlobals(); }

    MeshRenderer* Add(const char* name, Vec3 position, PrimitiveType mesh = PrimitiveType::Box) {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(position);
        auto* r = o->AddComponent<MeshRenderer>();
        r->SetMesh(mesh);
        return r;
    }
    // Each call fills a new view, so no list storage carries over between calls. A test about
    // reuse has to keep its own view and call BuildFrame directly.
    FrameView Build(float aspect = 1) {
        FrameView frame;
        scene.System<RenderWorld>().BuildFrame(aspect, frame);
        return frame;
    }

    Scene scene;
    Camera* camera;
};

TEST_F(RenderWorldTest, OnlyEnabledActiveRenderersInsideTheCullingVolumeAreListed) {
    MeshRenderer* ahead = Add("Ahead", {0, 0, 5});
    ahead->SetColor({1, 0, 0, 1});
    ahead->GetTransform().SetLocalScale({2, 3, 4});
    Add("Behind", {0, 0, -30});
    Add("FarSide", {500, 0, 5});
    Add("Off", {0, 0, 6})->SetEnabled(false);
    Add("Hidden", {0, 0, 7})->GetSceneObject().SetActive(false);

    FrameView frame = Build();
    ASSERT_EQ(frame.items.size(), 1u);
    // Only Behind and FarSide count as culled. Off and Hidden are dropped without being counted,
    // as the count is of live renderers outside the volume.
    EXPECT_EQ(frame.culled, 2u);
    EXPECT_EQ(frame.camera, camera);
    EXPECT_EQ(frame.items[0].color, (Color{1, 0, 0, 1}));
    EXPECT_EQ(frame.items[0].model.m[1][1], 3) << "the model matrix carries the object's scale";
    // The translation sits in m[3], so m[3][2] is the object's z.
    EXPECT_EQ(frame.items[0].model.m[3][2], 5);

    // Destroyed at the end of a frame: gone from the next list, and the rest stays right.
    scene.Destroy(&ahead->GetSceneObject());
    // Destroy only marks the object; running a frame is what removes it, and without this the next
    // list would still hold it.
    scene.Frame(HEADLESS_FRAME_TIME);
    frame = Build();
    EXPECT_TRUE(frame.items.empty());
    EXPECT_EQ(frame.culled, 2u);
    // The two left are Behind and FarSide: the switched-off and hidden renderers are not in this
    // count either.
    EXPECT_EQ(scene.System<RenderWorld>().RendererCount(), 2u);
}

// Two tests decide whether an object is listed: the culling volume, which a handler may replace,
// and then the picture itself with the bend applied. An object that fails the first counts in
// culled, one that fails only the second in outOfView.
TEST_F(RenderWorldTest, ABeginCameraHandlerCanWidenTheCullingVolumeForThatVeryFrame) {
    Add("FarSide", {500, 0, 505});
    struct Widen {
        int calls = 0;
        Camera* seen = nullptr;
        void On(Camera& c) {
            ++calls;
            seen = &c;
            c.SetCullingMatrix(OrthographicClip(-1000, 1000, -1000, 1000, 0.001f, 1000));
        }
    } widen;
    scene.System<RenderWorld>().BeginCameraRendering.Add<&Widen::On>(&widen);
    FrameView frame = Build(0.5f);
    EXPECT_EQ(widen.calls, 1);
    EXPECT_EQ(widen.seen, camera);
    EXPECT_EQ(frame.culled, 0u) << "the widened volume keeps it";
    EXPECT_EQ(frame.outOfView, 1u) << "unbent, it is still nowhere in the picture";
    // The bend brings it in: sideways by 0.002 * (505 - 10)^2, about 490.
    Shader::SetGlobalVector(BEND_AMOUNT, {-0.002f, 0, 0, 0});
    Shader::SetGlobalFloat(BEND_FALLOFF, 10);
    frame = Build(0.5f);
    EXPECT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(camera->Aspect(), 0.5f) << "the camera takes the picture's shape";
    // The handler is held by pointer and the scene outlives this local, so it must be removed
    // before the test body ends.
    scene.System<RenderWorld>().BeginCameraRendering.Remove<&Widen::On>(&widen);
}

TEST_F(RenderWorldTest, TheFrameCarriesTheLightTheBendAndTheCameraPose) {
    SceneObject* sun = scene.CreateObject("Sun");
    sun->GetTransform().SetRotation(Quat::Euler({90, 0, 0}));  // forward turned straight down
    Light* light = sun->AddComponent<Light>();
    light->SetColor({1, 0.5f, 0.25f, 1});
    light->SetIntensity(2);
    Shader::SetGlobalVector(BEND_ORIGIN, {0, 0, 3, 0});
    Shader::SetGlobalVector(BEND_AMOUNT, {0, -0.01f, 0, 0});
    Shader::SetGlobalFloat(BEND_FALLOFF, 10);

    FrameView frame = Build();
    EXPECT_NEAR(frame.lightDirection.y, -1, 1e-5f);
    EXPECT_EQ(frame.lightColor, (Color{1, 0.5f, 0.25f, 1}));
    // Intensity travels beside the colour and is not multiplied into it: the colour above is still
    // the one that was set.
    EXPECT_EQ(frame.lightIntensity, 2);
    EXPECT_EQ(frame.bend.origin.z, 3);
    EXPECT_EQ(frame.bend.amount.y, -0.01f);
    EXPECT_EQ(frame.bend.falloff, 10);
    // No axis was set, so this is the default, +z.
    EXPECT_NEAR(frame.bend.axis.z, 1, 1e-6f);
    EXPECT_EQ(frame.eye, (Vec3{0, 0, -10}));

    sun->SetActive(false);
    frame = Build();
    EXPECT_NEAR(frame.lightDirection.Length(), 1, 1e-5f);
    EXPECT_LT(frame.lightDirection.y, 0) << "with no light the default one shines from above";
}

TEST_F(RenderWorldTest, WithNoCameraTheDefaultOneLooksDownTheTrackFromBehindAndAbove) {
    Add("AtTheOrigin", {0, 0, 0});
    camera->SetEnabled(false);
    FrameView frame = Build();
    EXPECT_EQ(frame.camera, nullptr);
    EXPECT_EQ(frame.eye, RenderWorld::DEFAULT_EYE);
    EXPECT_LT(frame.eye.z, 0);
    EXPECT_GT(frame.eye.y, 0);
    EXPECT_EQ(frame.items.size(), 1u);

    // A camera that comes later is found.
    SceneObject* late = scene.CreateObject("LateCamera");
    Camera* second = late->AddComponent<Camera>();
    late->GetTransform().SetPosition({0, 0, -5});
    EXPECT_EQ(Build().camera, second);
    // Both cameras are on for a moment, but no frame is built until the second is off, so the
    // world still holds the second one when it has to search again.
    camera->SetEnabled(true);
    second->SetEnabled(false);
    EXPECT_EQ(Build().camera, camera) << "the kept camera switched off: look again";
}

TEST_F(RenderWorldTest, SteadyFramesReuseTheListsStorage) {
    for (int i = 0; i < 50; ++i) Add("Box", {0, 0, static_cast<float>(i)});
    FrameView frame;
    RenderWorld& world = scene.System<RenderWorld>();
    world.BuildFrame(1, frame);
    const DrawItem* storage = frame.items.data();
    // Rebuilding into the same view must replace the items, not append to them: the size stays 50
    // after six builds, and the unchanged pointer shows that nothing was reallocated.
    for (int i = 0; i < 5; ++i) world.BuildFrame(1, frame);
    EXPECT_EQ(frame.items.data(), storage);
    EXPECT_EQ(frame.items.size(), 50u);
}

TEST_F(RenderWorldTest, AuthoredRenderersReadTheirFieldsAndAnUnknownMeshIsReported) {
    // Body is the one figure that can be drawn at first: Off is disabled, and "Cube" is not a mesh
    // name (the box is "Box"). The colours give three numbers, and alpha is filled in as 1.
    const Json doc = Json::parse(R"({"type": "Template", "name": "Figure", "children": [
        {"name": "Body", "position": [0, 1, 5], "components": [
          {"type": "MeshRenderer", "_mesh": "Capsule", "_color": [0.2, 0.4, 0.6], "_emission": [0.5, 0, 0],
           "_castShadow": false}]},
        {"name": "Off", "position": [0, 1, 5], "components": [
          {"type": "MeshRenderer", "_mesh": "Sphere", "enabled": false}]},
        {"name": "Typo", "position": [0, 1, 5], "components": [{"type": "MeshRenderer", "_mesh": "Cube"}]},
        {"name": "Sun", "components": [{"type": "Light", "_color": [1, 1, 0], "_intensity": 0.5}]}]})");
    Log::StartCapture();
    std::string error;
    ASSERT_NE(Resources::InstantiateDocument(scene, doc, "test figure", nullptr, &error), nullptr) << error;
    // Capture ends before the first build, so the single expected line comes from instantiation.
    const std::vector<std::string> log = Log::StopCapture();

    FrameView frame = Build();
    ASSERT_EQ(frame.items.size(), 1u);
    EXPECT_EQ(frame.items[0].mesh, PrimitiveType::Capsule);
    EXPECT_EQ(frame.items[0].color, (Color{0.2f, 0.4f, 0.6f, 1}));
    EXPECT_EQ(frame.items[0].emission, (Color{0.5f, 0, 0, 1}));
    EXPECT_EQ(frame.lightIntensity, 0.5f);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_NE(log[0].find("Figure/Typo"), std::string::npos) << log[0];
    EXPECT_NE(log[0].find("Cube"), std::string::npos) << log[0];

    scene.FindPath("Typo")->GetComponent<MeshRenderer>()->SetMesh(PrimitiveType::Box);
    // Body and the repaired Typo; Off stays disabled.
    EXPECT_EQ(Build().items.size(), 2u) << "a mesh set in code repairs it";
}

TEST(RenderSettings, MembersAreOptionalAndBadOnesAreRefused) {
    RenderSettings s;
    std::string error;
    ASSERT_TRUE(RenderSettings::Read(Json::parse(R"({"type": "RenderSettings", "fogStart": 10, "fogEnd": 20,
                                                     "ambient": [0.1, 0.2, 0.3]})"), s, &error)) << error;
    EXPECT_EQ(s.fogStart, 10);
    EXPECT_EQ(s.ambient, (Color{0.1f, 0.2f, 0.3f, 1}));
    EXPECT_EQ(s.skyTop, RenderSettings{}.skyTop) << "missing members keep their defaults";

    // In order: a colour of two numbers, a colour given as text, a colour with a non-number
    // inside, a distance given as text, and a fog range of no length, since the end must lie
    // beyond the start.
    const char* bad[] = {R"({"skyTop": [1, 1]})", R"({"fogColor": "blue"})", R"({"ambient": [1, "x", 1]})",
                         R"({"fogStart": "far"})", R"({"fogStart": 50, "fogEnd": 50})"};
    for (const char* text : bad) {
        RenderSettings out;
        // Emptied so that a message left by the previous document cannot satisfy the check below.
        error.clear();
        EXPECT_FALSE(RenderSettings::Read(Json::parse(text), out, &error)) << text;
        EXPECT_NE(error.find("RenderSettings"), std::string::npos) << text << ": " << error;
    }
}

TEST(RenderSettings, TheShippedSettingsAndShowcaseLoad) {
    // There is no fixture here to register the component types, and the showcase's components are
    // created by type name.
    RegisterEngineTypes();
    std::string error;
    ASSERT_NE(Resources::Load<RenderSettings>(RenderSettings::PATH, &error), nullptr) << error;
    Scene scene;
    SceneObject* showcase = Resources::Instantiate(scene, "GameResources/Test/Showcase", nullptr, &error);
    ASSERT_NE(showcase, nullptr) << error;
    EXPECT_GT(scene.System<RenderWorld>().RendererCount(), 5u);
}

}  // namespace
}  // namespace engine
