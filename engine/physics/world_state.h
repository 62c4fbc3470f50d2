// What the physics world keeps for each collider and rigid body, private to engine/physics.
// Bullet types are only named here (pointers); their headers stay in the .cpp files.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionObject;
class btCollisionShape;
class btCompoundShape;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
struct btOverlapFilterCallback;
class btQuaternion;
class btRigidBody;
class btSequentialImpulseConstraintSolver;
class btTransform;
class btVector3;

namespace engine::detail {

struct RigidState;

btVector3 ToBt(Vec3 v);
Vec3 FromBt(const btVector3& v);
btQuaternion ToBt(Quat q);
Quat FromBt(const btQuaternion& q);
btTransform Pose(Vec3 position, Quat rotation);
// A Bullet shape of the kind, and its resizing to a description (in place: no allocation).
std::unique_ptr<btCollisionShape> MakeShape(ShapeKind kind);
void ResizeShape(btCollisionShape& shape, const ShapeDesc& desc);

// The user pointer of every Bullet object names one of these.
struct Proxy {
    enum class Kind : uint8_t { Rigid, Collider };
    Kind kind;
    RigidState* body = nullptr;  // the rigid body it moves with (a RigidState: itself)
};

struct ColliderState : Proxy {
    explicit ColliderState(Collider& c)
        : Proxy{Kind::Collider}, collider(&c), transform(&c.GetTransform()), object(&c.GetSceneObject()) {}
    ~ColliderState();
    // A state that left the world, taken again by collider `c`.
    void Reuse(Collider& c);

    Collider* collider;
    Transform* transform;  // the collider's, kept at hand: every sync reads it
    SceneObject* object;
    uint32_t serial = 0;  // joining order: orders contacts and query results deterministically
    uint32_t slot = 0;    // index in Impl::colliders (and Impl::watched)
    // The next collider of this world on the same transform (the transform's watcher link
    // names the first).
    ColliderState* nextOnTransform = nullptr;
    std::unique_ptr<btCollisionShape> shape;
    ShapeKind shapeKind = ShapeKind::Box;  // of `shape`
    // Its own Bullet object when it is not a solid part of a rigid body: static, kinematic
    // (moved by code), or a trigger that follows its rigid body.
    std::unique_ptr<btRigidBody> own;
    // The Bullet object it had last, out of the world, made again in place when it needs one.
    std::unique_ptr<btRigidBody> spareOwn;
    int child = -1;  // index among body->solids (and the compound's children)
    bool placed = false;
    bool kinematic = false;
    uint32_t placedAt = 0;  // Impl::steps when it was placed
    bool trigger = false;
    int layer = 0;
    // As last given to Bullet: in the body's frame when it has one, else in the world.
    ShapeDesc desc;
};

struct RigidState : Proxy {
    explicit RigidState(Rigidbody& r) : Proxy{Kind::Rigid}, rigidbody(&r), transform(&r.GetTransform()) {
        body = this;
    }
    ~RigidState();

    Rigidbody* rigidbody;
    Transform* transform;
    uint32_t slot = 0;  // index in Impl::bodies
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> object;
    std::vector<ColliderState*> solids;    // the compound's children, by index
    std::vector<ColliderState*> triggers;  // own objects that follow the body
    bool inWorld = false;
    bool massDirty = true;
    bool modeDirty = true;  // dynamic/kinematic, filters: re-enter the Bullet world
    int layer = 0;
    Vec3 stepVelocity;  // at the start of the last step
    // A step that moves the body further than this (the least thickness of its solids) is
    // swept, so a fast body cannot pass through a thin floor.
    float sweepRadius = 0;
    // The pose last synced with the transform, to tell what the step moved.
    Vec3 position;
    Quat rotation;
};

// A pair of colliders that touch, keyed by their serials (lower first).
struct Touch {
    uint64_t key;
    ColliderState* a;
    ColliderState* b;
    Vec3 point;
    Vec3 normal;  // from b toward a
    float separation;
    bool trigger;
};

struct PendingContact {
    Handle<Collider> a, b;
    Vec3 point, normal;  // normal from b toward a
    Vec3 velocityA, velocityB;
    bool trigger;
};

}  // namespace engine::detail

namespace engine {

struct PhysicsWorld::Impl {
    explicit Impl(Scene& scene);
    ~Impl();

    Scene& scene;
    std::unique_ptr<btDefaultCollisionConfiguration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btOverlapFilterCallback> pairFilter;
    std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
    std::unique_ptr<btDiscreteDynamicsWorld> world;
    Vec3 gravity{0, -9.81f, 0};
    std::array<uint32_t, LAYER_COUNT> table{};

    std::vector<detail::ColliderState*> colliders;
    // States of colliders that left, with their Bullet shape and object: the track lays and
    // removes thousands of colliders a run, and a joining one takes one of these.
    std::vector<std::unique_ptr<detail::ColliderState>> spare;
    // Their Bullet shapes, by kind (detail::ShapeKind), for the next collider of that kind.
    std::array<std::vector<std::unique_ptr<btCollisionShape>>, 3> spareShapes;
    // Beside each collider, what a query's sync looks at, packed so the walk over thousands
    // of colliders stays in few cache lines: its transform, and whether it must be placed
    // again (joined, changed shape, left its body).
    struct Watch {
        Transform* transform;
        bool dirty;
    };
    std::vector<Watch> watched;
    // Colliders whose dirty flag went up since the last sync (joined, changed shape, left
    // their body), and the slots a sync looks at: these and the colliders of the transforms
    // the scene lists as changed. Only those can need anything, so a query's sync costs what
    // moved, not what is in the world.
    std::vector<detail::ColliderState*> dirtied;
    std::vector<uint32_t> candidates;
    std::vector<detail::RigidState*> bodies;
    uint32_t nextSerial = 1;
    uint32_t steps = 0;        // fixed steps taken
    bool attachDirty = false;  // a rigid body came or went: colliders may change owner

    std::vector<detail::Touch> touches;  // this step's: trigger pairs noted during it, then contacts
    std::vector<uint64_t> touching;      // keys of the pairs touching after the last step, sorted
    std::vector<uint64_t> scratchKeys;
    std::vector<Transform*> consumed;  // transforms whose changes a sync took in
    std::vector<detail::PendingContact> pending;

    // Queries.
    std::unique_ptr<btCollisionObject> probe;
    std::unique_ptr<btCollisionShape> probeSphere;
    std::unique_ptr<btCollisionShape> probeCapsule;
    std::vector<detail::ColliderState*> found;
    std::vector<Collider*> scratchOut;

    // `step`: also the layers and the collision table, which only the step uses (queries
    // read layers as they are).
    void Sync(bool step);
    void SyncCollider(uint32_t slot, bool step, bool reattach, bool refilter);
    void MarkDirty(detail::ColliderState& s);
    void WatchTransform(detail::ColliderState& s);
    void UnwatchTransform(detail::ColliderState& s);
    void Step(float dt);
    void WriteBack();
    void Sweep(detail::RigidState& r);
    void CollectTouches();
    void TriggerPair(const btCollisionObject* a, const btCollisionObject* b);
    void AddTouch(detail::ColliderState* a, detail::ColliderState* b, Vec3 point, Vec3 normal,
                  float separation, bool trigger);
    void Deliver();

    void PlaceCollider(detail::ColliderState& s);
    // Puts the collider's Bullet shape among the spares of its kind.
    void SpareShape(detail::ColliderState& s);
    void UnplaceCollider(detail::ColliderState& s);
    void UpdateCollider(detail::ColliderState& s, bool moved, bool refilter);
    void EnterBody(detail::RigidState& r);
    void LeaveBody(detail::RigidState& r);
    void UpdateMass(detail::RigidState& r);
    void ApplyRigidbodySettings(detail::RigidState& r);
    void AddObject(btRigidBody& object, int layer);
    void ForgetTouches(uint32_t serial);
    detail::RigidState* OwnerOf(const Collider& c) const;
    Collider* ColliderAt(const btCollisionObject* object, int childIndex) const;
};

}  // namespace engine
