// Physics: rigid bodies, colliders, contact callbacks and queries, simulated by the scene's
// PhysicsWorld (physics_world.h) in every fixed step.
//
// Bodies
//   A collider belongs to the nearest enabled Rigidbody on its object or above it; together
//   they move as one body (dynamic, or kinematic: moved only through its transform). A
//   collider with no rigid body is static; once its transform is written after it joined
//   the world (code, a tween) it is kinematic: it follows its transform each step, pushes
//   dynamic bodies and meets triggers. A dynamic body that would move further in one step
//   than its thinnest part is stopped where it first meets a solid, so it cannot pass
//   through a thin floor.
// Sync
//   Before each step, transforms written by code reach the world: kinematic things follow,
//   and a dynamic body's transform written by code teleports it (its velocity is kept).
//   After the step, what the world moved is written back to the transforms.
// Contacts
//   After the step, OnCollisionEnter / OnTriggerEnter go to every component of both sides
//   (each collider's object, and its rigid body's object when that is another one; enabled
//   or not), once per pair of colliders that began to touch: enter, not stay. A solid
//   contact needs a dynamic body on one side; a trigger contact needs a rigid body or a
//   kinematic collider on one side (static colliders never meet each other). Layers that do
//   not collide in ProjectSettings get neither. Callbacks may destroy, disable or move
//   anything; a pair whose collider left the world meanwhile is not told.
// Queries
//   Physics::Raycast / OverlapSphere / CheckSphere / OverlapCapsule see every enabled
//   collider where its transform is now, and read layers as they are now. They find
//   triggers unless told QueryTriggers::Ignore: the power-ups' sweeps collect coins, which
//   are triggers, by overlap. A ray that starts inside a collider, or on its surface, does not
//   hit that collider.
// Scale
//   Boxes scale per axis; a sphere's radius by its largest axis; a capsule's height by its
//   direction axis and its radius by the larger other axis. Shear (a rotated child of a
//   non-uniformly scaled parent) is ignored. Keep a solid within a few hundred units: Bullet's
//   contacts lose precision on far larger ones (a capsule slowly sinks into a 4,000-unit
//   floor, while on 160-unit slabs it runs for minutes without drifting).
#pragma once

#include <cstdint>
#include <limits>
#include <vector>

#include "engine/assets/project_settings.h"
#include "engine/math/math.h"
#include "engine/scene/component.h"

namespace engine {

class PhysicsWorld;
class Rigidbody;
template <class T>
class FieldList;
class Transform;
namespace detail {
struct ColliderState;
struct RigidState;
struct ShapeDesc;
struct Shapes;
}  // namespace detail

// A world-space axis-aligned box.
struct Bounds {
    Vec3 min, max, center, size;

    static Bounds FromMinMax(Vec3 min, Vec3 max) { return {min, max, (min + max) * 0.5f, max - min}; }
};

// Whether queries report trigger colliders.
enum class QueryTriggers : uint8_t { Collide, Ignore };

// Base of the collider shapes. Enabled is the component's enabled flag: a disabled collider
// (or one whose object is inactive) is out of the world, found by nothing.
class Collider : public Component {
public:
    bool IsTrigger() const { return _isTrigger; }
    void SetIsTrigger(bool isTrigger);
    // The world-space bounds of the shape where its transform is now.
    engine::Bounds Bounds() const;
    // The rigid body it moves with, or nullptr when it is static or kinematic on its own.
    Rigidbody* AttachedRigidbody() const;

    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider() = default;
    // Tells the world that the shape's size or offset changed.
    void ShapeChanged();

    bool _isTrigger = false;

private:
    friend class PhysicsWorld;
    friend struct detail::Shapes;

    // The shape sized by `scale` (the object's absolute scale); `out.center` is the centre in
    // the object's local space, unscaled.
    virtual void Describe(detail::ShapeDesc& out, Vec3 scale) const = 0;

    PhysicsWorld* _world = nullptr;
    detail::ColliderState* _state = nullptr;  // set while in the world
};

class BoxCollider final : public Collider {
public:
    // In the object's local space (scaled with it).
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 center);
    Vec3 Size() const { return _size; }
    void SetSize(Vec3 size);

    // "_center", "_size", "_isTrigger".
    static void Reflect(FieldList<BoxCollider>& f);

private:
    void Describe(detail::ShapeDesc& out, Vec3 scale) const override;
    Vec3 _center{};
    Vec3 _size{1, 1, 1};
};

class SphereCollider final : public Collider {
public:
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 center);
    float Radius() const { return _radius; }
    void SetRadius(float radius);

    // "_center", "_radius", "_isTrigger".
    static void Reflect(FieldList<SphereCollider>& f);

private:
    void Describe(detail::ShapeDesc& out, Vec3 scale) const override;
    Vec3 _center{};
    float _radius = 0.5f;
};

// A capsule along one local axis (direction 0 = x, 1 = y, 2 = z). Height is the whole length,
// caps included; a height below the diameter makes a sphere. Height and centre may change at
// run time (a runner shrinks its capsule while rolling); contacts follow from the next step.
class CapsuleCollider final : public Collider {
public:
    Vec3 Center() const { return _center; }
    void SetCenter(Vec3 center);
    float Radius() const { return _radius; }
    void SetRadius(float radius);
    float Height() const { return _height; }
    void SetHeight(float height);
    int Direction() const { return _direction; }
    void SetDirection(int axis);

    // "_center", "_radius", "_height", "_direction", "_isTrigger".
    static void Reflect(FieldList<CapsuleCollider>& f);

private:
    void Describe(detail::ShapeDesc& out, Vec3 scale) const override;
    Vec3 _center{};
    float _radius = 0.5f;
    float _height = 2;
    int _direction = 1;
};

// How AddForce changes a body's motion.
//   Force           a continuous force (newtons) acting through the next step: dv = F/m * dt
//   Acceleration    the same, ignoring mass: dv = a * dt
//   Impulse         an instant change of momentum: dv = J/m, now
//   VelocityChange  an instant change of velocity: dv, now
enum class ForceMode : uint8_t { Force, Acceleration, Impulse, VelocityChange };

// Axes (world) along which a body may not move or about which it may not turn, as bits.
// Physics never moves a body along a frozen axis (gravity, contacts, the stop of a fast
// body's sweep): only code writing its transform does.
enum class Constraints : uint32_t {
    None = 0,
    FreezePositionX = 1u << 1,
    FreezePositionY = 1u << 2,
    FreezePositionZ = 1u << 3,
    FreezeRotationX = 1u << 4,
    FreezeRotationY = 1u << 5,
    FreezeRotationZ = 1u << 6,
    FreezePosition = (1u << 1) | (1u << 2) | (1u << 3),
    FreezeRotation = (1u << 4) | (1u << 5) | (1u << 6),
    FreezeAll = FreezePosition | FreezeRotation,
};
constexpr Constraints operator|(Constraints a, Constraints b) {
    return static_cast<Constraints>(static_cast<uint32_t>(a) | static_cast<uint32_t>(b));
}
constexpr bool HasAll(Constraints set, Constraints bits) {
    return (static_cast<uint32_t>(set) & static_cast<uint32_t>(bits)) == static_cast<uint32_t>(bits);
}

// Makes its object (with the colliders on it and below it) a moving body. Its origin is the
// object's transform; mass, inertia and drag are its own. Velocities are world-space.
// Operations on a rigid body that is out of the world (disabled, inactive object) keep its
// velocity for when it returns and ignore forces.
class Rigidbody final : public Component {
public:
    float Mass() const { return _mass; }
    void SetMass(float mass);
    // Linear damping per second: each step the velocity loses drag * dt of itself.
    float Drag() const { return _drag; }
    void SetDrag(float drag);
    float AngularDrag() const { return _angularDrag; }
    void SetAngularDrag(float drag);
    bool UseGravity() const { return _useGravity; }
    void SetUseGravity(bool useGravity);
    // A kinematic body ignores forces and gravity and follows its transform.
    bool IsKinematic() const { return _isKinematic; }
    void SetIsKinematic(bool isKinematic);
    Constraints GetConstraints() const;
    void SetConstraints(Constraints constraints);
    bool FreezeRotation() const { return HasAll(GetConstraints(), Constraints::FreezeRotation); }
    void SetFreezeRotation(bool freeze);

    Vec3 Velocity() const;
    // Components along frozen position axes are dropped.
    void SetVelocity(Vec3 velocity);
    Vec3 AngularVelocity() const;  // radians per second
    void SetAngularVelocity(Vec3 velocity);
    void AddForce(Vec3 force, ForceMode mode = ForceMode::Force);

    // "_mass", "_drag", "_angularDrag", "_useGravity", "_isKinematic", "_freezeRotation"
    // (the three rotation axes), "_constraints" (Constraints bits, an integer).
    static void Reflect(FieldList<Rigidbody>& f);

    void OnEnable() override;
    void OnDisable() override;

private:
    friend class PhysicsWorld;
    friend class Collider;

    float _mass = 1;
    float _drag = 0;
    float _angularDrag = 0.05f;
    bool _useGravity = true;
    bool _isKinematic = false;
    bool _freezeRotation = false;  // authoring shorthand for the three rotation bits
    Constraints _constraints = Constraints::None;
    // Kept while out of the world.
    Vec3 _velocity{};
    Vec3 _angularVelocity{};

    PhysicsWorld* _world = nullptr;
    detail::RigidState* _state = nullptr;  // set while in the world
};

// A solid contact that began, as one side sees it.
struct Collision {
    Collider* collider = nullptr;      // the other side's collider
    Rigidbody* rigidbody = nullptr;    // the other side's rigid body, if it has one
    Collider* thisCollider = nullptr;  // this side's collider
    Vec3 point;                        // world-space contact point (the deepest one)
    Vec3 normal;                       // unit, from the other side toward this one
    Vec3 relativeVelocity;             // this side's velocity minus the other's, before the step

    SceneObject& GetSceneObject() const { return collider->GetSceneObject(); }
    Transform& GetTransform() const { return collider->GetTransform(); }
};

struct RaycastHit {
    Collider* collider = nullptr;
    Vec3 point;
    Vec3 normal;  // of the surface hit, unit
    float distance = 0;

    Transform& GetTransform() const { return collider->GetTransform(); }
    Rigidbody* GetRigidbody() const { return collider->AttachedRigidbody(); }
};

constexpr LayerMask ALL_LAYERS{0xFFFFFFFFu};

// Queries and settings of the current scene's physics world (Scene::Current()).
namespace Physics {
Vec3 Gravity();
void SetGravity(Vec3 gravity);

// The nearest collider on `mask` that the ray meets within maxDistance (direction need not be
// unit). Fills `hit` when it returns true.
bool Raycast(Vec3 origin, Vec3 direction, float maxDistance = std::numeric_limits<float>::infinity(),
             LayerMask mask = ALL_LAYERS, RaycastHit* hit = nullptr,
             QueryTriggers triggers = QueryTriggers::Collide);
// Every collider on `mask` that the sphere touches, each once, in the order they joined the
// world; `out` is cleared first. Returns the count.
int OverlapSphere(Vec3 center, float radius, LayerMask mask, std::vector<Collider*>& out,
                  QueryTriggers triggers = QueryTriggers::Collide);
bool CheckSphere(Vec3 center, float radius, LayerMask mask = ALL_LAYERS,
                 QueryTriggers triggers = QueryTriggers::Collide);
// The capsule whose caps are centred on p0 and p1.
int OverlapCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, std::vector<Collider*>& out,
                   QueryTriggers triggers = QueryTriggers::Collide);
bool CheckCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask = ALL_LAYERS,
                  QueryTriggers triggers = QueryTriggers::Collide);
}  // namespace Physics

}  // namespace engine
