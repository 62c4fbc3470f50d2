// The Bullet side of a live run, on its own: a copy of every collision object of a scene's
// physics world (shapes, poses, masses, filters, velocities) in a bare Bullet world with
// Bullet's own broad phase, dispatcher and solver and nothing of the engine's: no sync, no
// pair filter, no trigger shortcut, no contact callbacks, no queries. It steps as the scene
// does (fixed steps of FIXED_DELTA_TIME, frames of 1/60 s). What a frame costs here is what
// Bullet alone costs a frame of the same world: the floor under the engine's frame.
//
// Two ways to use it. Left to itself, its dynamic bodies are carried forward as the runner
// carries the Hero and put back every few seconds, so that they stay on the track that was
// laid. Mirrored (Mirror() before each frame), it follows the live world as it goes: what
// joined is copied in, what left goes, and every object takes the live pose and velocity, so
// each of its frames steps the world the live one is stepping at that moment, with Bullet's
// pairs and contacts as warm as the live world's.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/math/math.h"

class btCollisionObject;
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

    // Brings the copy to the live world as it stands (not timed: the work of a mirror, not of
    // a step). Carrying stops: the bodies are where the live ones are.
    void Mirror();
    void Frame();
    int Objects() const;

private:
    struct Bare;
    struct Carried;
    struct Copy;
    void Step();
    // A copy of `live` into the bare world, or false when its shape is not one copied.
    bool Add(const btRigidBody& live);
    void Remove(Copy& copy);

    engine::PhysicsWorld& _live;
    std::unique_ptr<Bare> _bare;
    std::vector<Copy> _copies;
    std::vector<Carried> _carried;
    uint32_t _generation = 0;
    std::unordered_map<const btCollisionObject*, size_t> _byLive;
    engine::Vec3 _carry;
    double _accumulator = 0;
    int _steps = 0;
};

}  // namespace bench
