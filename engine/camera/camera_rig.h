// CameraRig: films the scene through virtual cameras, after late updates (Order 400,
// LateFrame), so it sees where this frame's code left every target.
//
// One frame of the rig:
//   1. every enabled virtual camera runs its pipeline (so a camera blended to or from is
//      always current);
//   2. every enabled state-driven camera picks its live camera and advances its blend;
//   3. the source with the highest priority is shown: a state-driven camera, or a virtual
//      camera that no state-driven camera manages (on equal priority, the one enabled last);
//      a change of source is a cut;
//   4. every enabled, rig-driven output Camera takes the shown state: transform and field
//      of view.
// The frame time is the scaled delta time: a paused game freezes damping and blends.
// Made by the scene on first use (`scene.System<CameraRig>()`); the components register
// themselves while enabled.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/camera/camera_state.h"
#include "engine/camera/state_driven_camera.h"
#include "engine/camera/virtual_camera.h"
#include "engine/scene/scene.h"

namespace engine {

class Camera;

class CameraRig final : public SceneSystem {
public:
    static constexpr int ORDER = 400;

    explicit CameraRig(Scene&) {}
    int Order() const override { return ORDER; }
    void LateFrame(Scene& scene) override;

    void Add(Camera* camera) { _cameras.Add(camera, ++_stamp); }
    void Remove(Camera* camera) { _cameras.Remove(camera); }
    void Add(VirtualCamera* vcam) { _virtualCameras.Add(vcam, ++_stamp); }
    void Remove(VirtualCamera* vcam) { _virtualCameras.Remove(vcam); }
    void Add(StateDrivenCamera* camera) { _stateDriven.Add(camera, ++_stamp); }
    void Remove(StateDrivenCamera* camera) { _stateDriven.Remove(camera); }

    // What the output cameras were given last; null before anything was shown.
    const CameraState* OutputState() const { return _hasOutput ? &_output : nullptr; }
    // The source shown last (one of the two is set, or neither).
    StateDrivenCamera* ShownStateDrivenCamera() const { return _shownStateDriven.Get(); }
    VirtualCamera* ShownVirtualCamera() const { return _shownVirtual.Get(); }

private:
    // A list that may change while the rig walks it (an extension's hook may enable or
    // disable cameras): removals leave holes, closed after the walk; additions wait a frame.
    template <class T>
    class Roster {
    public:
        void Add(T* item, uint64_t stamp) {
            for (const Entry& e : _entries)
                if (e.item == item) return;
            _entries.push_back({item, stamp});
        }
        void Remove(T* item) {
            for (size_t i = 0; i < _entries.size(); ++i) {
                if (_entries[i].item != item) continue;
                if (_walking) {
                    _entries[i].item = nullptr;
                    _holes = true;
                } else {
                    _entries.erase(_entries.begin() + static_cast<std::ptrdiff_t>(i));
                }
                return;
            }
        }
        // visit(T&, uint64_t stamp); a walk inside a walk of the same roster is not allowed.
        template <class F>
        void ForEach(F&& visit) {
            _walking = true;
            const size_t count = _entries.size();
            for (size_t i = 0; i < count; ++i)
                if (T* item = _entries[i].item) visit(*item, _entries[i].stamp);
            _walking = false;
            if (_holes) {
                std::erase_if(_entries, [](const Entry& e) { return e.item == nullptr; });
                _holes = false;
            }
        }

    private:
        struct Entry {
            T* item;
            uint64_t stamp;  // when it was enabled: breaks priority ties
        };
        std::vector<Entry> _entries;
        bool _walking = false;
        bool _holes = false;
    };

    Roster<Camera> _cameras;
    Roster<VirtualCamera> _virtualCameras;
    Roster<StateDrivenCamera> _stateDriven;
    CameraState _output;
    bool _hasOutput = false;
    uint64_t _stamp = 0;
    Handle<StateDrivenCamera> _shownStateDriven;
    Handle<VirtualCamera> _shownVirtual;
};

// Registers "Camera", "VirtualCamera" and "StateDrivenCamera" (repeated calls are harmless).
void RegisterCameraTypes();

}  // namespace engine
