/*
 * Turns an animator's state into a camera choice and keeps the picture continuous while that
 * choice changes. Each update asks for the wanted camera, starts a cut or blend if it differs from
 * the live one, advances the blend and stores the result in _state. That stored result is also the
 * start of an interrupted blend, so it must not be overwritten before the switch is handled.
 */
#include "engine/camera/state_driven_camera.h"

#include "engine/animation/animator.h"
#include "engine/assets/field_codec.h"
#include "engine/camera/camera_rig.h"
#include "engine/camera/virtual_camera.h"
#include "engine/scene/scene_object.h"

namespace engine {

template <>
struct FieldCodec<StateDrivenInstruction> {
    static bool Load(const Json& v, StateDrivenInstruction& out, LoadContext& ctx) {
        if (!v.is_object()) return ctx.Fail("expected {\"state\": ..., \"camera\": ..., \"blend\": ...}");
        for (const auto& [key, value] : v.items())
            if (key != "state" && key != "camera" && key != "blend")
                return ctx.Fail("unknown instruction member \"" + key + "\"");
        if (!v.contains("state") || !v.contains("camera")) return ctx.Fail("an instruction needs a state and a camera");
        if (!FieldCodec<std::string>::Load(v["state"], out.state, ctx) ||
            !FieldCodec<Handle<VirtualCamera>>::Load(v["camera"], out.camera, ctx))
            return false;
        // Reset first, so an omitted blend means a cut even if the instruction passed in held
        // another value.
        out.blend = 0;
        if (v.contains("blend") && !FieldCodec<float>::Load(v["blend"], out.blend, ctx)) return false;
        if (out.blend < 0) return ctx.Fail("a blend cannot be negative");
        return true;
    }
};

void StateDrivenCamera::Reflect(FieldList<StateDrivenCamera>& f) {
    f.Field("_priority", &StateDrivenCamera::_priority)
        .Field("_animatedTarget", &StateDrivenCamera::_animatedTarget)
        .Field("_instructions", &StateDrivenCamera::_instructions);
}

Animator* StateDrivenCamera::AnimatedTarget() const { return _animatedTarget.Get(); }

void StateDrivenCamera::SetAnimatedTarget(Animator* target) { _animatedTarget = target; }

void StateDrivenCamera::AddInstruction(std::string state, VirtualCamera* camera, float blendSeconds) {
    _instructions.push_back({std::move(state), camera, blendSeconds < 0 ? 0 : blendSeconds});
}

bool StateDrivenCamera::Manages(const VirtualCamera* camera) const {
    // A listed camera counts whatever state the animator is in, so the rig does not show it
    // directly while it waits its turn.
    for (const StateDrivenInstruction& i : _instructions)
        if (i.camera.Get() == camera) return true;
    return false;
}

VirtualCamera* StateDrivenCamera::LiveCamera() const { return _live.Get(); }

float StateDrivenCamera::BlendWeight() const {
    // The division is sound because _blending is set only with a duration above zero. A quarter of
    // the way through, the weight is about 0.16.
    return _blending ? CameraBlendCurve(_blendElapsed / _blendDuration) : 1.0f;
}

VirtualCamera* StateDrivenCamera::WantedCamera(float& blendSeconds) const {
    // Stays 0 for the fallbacks below, which makes them cuts.
    blendSeconds = 0;
    if (Animator* target = _animatedTarget.Get()) {
        const std::string& state = target->CurrentStateName(0);
        for (const StateDrivenInstruction& i : _instructions) {
            if (i.state != state) continue;
            VirtualCamera* camera = i.camera.Get();
            if (camera && camera->IsActiveAndEnabled()) {
                blendSeconds = i.blend;
                return camera;
            }
            // Only the first instruction for a state counts: if its camera is unusable, later ones
            // with the same name are not tried.
            break;
        }
    }
    VirtualCamera* live = _live.Get();
    if (live && live->IsActiveAndEnabled()) return live;
    VirtualCamera* best = nullptr;
    for (const StateDrivenInstruction& i : _instructions) {
        VirtualCamera* camera = i.camera.Get();
        // The strict comparison keeps the earlier instruction on equal priority.
        if (camera && camera->IsActiveAndEnabled() && (!best || camera->Priority() > best->Priority())) best = camera;
    }
    return best;
}

void StateDrivenCamera::UpdateCameraState(float deltaTime) {
    float blend = 0;
    VirtualCamera* wanted = WantedCamera(blend);
    // Returning here also holds the blend timer where it is.
    if (!wanted) return;  // nothing to show: the last picture stays
    VirtualCamera* live = _live.Get();
    if (wanted != live) {
        const bool wasBlending = _blending;
        // _hasState rules out blending from a default state before any picture exists. The old
        // flag is saved above because the choice of starting point depends on it.
        _blending = blend > 0 && _hasState;
        if (_blending && !wasBlending && live && live->IsActiveAndEnabled()) {
            _blendFrom = live;
            _blendFromState = live->State();
        } else {
            // Interrupted, or the old camera is gone: go on from what is on screen.
            _blendFrom.Reset();
            // _state still holds the previous update's picture here. For a cut this copy goes
            // unused.
            _blendFromState = _state;
        }
        _blendDuration = blend;
        _blendElapsed = 0;
        _live = wanted;
    }
    if (_blending) {
        _blendElapsed += deltaTime;
        // Follows the old camera while it is enabled; if it goes away mid-blend, its last copied
        // state serves as the fixed start.
        if (VirtualCamera* from = _blendFrom.Get(); from && from->IsActiveAndEnabled())
            _blendFromState = from->State();
        // Time is added before the test, so the first frame of a blend already moves. With a blend
        // of 0.5 s and frames of 0.25 s, the first shows an even mix and the second shows the new
        // camera alone.
        if (_blendElapsed >= _blendDuration) _blending = false;
    }
    _state = _blending ? BlendCameraStates(_blendFromState, wanted->State(), CameraBlendCurve(_blendElapsed / _blendDuration))
                       : wanted->State();
    _hasState = true;
}

void StateDrivenCamera::Summarize(nlohmann::ordered_json& out) const {
    VirtualCamera* live = _live.Get();
    out["liveCamera"] = live ? live->GetSceneObject().Name() : "";
}

void StateDrivenCamera::OnEnable() {
    _rig = &GetScene().System<CameraRig>();
    _rig->Add(this);
}

void StateDrivenCamera::OnDisable() {
    if (_rig) _rig->Remove(this);
    _rig = nullptr;
}

}  // namespace engine
