// VirtualCamera: one way of filming the scene, computed every frame by the camera rig.
//
// The pipeline of one update:
//   Body      with a follow target, the position moves to the target's world position plus
//             `_followOffset` (world axes), each axis damped on its own; without one (or once
//             it is gone) the position stays that of the camera's own transform.
//   Aim       with a look-at target, the camera turns to face the target's world position
//             plus `_lookAtOffset`, seen from where Body (and its extensions) put it; without
//             one the rotation stays that of the camera's own transform.
//   Finalize  the lens: the field of view.
// After every stage each enabled CameraExtension on the same object may change the state.
// The raw pose is written back to the camera's transform, so a camera left without targets
// stays where it was; corrections are not written back and never accumulate.
//
// Damping is in seconds: the time to close 99% of a gap. It follows the scaled frame time,
// frame-rate independent; 0 follows at once. The first update after the camera is enabled
// places it without damping.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/camera/camera_state.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {

template <class T>
class FieldList;
class CameraExtension;
class CameraRig;
class Transform;

class VirtualCamera : public Component {
public:
    static void Reflect(FieldList<VirtualCamera>& f);

    int Priority() const { return _priority; }
    void SetPriority(int priority) { _priority = priority; }
    Transform* Follow() const { return _follow.Get(); }
    void SetFollow(Transform* target) { _follow = target; }
    Transform* LookAt() const { return _lookAt.Get(); }
    void SetLookAt(Transform* target) { _lookAt = target; }
    Vec3 FollowOffset() const { return _followOffset; }
    void SetFollowOffset(Vec3 offset) { _followOffset = offset; }
    Vec3 Damping() const { return _damping; }
    void SetDamping(Vec3 seconds) { _damping = seconds; }
    Vec3 LookAtOffset() const { return _lookAtOffset; }
    void SetLookAtOffset(Vec3 offset) { _lookAtOffset = offset; }
    float FieldOfView() const { return _fieldOfView; }
    void SetFieldOfView(float degrees) { _fieldOfView = degrees; }

    // The state of the last update (before the first: the transform's pose).
    const CameraState& State() const { return _state; }
    // Runs the pipeline once; the rig calls it every frame while the camera is enabled.
    void UpdateCameraState(float deltaTime);
    // The next update places the camera without damping (after a cut or a teleport).
    void Snap() { _stateValid = false; }

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void Body(float deltaTime);
    void Aim();
    void RunExtensions(CameraStage stage, float deltaTime);
    void FindExtensions();

    int _priority = 10;
    Handle<Transform> _follow;
    Handle<Transform> _lookAt;
    Vec3 _followOffset{0, 5, -10};
    Vec3 _damping{};
    Vec3 _lookAtOffset{};
    float _fieldOfView = 60;

    CameraState _state;
    bool _stateValid = false;
    // The extensions on the object, in component order, found again only when its
    // components change (see SceneObject::ComponentsStamp).
    std::vector<CameraExtension*> _extensions;
    uint32_t _extensionsStamp = 0;
    bool _extensionsFound = false;
    CameraRig* _rig = nullptr;
};

// Changes what the virtual camera on the same object computes, after each stage of its
// pipeline. Derived types are the game's (a pinned height, a no-op).
class CameraExtension : public Component {
public:
    virtual void PostPipelineStageCallback(VirtualCamera& vcam, CameraStage stage, CameraState& state,
                                           float deltaTime) = 0;
    VirtualCamera* GetVirtualCamera() const { return GetComponent<VirtualCamera>(); }
};

}  // namespace engine
