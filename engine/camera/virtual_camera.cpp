#include "engine/camera/virtual_camera.h"

#include <cmath>

#include "engine/assets/field_codec.h"
#include "engine/camera/camera_rig.h"
#include "engine/render/interpolation.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"

namespace engine {

namespace {

// The rotation whose +z is `forward` and whose +y leans to `up` (left-handed, as the world).
bool LookRotation(Vec3 forward, Vec3 up, Quat& out) {
    Vec3 z = forward.Normalized();
    Vec3 x = Cross(up, z);
    if (z.SqrLength() < 1e-12f || x.SqrLength() < 1e-12f) return false;  // no direction, or straight up
    x = x.Normalized();
    Vec3 y = Cross(z, x);
    // Matrix to quaternion; columns are x, y, z (element m_rc = column c's component r).
    float m00 = x.x, m11 = y.y, m22 = z.z;
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1) * 2;
        q = {(y.z - z.y) / s, (z.x - x.z) / s, (x.y - y.x) / s, s / 4};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1 + m00 - m11 - m22) * 2;
        q = {s / 4, (y.x + x.y) / s, (z.x + x.z) / s, (y.z - z.y) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1 + m11 - m00 - m22) * 2;
        q = {(y.x + x.y) / s, s / 4, (z.y + y.z) / s, (z.x - x.z) / s};
    } else {
        float s = std::sqrt(1 + m22 - m00 - m11) * 2;
        q = {(z.x + x.z) / s, (z.y + y.z) / s, s / 4, (x.y - y.x) / s};
    }
    out = q.Normalized();
    return true;
}

// Moves `from` towards `to` so that `seconds` close 99% of the gap, whatever the frame rate.
float Damp(float from, float to, float seconds, float deltaTime) {
    if (!(seconds > 0)) return to;
    if (!(deltaTime > 0)) return from;
    return to + (from - to) * std::pow(0.01f, deltaTime / seconds);
}

}  // namespace

void VirtualCamera::Reflect(FieldList<VirtualCamera>& f) {
    f.Field("_priority", &VirtualCamera::_priority)
        .Field("_follow", &VirtualCamera::_follow)
        .Field("_lookAt", &VirtualCamera::_lookAt)
        .Field("_followOffset", &VirtualCamera::_followOffset)
        .Field("_damping", &VirtualCamera::_damping)
        .Field("_lookAtOffset", &VirtualCamera::_lookAtOffset)
        .Field("_fieldOfView", &VirtualCamera::_fieldOfView);
}

void VirtualCamera::OnCreate() {
    _state.rawPosition = GetTransform().Position();
    _state.rawOrientation = GetTransform().Rotation();
    _state.fieldOfView = _fieldOfView;
}

void VirtualCamera::OnEnable() {
    _stateValid = false;
    _rig = &GetScene().System<CameraRig>();
    _rig->Add(this);
}

void VirtualCamera::OnDisable() {
    if (_rig) _rig->Remove(this);
    _rig = nullptr;
}

void VirtualCamera::Body(float deltaTime) {
    Transform* follow = _follow.Get();
    if (!follow) {
        _state.rawPosition = GetTransform().Position();
        return;
    }
    Vec3 desired = DrawInterpolation::DrawnPosition(*follow) + _followOffset;
    if (!_stateValid) {
        _state.rawPosition = desired;
        return;
    }
    Vec3& p = _state.rawPosition;
    for (int axis = 0; axis < 3; ++axis) p[axis] = Damp(p[axis], desired[axis], _damping[axis], deltaTime);
}

void VirtualCamera::Aim() {
    _state.hasLookAt = false;
    Transform* lookAt = _lookAt.Get();
    if (!lookAt) {
        _state.rawOrientation = GetTransform().Rotation();
        return;
    }
    _state.referenceLookAt = DrawInterpolation::DrawnPosition(*lookAt) + _lookAtOffset;
    _state.hasLookAt = true;
    Quat facing;
    // Standing on the point (or straight above it) keeps the last orientation.
    if (LookRotation(_state.referenceLookAt - _state.rawPosition, Vec3::Up(), facing)) _state.rawOrientation = facing;
}

void VirtualCamera::FindExtensions() {
    const SceneObject& object = GetSceneObject();
    _extensions.clear();
    for (const auto& component : object.Components())
        if (auto* extension = dynamic_cast<CameraExtension*>(component.get())) _extensions.push_back(extension);
    _extensionsStamp = object.ComponentsStamp();
    _extensionsFound = true;
}

void VirtualCamera::RunExtensions(CameraStage stage, float deltaTime) {
    const SceneObject& object = GetSceneObject();
    if (!_extensionsFound || _extensionsStamp != object.ComponentsStamp()) FindExtensions();
    for (size_t i = 0; i < _extensions.size(); ++i) {
        CameraExtension* extension = _extensions[i];
        if (!extension->Enabled()) continue;
        extension->PostPipelineStageCallback(*this, stage, _state, deltaTime);
        // A hook may add components: they join the end of the list (removal waits for the
        // frame's end), so one added here still runs in this stage, after the others.
        if (_extensionsStamp != object.ComponentsStamp()) FindExtensions();
    }
}

void VirtualCamera::UpdateCameraState(float deltaTime) {
    _state.positionCorrection = {};
    _state.orientationCorrection = Quat::Identity();
    Body(deltaTime);
    RunExtensions(CameraStage::Body, deltaTime);
    Aim();
    RunExtensions(CameraStage::Aim, deltaTime);
    _state.fieldOfView = _fieldOfView;
    RunExtensions(CameraStage::Finalize, deltaTime);
    _stateValid = true;
    Transform& t = GetTransform();
    t.SetPosition(_state.rawPosition);
    t.SetRotation(_state.rawOrientation);
}

}  // namespace engine
