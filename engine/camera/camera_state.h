// CameraState: what a virtual camera computes each frame, and how two of them blend.
//
// A virtual camera builds its state through a pipeline of stages: Body places it, Aim turns
// it, Finalize sets the lens. After each stage its extensions may change the state (pin a
// height, add a shake). The raw pose is the camera's own result and what damping continues
// from next frame; corrections are added on top for this frame only.
#pragma once

#include <cstdint>

#include "engine/math/math.h"

namespace engine {

enum class CameraStage : uint8_t { Body = 0, Aim = 1, Finalize = 2 };

struct CameraState {
    Vec3 rawPosition{};
    Quat rawOrientation{};
    Vec3 positionCorrection{};
    Quat orientationCorrection{};
    float fieldOfView = 60;  // vertical, degrees
    // The point the Aim stage turned towards, when the camera has a look-at target.
    Vec3 referenceLookAt{};
    bool hasLookAt = false;

    Vec3 FinalPosition() const { return rawPosition + positionCorrection; }
    Quat FinalOrientation() const { return (rawOrientation * orientationCorrection).Normalized(); }
};

// The pose `t` of the way from `a` to `b` (t in [0, 1], already eased), corrections folded in.
CameraState BlendCameraStates(const CameraState& a, const CameraState& b, float t);

// Ease in and out: blends leave one camera and settle on the next without a jolt.
inline float CameraBlendCurve(float t) {
    t = Clamp01(t);
    return t * t * (3 - 2 * t);
}

}  // namespace engine
