/*
 * Advances a yaw angle by the scene clock and writes it as the object's whole local rotation.
 */
#include "game/Core/PowerUps/pick_up_spin.h"

#include <cmath>

#include "engine/assets/field_codec.h"
#include "engine/scene/scene.h"

namespace ToviRunner::Core {

void PickUpSpin::Reflect(engine::FieldList<PickUpSpin>& f) { f.Field("_degreesPerSecond", &PickUpSpin::_degreesPerSecond); }

void PickUpSpin::Update() {
    // Wrapped to keep float precision: 359 plus 2 becomes 1.
    _angle = std::fmod(_angle + _degreesPerSecond * GetScene().GetClock().deltaTime, 360.0f);
    GetTransform().SetLocalEulerAngles({0, _angle, 0});
}

}  // namespace ToviRunner::Core
