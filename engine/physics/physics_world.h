// PhysicsWorld: the scene's Bullet world, made on first use by `scene.System<PhysicsWorld>()`
// (any enabled collider or rigid body makes it).
//
// Each fixed step (order 300, after fixed updates and fixed-step tweens):
//   1. sync: colliders and rigid bodies that joined, left or changed shape take their place;
//      transforms written by code reach the world (see physics.h);
//   2. exactly one Bullet step of FIXED_DELTA_TIME, no sub-steps, so equal scenes stepped
//      alike end bit-identical;
//   3. dynamic bodies write their poses back to their transforms;
//   4. collision and trigger enter callbacks of the pairs that began to touch.
// The layer collision table is ProjectSettings::Current()'s, re-read each step. Queries sync
// first (step 1 only), so they see what code moved this frame. A sync looks only at the
// colliders that changed since the last one (their transforms are watched, see
// Transform::Watch), so its cost follows what moved, not what is in the world.
//
// Nothing here allocates once the bodies are in place: buffers keep their capacity.
#pragma once

#include <memory>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/scene/scene.h"

class btDiscreteDynamicsWorld;

namespace engine {

class PhysicsWorld final : public SceneSystem {
public:
    explicit PhysicsWorld(Scene& scene);
    ~PhysicsWorld() override;

    int Order() const override { return 300; }
    void FixedStep(Scene& scene, float dt) override;

    // Default (0, -9.81, 0). Bodies with gravity off are not affected.
    Vec3 Gravity() const;
    void SetGravity(Vec3 gravity);

    // Brings the world up to date with the scene without stepping (queries do it first).
    void SyncTransforms();

    // As Physics:: in physics.h. With `out` null the overlaps stop at the first collider
    // found and return 0 or 1.
    bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
                 QueryTriggers triggers);
    int OverlapSphere(Vec3 center, float radius, LayerMask mask, std::vector<Collider*>* out,
                      QueryTriggers triggers);
    int OverlapCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, std::vector<Collider*>* out,
                       QueryTriggers triggers);

    // visit(context, body) for each rigid body in the world (drawing reads their motion).
    using BodyVisitor = void (*)(void* context, Rigidbody& body);
    void VisitBodies(BodyVisitor visit, void* context) const;

    // The Bullet world itself, for benchmarks that measure Bullet alone on the same objects.
    btDiscreteDynamicsWorld& BulletWorld();

    struct Impl;

private:
    friend class Collider;
    friend class Rigidbody;

    void AddCollider(Collider& collider);
    void RemoveCollider(Collider& collider);
    void ColliderChanged(Collider& collider);
    void AddRigidbody(Rigidbody& body);
    void RemoveRigidbody(Rigidbody& body);
    // Mass, drag, kinematic, gravity or constraints changed.
    void RigidbodyChanged(Rigidbody& body);

    std::unique_ptr<Impl> _impl;
};

}  // namespace engine
