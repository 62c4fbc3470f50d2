/*
 * Sends a section's obstacles towards the runner and later clears those still ahead of their exit
 * marks, passing each call on to the obstacles that still exist.
 */
#include "game/Core/moving_obstacles.h"

#include <cmath>

#include "engine/assets/field_codec.h"
#include "engine/scene/scene.h"
#include "engine/tween/tween.h"

namespace ToviRunner::Core {

void Moving::Reflect(engine::FieldList<Moving>& f) { f.Field("_exitCollider", &Moving::_exitCollider); }

void Moving::Move(engine::Vec3 targetPosition, float heroSpeed) {
    if (heroSpeed <= 0) return;  // it would never arrive
    engine::Transform& t = GetTransform();
    // The duration is distance over speed: from z 60 to z 20 at speed 10 the tween takes 4
    // seconds.
    float seconds = std::fabs(t.Position().z - targetPosition.z) / heroSpeed;
    engine::Tweens::MoveZ(t, targetPosition.z, seconds);
}

void Moving::Destroy() {
    if (IsDestroyPending() || !_exitCollider) return;
    // With the exit mark at z 40, an obstacle at z 50 is removed, while one at 40 or 35 stays.
    if (GetTransform().Position().z - _exitCollider->Position().z > 0) GetScene().Destroy(&GetSceneObject());
}

void MovingObstacles::Reflect(engine::FieldList<MovingObstacles>& f) {
    f.Field("_movings", &MovingObstacles::_movings);
}

void MovingObstacles::StartMove(engine::Vec3 targetPosition, float heroSpeed) {
    for (const auto& moving : _movings)
        if (Moving* m = moving.Get(); m && !m->IsDestroyPending()) m->Move(targetPosition, heroSpeed);
}

void MovingObstacles::DestroyMoving() {
    for (const auto& moving : _movings)
        if (Moving* m = moving.Get()) m->Destroy();
}

}  // namespace ToviRunner::Core
