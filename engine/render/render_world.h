// RenderWorld: what a frame draws, gathered as plain data that any backend (or a test) reads.
//
// The scene's MeshRenderers and Lights sign up here while enabled (`scene.System<RenderWorld>()`).
// BuildFrame picks the camera, raises BeginCameraRendering (effects may set its culling
// matrix then), reads the bend from the global shader values and lists every renderer
// whose bounds pass the culling test and, bent, reach into the picture. Steady state allocates nothing: `FrameView` keeps its
// storage from frame to frame.
//
// The camera: the first enabled Camera in the scene (the one the camera rig drives); with
// none, a default one behind and above the origin looking down the track.
#pragma once

#include <cstddef>
#include <vector>

#include "engine/events/event.h"
#include "engine/math/math.h"
#include "engine/render/primitive_mesh.h"
#include "engine/render/world_bend.h"
#include "engine/scene/handle.h"
#include "engine/scene/scene.h"

namespace engine {

class Camera;
class Light;
class MeshRenderer;

struct DrawItem {
    PrimitiveType mesh;
    uint8_t detail;  // round primitives: see RoundDetailFor; 0 for the others
    Mat4 model;
    Color color;
    Color emission;
};

struct FrameView {
    Mat4 view, projection;
    Vec3 eye;
    Vec3 lightDirection{0, -1, 0};  // where the light travels (unit)
    Color lightColor{1, 1, 1, 1};
    float lightIntensity = 1;
    BendParams bend;
    const Camera* camera = nullptr;  // nullptr: the default camera
    std::vector<DrawItem> items;
    size_t culled = 0;     // outside the camera's culling volume
    size_t outOfView = 0;  // inside it, but wholly outside the picture once bent: not listed
};

class RenderWorld final : public SceneSystem {
public:
    static constexpr int ORDER = 900;
    // The default camera when the scene has none.
    static constexpr Vec3 DEFAULT_EYE{0, 6, -10};
    static constexpr Vec3 DEFAULT_TARGET{0, 1, 6};
    // The light when the scene has none: from above, behind the viewer's left shoulder.
    static constexpr Vec3 DEFAULT_LIGHT_DIRECTION{0.35f, -0.8f, 0.5f};

    explicit RenderWorld(Scene& scene) : _scene(scene) {}
    int Order() const override { return ORDER; }

    // Raised for the camera about to be drawn, before its culling matrix is read.
    Event<Camera&> BeginCameraRendering;

    // Fills `out` for a picture of `aspect` (width over height); the camera's aspect is set to it.
    void BuildFrame(float aspect, FrameView& out);

    // The camera BuildFrame draws from (nullptr: the default one).
    Camera* FindCamera();

    size_t RendererCount() const { return _renderers.size(); }

private:
    friend class MeshRenderer;
    friend class Light;
    void Add(MeshRenderer* renderer);
    void Remove(MeshRenderer* renderer);
    void Add(Light* light);
    void Remove(Light* light);

    Scene& _scene;
    std::vector<MeshRenderer*> _renderers;
    std::vector<Light*> _lights;  // the first one lights the scene
    Handle<Camera> _camera;
    size_t _cameraScanObjects = static_cast<size_t>(-1);
};

}  // namespace engine
