/*
 * Turns the scene's signed-up renderers and lights into one FrameView per call. BuildFrame settles
 * the camera first, then the light and the bend, and only then tests the renderers, because both
 * visibility tests use the camera's matrices and the bend's axis follows the view direction. A
 * renderer stores its own index in the list, so it joins and leaves without a search. The lists
 * hold plain pointers, so whatever signs up must be removed before it is destroyed.
 */
#include "engine/render/render_world.h"

#include <algorithm>
#include <array>

#include "engine/camera/camera.h"
#include "engine/render/interpolation.h"
#include "engine/render/mesh_renderer.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

namespace {
// Built once, on the first call, and indexed by the enum's value, so PrimitiveType must keep
// running from 0 without gaps. The bounds come from detail 0 and stand for every detail level.
const std::array<CullBounds, PRIMITIVE_TYPE_COUNT>& PrimitiveBounds() {
    static const std::array<CullBounds, PRIMITIVE_TYPE_COUNT> bounds = [] {
        std::array<CullBounds, PRIMITIVE_TYPE_COUNT> b;
        for (int i = 0; i < PRIMITIVE_TYPE_COUNT; ++i) b[i] = BuildPrimitive(static_cast<PrimitiveType>(i)).bounds;
        return b;
    }();
    return bounds;
}
}  // namespace

void RenderWorld::Add(MeshRenderer* r) {
    if (r->_slot >= 0) return;
    r->_slot = static_cast<int>(_renderers.size());
    _renderers.push_back(r);
}

void RenderWorld::Remove(MeshRenderer* r) {
    if (r->_slot < 0) return;
    // Swap with the last: the draw order of opaque things does not matter.
    MeshRenderer* last = _renderers.back();
    // With four renderers, removing slot 1 moves the one in slot 3 there. When r is itself the
    // last, these lines write it onto itself, which is why its slot is reset to -1 only at the
    // end.
    _renderers[static_cast<size_t>(r->_slot)] = last;
    last->_slot = r->_slot;
    _renderers.pop_back();
    r->_slot = -1;
}

void RenderWorld::Add(Light* light) {
    if (std::find(_lights.begin(), _lights.end(), light) == _lights.end()) _lights.push_back(light);
}

// Keeps the order of the remaining lights, unlike the swap used for renderers, because the first
// in the list lights the scene.
void RenderWorld::Remove(Light* light) { std::erase(_lights, light); }

Camera* RenderWorld::FindCamera() {
    Camera* cached = _camera.Get();
    // A scan walks the whole tree, so it runs only when the kept camera is gone or off, or
    // objects came or went (a camera may be among them).
    if (cached && cached->IsActiveAndEnabled() && _cameraScanObjects == _scene.ObjectCount()) return cached;
    _cameraScanObjects = _scene.ObjectCount();
    Camera* found = nullptr;
    _scene.ForEachObject([&found](SceneObject& object) {
        // The callback cannot stop the walk, so after the first match the remaining visits return
        // at once.
        if (found || !object.ActiveInHierarchy()) return;
        if (Camera* c = object.GetComponent<Camera>(); c && c->Enabled()) found = c;
    });
    _camera = Handle<Camera>(found);
    return found;
}

void RenderWorld::BuildFrame(float aspect, FrameView& out) {
    Camera* camera = FindCamera();
    out.camera = camera;
    Mat4 culling;
    Vec3 forward;
    if (camera) {
        camera->SetAspect(aspect);
        // Raised after the aspect is set and before any matrix is read, so handlers see the final
        // aspect and their changes reach this frame.
        BeginCameraRendering.Raise(*camera);
        out.view = camera->WorldToCameraMatrix();
        out.projection = camera->ProjectionMatrix();
        out.eye = camera->GetTransform().Position();
        forward = camera->GetTransform().Forward();
        culling = camera->CullingMatrix();
    } else {
        out.view = Mat4::LookAt(DEFAULT_EYE, DEFAULT_TARGET, Vec3::Up());
        out.projection = Mat4::Perspective(60, aspect, 0.3f, 1000);
        out.eye = DEFAULT_EYE;
        forward = (DEFAULT_TARGET - DEFAULT_EYE).Normalized();
        culling = out.projection * out.view;
    }

    if (!_lights.empty()) {
        const Light& light = *_lights.front();
        out.lightDirection = light.GetTransform().Forward().Normalized();
        out.lightColor = light.GetColor();
        out.lightIntensity = light.Intensity();
    } else {
        out.lightDirection = Vec3(DEFAULT_LIGHT_DIRECTION).Normalized();
        out.lightColor = {1, 1, 1, 1};
        out.lightIntensity = 1;
    }
    out.bend = BendFromGlobals(BendAxisOf(forward));

    out.items.clear();
    out.culled = 0;
    out.outOfView = 0;
    const Mat4 viewProjection = out.projection * out.view;
    const auto& bounds = PrimitiveBounds();
    for (const MeshRenderer* r : _renderers) {
        // The same matrix serves the bounds, the detail choice and the drawing, so a renderer is
        // tested exactly where it is drawn.
        const Mat4 model = DrawInterpolation::DrawnMatrix(r->GetTransform());
        const CullBounds world = TransformBounds(model, bounds[static_cast<size_t>(r->_type)]);
        if (!BoundsVisible(culling, world)) {
            ++out.culled;
            continue;
        }
        // A wide culling volume keeps what the bend may bring into view; what it does not
        // bring there would only cost vertex work.
        if (!BoundsVisible(viewProjection, BendBounds(world, out.bend))) {
            ++out.outOfView;
            continue;
        }
        const bool round = r->_type == PrimitiveType::Cylinder || r->_type == PrimitiveType::Capsule ||
                           r->_type == PrimitiveType::Sphere;
        const int detail = round ? RoundDetailFor(model, out.eye) : 0;
        out.items.push_back({r->_type, static_cast<uint8_t>(detail), model, r->_color, r->_emission});
    }
}

}  // namespace engine
