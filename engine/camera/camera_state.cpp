/*
 * Mixes two camera states into one whose corrections are already part of the raw pose, so the
 * result can itself be blended again.
 */
#include "engine/camera/camera_state.h"

namespace engine {

CameraState BlendCameraStates(const CameraState& a, const CameraState& b, float t) {
    CameraState out;
    out.rawPosition = Lerp(a.FinalPosition(), b.FinalPosition(), t);
    out.rawOrientation = Slerp(a.FinalOrientation(), b.FinalOrientation(), t);
    out.fieldOfView = Lerp(a.fieldOfView, b.fieldOfView, t);
    out.hasLookAt = b.hasLookAt;
    // Without two points to mix, b's is taken whole.
    out.referenceLookAt = a.hasLookAt && b.hasLookAt ? Lerp(a.referenceLookAt, b.referenceLookAt, t) : b.referenceLookAt;
    return out;
}

}  // namespace engine
