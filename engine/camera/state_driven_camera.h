// StateDrivenCamera: picks one of several virtual cameras by the state an animator is in.
//
// Every frame (in the camera rig, after late updates) it reads the current state of layer 0
// of `_animatedTarget` and looks it up in `_instructions`: the first instruction naming that
// state gives the camera to show and the blend, in seconds, to reach it. A state with no
// instruction (or whose camera is gone or disabled) keeps the camera that is live; until a
// state names one, and whenever the live camera goes, the live camera is the instructions'
// camera of highest priority (the first of equals), cut to at once.
//
// A blend goes from the camera that was live (still updated, so the blend follows it) to the
// new one, eased in and out. A switch during a blend starts from what is on screen at that
// moment, so the picture never jumps. The first camera, and a blend of 0, cut.
#pragma once

#include <string>
#include <vector>

#include "engine/camera/camera_state.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {

template <class T>
class FieldList;
class Animator;
class CameraRig;
class VirtualCamera;

// Authored as {"state": "PlayStateStatic", "camera": "Cameras/Static", "blend": 0.5}.
struct StateDrivenInstruction {
    std::string state;
    Handle<VirtualCamera> camera;
    float blend = 0;  // seconds
};

class StateDrivenCamera : public Component {
public:
    static void Reflect(FieldList<StateDrivenCamera>& f);

    int Priority() const { return _priority; }
    void SetPriority(int priority) { _priority = priority; }
    Animator* AnimatedTarget() const;
    void SetAnimatedTarget(Animator* target);
    const std::vector<StateDrivenInstruction>& Instructions() const { return _instructions; }
    void AddInstruction(std::string state, VirtualCamera* camera, float blendSeconds);
    // Whether `camera` is one of this camera's choices (the rig then shows it only through it).
    bool Manages(const VirtualCamera* camera) const;

    VirtualCamera* LiveCamera() const;
    bool IsBlending() const { return _blending; }
    // Share of the live camera in the picture: from 0 at the start of a blend to 1.
    float BlendWeight() const;
    // Nothing to show until a camera has been live.
    bool HasState() const { return _hasState; }
    const CameraState& State() const { return _state; }

    // Called by the rig once a frame, after the virtual cameras have updated.
    void UpdateCameraState(float deltaTime);

    void OnEnable() override;
    void OnDisable() override;
    // "liveCamera": the name of the live camera's object ("" before one is live).
    void Summarize(nlohmann::ordered_json& out) const override;

private:
    VirtualCamera* WantedCamera(float& blendSeconds) const;

    int _priority = 10;
    Handle<Animator> _animatedTarget;
    std::vector<StateDrivenInstruction> _instructions;

    Handle<VirtualCamera> _live;
    Handle<VirtualCamera> _blendFrom;  // empty when blending from a frozen picture
    CameraState _blendFromState;
    float _blendDuration = 0;
    float _blendElapsed = 0;
    bool _blending = false;
    CameraState _state;
    bool _hasState = false;
    CameraRig* _rig = nullptr;
};

}  // namespace engine
