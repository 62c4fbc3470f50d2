// PickUpSpin: turns a pick-up's figure about the world's up axis, so pick-ups read as things
// to take rather than things to avoid. It owns its object's local rotation, so put it on a
// node of its own inside the figure, and never on the object with the trigger: a collider
// whose transform moves costs the physics a sync every step.
#pragma once

#include "engine/scene/component.h"

namespace engine {
template <class T>
class FieldList;
}

namespace ToviRunner::Core {

class PickUpSpin : public engine::Component {
public:
    static void Reflect(engine::FieldList<PickUpSpin>& f);

    float DegreesPerSecond() const { return _degreesPerSecond; }

    void Update() override;

private:
    float _degreesPerSecond = 120;
    float _angle = 0;
};

}  // namespace ToviRunner::Core
