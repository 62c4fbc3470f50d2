// The two extensions of the run's virtual cameras. The static one holds the camera at a
// fixed height while it follows the Hero along the track; the dynamic one follows the Hero's
// height as the rig computed it, so its hook changes nothing.
#pragma once

#include "engine/camera/virtual_camera.h"

namespace engine {
template <class T>
class FieldList;
}

class PlayStateStaticCamera : public engine::CameraExtension {
public:
    static void Reflect(engine::FieldList<PlayStateStaticCamera>& f);

    float m_YPosition = 7;

    // At the body stage the raw height becomes m_YPosition; x, z and the later stages stay
    // as computed, so the aim sees the pinned height.
    void PostPipelineStageCallback(engine::VirtualCamera& vcam, engine::CameraStage stage,
                                   engine::CameraState& state, float deltaTime) override;
};

class PlayStateDynamicCamera : public engine::CameraExtension {
public:
    static void Reflect(engine::FieldList<PlayStateDynamicCamera>&) {}

    void PostPipelineStageCallback(engine::VirtualCamera&, engine::CameraStage, engine::CameraState&,
                                   float) override {}
};
