/*
 * Overrides the scene camera's culling matrix through a render-world event. Start looks up the
 * camera and subscribes, each event recomputes the matrix from the camera's pose, and OnDestroy
 * unsubscribes through the same render-world pointer, which is null if Start never ran.
 */
#include "game/Effects/disable_cam_cull.h"

#include "engine/camera/camera.h"
#include "engine/core/log.h"
#include "engine/render/render_world.h"
#include "engine/render/world_bend.h"
#include "engine/scene/scene_object.h"

engine::Mat4 DisableCamCull::CullingBox(const engine::Mat4& worldToCamera) {
    using engine::Mat4;
    // Built once, as it depends only on constants. View z is moved by 49999.5 before clipping, so
    // depths from about -49999.5 to 49999.5 land between the near and far planes.
    static const Mat4 BOX =
        engine::OrthographicClip(-BOX_HALF_SIZE, BOX_HALF_SIZE, -BOX_HALF_SIZE, BOX_HALF_SIZE, BOX_NEAR,
                                 BOX_DEPTH) *
        Mat4::TRS({0, 0, BOX_DEPTH / 2}, engine::Quat::Identity(), {1, 1, 1});
    return BOX * worldToCamera;
}

void DisableCamCull::Start() {
    _renderWorld = &GetScene().System<engine::RenderWorld>();
    _camera = _renderWorld->FindCamera();
    if (!_camera) engine::Log::Error("DisableCamCull: the scene has no camera; culling stays as it is");
    _renderWorld->BeginCameraRendering.Add<&DisableCamCull::OnBeginCameraRendering>(this);
}

void DisableCamCull::OnDestroy() {
    if (_renderWorld) _renderWorld->BeginCameraRendering.Remove<&DisableCamCull::OnBeginCameraRendering>(this);
    _renderWorld = nullptr;
}

void DisableCamCull::OnBeginCameraRendering(engine::Camera&) {
    // Always the camera found at start, whichever one is about to be drawn.
    if (engine::Camera* camera = _camera.Get()) camera->SetCullingMatrix(CullingBox(camera->WorldToCameraMatrix()));
}
