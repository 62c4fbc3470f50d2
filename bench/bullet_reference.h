// The Bullet side of a live run, on its own: a copy of every collision object of a scene's
// physics world (shapes, poses, masses, filters, velocities) in a bare Bullet world with
// Bullet's own broad phase, dispatcher and solver and nothing of the engine's: no sync, no
// pair filter, no trigger shortcut, no contact callbacks, no queries. It steps as the scene
// does (fixed steps of FIXED_DELTA_TIME, frames of 1/60 s), the dynamic bodies carried
// forward as the runner carries the Hero and put back every few seconds so that they stay on
// the track that was laid. What a frame costs here is what Bullet alone costs a frame of the
// same world: the floor under the engine's frame.
#pragma once

#include <memory>
#include <vector>

#include "engine/math/math.h"

class btCollisionShape;
class btRigidBody;

namespace engine {
class PhysicsWorld;
}

namespace bench {

class BulletReference {
public:
    // `carry`: the velocity (units a second) at which the dynamic bodies are moved along.
    BulletReference(engine::PhysicsWorld& live, engine::Vec3 carry);
    ~BulletReference();
    BulletReference(const BulletReference&) = delete;
    BulletReference& operator=(const BulletReference&) = delete;

    void Frame();
    int Objects() const { return static_cast<int>(_bodies.size()); }

private:
    struct Bare;
    struct Carried;
    void Step();

    std::unique_ptr<Bare> _bare;
    std::vector<std::unique_ptr<btCollisionShape>> _shapes;
    std::vector<std::unique_ptr<btRigidBody>> _bodies;
    std::vector<Carried> _carried;
    engine::Vec3 _carry;
    double _accumulator = 0;
    int _steps = 0;
};

}  // namespace bench
