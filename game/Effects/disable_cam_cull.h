// DisableCamCull: gives the scene's main camera a huge culling box, so that geometry the
// world bend brings into view is never dropped by frustum culling (bounds are tested unbent).
//
// The box is camera-aligned: 99999 units to each side and up and down, and 49999.5 in front
// of and behind the eye. It is rebuilt from the camera's current pose before every camera
// render, whichever camera is being drawn; the drawing projection is left alone.
#pragma once

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {
template <class T>
class FieldList;
class Camera;
class RenderWorld;
}  // namespace engine

class DisableCamCull : public engine::Component {
public:
    static constexpr float BOX_HALF_SIZE = 99999;
    static constexpr float BOX_NEAR = 0.001f;
    static constexpr float BOX_DEPTH = 99999;

    static void Reflect(engine::FieldList<DisableCamCull>&) {}

    // The culling matrix for a camera whose world-to-camera matrix is `worldToCamera`. Our
    // view looks down +z, so the box is shifted by +depth/2 on z to centre it on the eye.
    static engine::Mat4 CullingBox(const engine::Mat4& worldToCamera);

    void Start() override;
    void OnDestroy() override;

private:
    void OnBeginCameraRendering(engine::Camera& camera);

    engine::Handle<engine::Camera> _camera;
    // The system subscribed to, so unsubscribing does not make one (at scene teardown).
    engine::RenderWorld* _renderWorld = nullptr;
};
