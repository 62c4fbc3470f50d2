/*
 * Updates the camera sources, elects one to show and copies its final pose and field of view to
 * the driven output cameras. The election goes through both rosters with one shared best-so-far,
 * so state-driven and virtual cameras compete on equal terms. If nothing qualifies, the previous
 * output and the output cameras are left untouched.
 */
#include "engine/camera/camera_rig.h"

#include "engine/assets/type_registry.h"
#include "engine/camera/camera.h"
#include "engine/scene/transform.h"

namespace engine {

void CameraRig::LateFrame(Scene& scene) {
    const float dt = scene.GetClock().deltaTime;
    _virtualCameras.ForEach([dt](VirtualCamera& v, uint64_t) { v.UpdateCameraState(dt); });
    // Runs second because a state-driven camera copies or blends the states the virtual cameras
    // have just computed.
    _stateDriven.ForEach([dt](StateDrivenCamera& s, uint64_t) { s.UpdateCameraState(dt); });

    // The source to show: highest priority, then the one enabled last.
    StateDrivenCamera* bestDriven = nullptr;
    VirtualCamera* bestVirtual = nullptr;
    int bestPriority = 0;
    uint64_t bestStamp = 0;
    bool found = false;
    // Stamps come from one counter across the rosters: at priority 10, stamp 7 beats stamp 4, but
    // priority 11 beats both.
    auto better = [&](int priority, uint64_t stamp) {
        return !found || priority > bestPriority || (priority == bestPriority && stamp > bestStamp);
    };
    _stateDriven.ForEach([&](StateDrivenCamera& s, uint64_t stamp) {
        if (!s.HasState() || !better(s.Priority(), stamp)) return;
        bestDriven = &s;
        bestPriority = s.Priority();
        bestStamp = stamp;
        found = true;
    });
    _virtualCameras.ForEach([&](VirtualCamera& v, uint64_t stamp) {
        if (!better(v.Priority(), stamp)) return;
        bool managed = false;
        // This inner walk is allowed because it goes over a different roster from the outer one.
        _stateDriven.ForEach([&](StateDrivenCamera& s, uint64_t) { managed = managed || s.Manages(&v); });
        if (managed) return;
        // Must be cleared when a virtual camera wins, since the output choice below tests
        // bestDriven first.
        bestDriven = nullptr;
        bestVirtual = &v;
        bestPriority = v.Priority();
        bestStamp = stamp;
        found = true;
    });
    if (!found) return;
    _shownStateDriven = bestDriven;
    _shownVirtual = bestVirtual;
    _output = bestDriven ? bestDriven->State() : bestVirtual->State();
    _hasOutput = true;

    const Vec3 position = _output.FinalPosition();
    const Quat rotation = _output.FinalOrientation();
    _cameras.ForEach([&](Camera& c, uint64_t) {
        if (!c.RigDriven()) return;
        c.GetTransform().SetPosition(position);
        c.GetTransform().SetRotation(rotation);
        c.SetFieldOfView(_output.fieldOfView);
    });
}

void RegisterCameraTypes() {
    TypeRegistry::RegisterComponent<Camera>("Camera");
    TypeRegistry::RegisterComponent<VirtualCamera>("VirtualCamera");
    TypeRegistry::RegisterComponent<StateDrivenCamera>("StateDrivenCamera");
}

}  // namespace engine
