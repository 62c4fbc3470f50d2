/*
 * Overwrites the rig's raw camera height with the serialized m_YPosition, 7 by default: computed
 * heights of 3 and 12 both leave the body stage as 7.
 */
#include "game/Effects/play_state_cameras.h"

#include "engine/assets/field_codec.h"
#include "engine/camera/camera_state.h"

void PlayStateStaticCamera::Reflect(engine::FieldList<PlayStateStaticCamera>& f) {
    f.Field("m_YPosition", &PlayStateStaticCamera::m_YPosition);
}

void PlayStateStaticCamera::PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage stage,
                                                      engine::CameraState& state, float) {
    if (stage == engine::CameraStage::Body) state.rawPosition.y = m_YPosition;
}
