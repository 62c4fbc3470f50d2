// Moving obstacles of a moving-obstacle section: once the Hero crosses the section's start
// marker they run towards it at its speed; at its end marker those still short of their exit
// mark are removed.
#pragma once

#include <vector>

#include "engine/math/math.h"
#include "engine/scene/component.h"
#include "engine/scene/handle.h"

namespace engine {
template <class T>
class FieldList;
class Transform;
}  // namespace engine

namespace ToviRunner::Core {

class Moving : public engine::Component {
public:
    static void Reflect(engine::FieldList<Moving>& f);

    // Tweens the z of the obstacle to the target's z at `heroSpeed` units a second.
    void Move(engine::Vec3 targetPosition, float heroSpeed);
    // Removes the obstacle if it has not yet passed its exit mark.
    void Destroy();

private:
    engine::Handle<engine::Transform> _exitCollider;
};

class MovingObstacles : public engine::Component {
public:
    static void Reflect(engine::FieldList<MovingObstacles>& f);

    void StartMove(engine::Vec3 targetPosition, float heroSpeed);
    void DestroyMoving();

private:
    std::vector<engine::Handle<Moving>> _movings;
};

}  // namespace ToviRunner::Core
