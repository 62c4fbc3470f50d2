// The Bullet world behind PhysicsWorld.
//
//   Bullet glue ........ conversions, shapes, the dispatcher that drops pairs nobody hears
//   Impl ............... set-up and tear-down
//   Joining, leaving ... colliders and rigid bodies entering and leaving the world
//   Sync ............... transforms and settings into the world, before a step or a query
//   Step ............... the Bullet step, the write-back, contacts and their callbacks
//
// Each collider is either a solid part of a rigid body (a child of the body's compound
// shape, in the body's frame) or its own Bullet object: static, kinematic once moved by code,
// or a trigger following its rigid body. A rigid body's Bullet origin is its transform's.
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/bullet_memory.h"
#include "engine/physics/world_state.h"
#include "engine/scene/scene_object.h"

namespace engine {

using detail::ColliderState;
using detail::Proxy;
using detail::RigidState;
using detail::ShapeDesc;
using detail::ShapeKind;

// ---------------------------------------------------------------------------------------
// Bullet glue

namespace detail {

btVector3 ToBt(Vec3 v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
btQuaternion ToBt(Quat q) { return {q.x, q.y, q.z, q.w}; }
Quat FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform Pose(Vec3 position, Quat rotation) { return btTransform(ToBt(rotation), ToBt(position)); }

namespace {
// A capsule whose size and axis change in place (a runner's capsule shrinks while rolling):
// Bullet's capsule keeps its radius as its margin and its half segment on the up axis.
class CapsuleShape final : public btCapsuleShape {
public:
    CapsuleShape() { Resize(1, 0.5f, 0.5f); }
    void Resize(int axis, float radius, float halfSegment) {
        m_upAxis = axis;
        m_implicitShapeDimensions.setValue(radius, radius, radius);
        m_implicitShapeDimensions[axis] = halfSegment;
        m_collisionMargin = radius;
    }
};

// Bullet's default margin, smaller on thin boxes so their core never turns inside out.
constexpr float BOX_MARGIN = 0.04f;
constexpr float MIN_SIZE = 1e-4f;
}  // namespace

std::unique_ptr<btCollisionShape> MakeShape(ShapeKind kind) {
    switch (kind) {
        case ShapeKind::Box: return std::make_unique<btBoxShape>(btVector3(0.5f, 0.5f, 0.5f));
        case ShapeKind::Sphere: return std::make_unique<btSphereShape>(0.5f);
        case ShapeKind::Capsule: return std::make_unique<CapsuleShape>();
    }
    return nullptr;
}

void ResizeShape(btCollisionShape& shape, const ShapeDesc& d) {
    switch (d.kind) {
        case ShapeKind::Box: {
            auto& box = static_cast<btBoxShape&>(shape);
            btVector3 h(std::max(d.halfExtents.x, MIN_SIZE), std::max(d.halfExtents.y, MIN_SIZE),
                        std::max(d.halfExtents.z, MIN_SIZE));
            float margin = std::min(BOX_MARGIN, 0.5f * std::min({h.x(), h.y(), h.z()}));
            box.setMargin(margin);
            box.setImplicitShapeDimensions(h - btVector3(margin, margin, margin));
            break;
        }
        case ShapeKind::Sphere:
            static_cast<btSphereShape&>(shape).setUnscaledRadius(std::max(d.radius, MIN_SIZE));
            break;
        case ShapeKind::Capsule:
            static_cast<CapsuleShape&>(shape).Resize(d.axis, std::max(d.radius, MIN_SIZE), d.halfSegment);
            break;
    }
}

ColliderState::~ColliderState() = default;

void ColliderState::Reuse(Collider& c) {
    // Everything but the Bullet shape and object, which placing sets up afresh.
    *static_cast<Proxy*>(this) = Proxy{Kind::Collider};
    collider = &c;
    transform = &c.GetTransform();
    object = &c.GetSceneObject();
    serial = 0;
    slot = 0;
    nextOnTransform = nullptr;
    child = -1;
    placed = false;
    kinematic = false;
    placedAt = 0;
    trigger = false;
    layer = 0;
    desc = {};
}
RigidState::~RigidState() = default;

}  // namespace detail

using detail::FromBt;
using detail::Pose;
using detail::ToBt;

namespace {

// Solid contacts closer than this count as touching (a resting body hovers about here).
constexpr float CONTACT_OFFSET = 0.01f;

btTransform LocalPose(const ShapeDesc& d) { return Pose(d.center, d.rotation); }

bool SameDims(const ShapeDesc& a, const ShapeDesc& b) {
    return a.kind == b.kind && a.axis == b.axis && a.halfExtents == b.halfExtents && a.radius == b.radius &&
           a.halfSegment == b.halfSegment;
}

// Drag as the per-step loss of velocity (v -= v * drag * dt), in Bullet's per-second form.
float Damping(float drag) {
    float keep = 1 - drag * FIXED_DELTA_TIME;
    if (keep <= 0) return 1;
    if (keep >= 1) return 0;
    return 1 - std::pow(keep, 1 / FIXED_DELTA_TIME);
}

Proxy* ProxyOf(const btCollisionObject* o) { return static_cast<Proxy*>(o->getUserPointer()); }

void MakeKinematic(btRigidBody& o) {
    o.setCollisionFlags((o.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                        btCollisionObject::CF_KINEMATIC_OBJECT);
}

// Pairs that no callback would hear and no solver would use are never made: layers that do
// not collide, the parts of one rigid body, two static objects, and two solids of which
// neither is dynamic. Whatever these depend on (layer, trigger, static or kinematic) changes
// only by taking the object out of the Bullet world and back, which asks again.
class PairFilter final : public btOverlapFilterCallback {
public:
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) ||
            !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
            return false;
        auto* a = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(p1->m_clientObject);
        Proxy* pa = ProxyOf(a);
        Proxy* pb = ProxyOf(b);
        if (!pa || !pb) return false;  // a query's probe
        if (pa->body && pa->body == pb->body) return false;
        if (a->isStaticObject() && b->isStaticObject()) return false;
        return !(a->hasContactResponse() && b->hasContactResponse() && a->isStaticOrKinematicObject() &&
                 b->isStaticOrKinematicObject());
    }
};

// A trigger pair needs only to know whether the two overlap. GJK on the shapes' cores tells
// that without the penetration depth a contact manifold would work out, which is most of the
// cost of a coin inside a passing car. Solid pairs take Bullet's usual way.
class TouchDispatcher final : public btCollisionDispatcher {
public:
    TouchDispatcher(btCollisionConfiguration* config, PhysicsWorld::Impl& impl)
        : btCollisionDispatcher(config), _impl(impl) {
        setNearCallback(&Near);
    }

private:
    static void Near(btBroadphasePair& pair, btCollisionDispatcher& dispatcher,
                     const btDispatcherInfo& info) {
        auto* a = static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject);
        auto* b = static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject);
        if (a->hasContactResponse() && b->hasContactResponse()) {
            defaultNearCallback(pair, dispatcher, info);
            return;
        }
        if (dispatcher.needsCollision(a, b))
            static_cast<TouchDispatcher&>(dispatcher)._impl.TriggerPair(a, b);
    }

    PhysicsWorld::Impl& _impl;
};

bool Overlap(const btCollisionShape& a, const btTransform& ta, const btCollisionShape& b,
             const btTransform& tb) {
    auto& ca = static_cast<const btConvexShape&>(a);
    auto& cb = static_cast<const btConvexShape&>(b);
    btGjkEpaSolver2::sResults result;
    if (!btGjkEpaSolver2::Distance(&ca, ta, &cb, tb, tb.getOrigin() - ta.getOrigin(), result))
        return result.status == btGjkEpaSolver2::sResults::Penetrating;
    return result.distance <= ca.getMargin() + cb.getMargin();  // the margins round the cores
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Impl

PhysicsWorld::Impl::Impl(Scene& s) : scene(s) {
    BulletMemory::Install();  // already in place: this keeps it linked in
    config = std::make_unique<btDefaultCollisionConfiguration>();
    dispatcher = std::make_unique<TouchDispatcher>(config.get(), *this);
    broadphase = std::make_unique<btDbvtBroadphase>();
    pairFilter = std::make_unique<PairFilter>();
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(pairFilter.get());
    solver = std::make_unique<btSequentialImpulseConstraintSolver>();
    world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(), solver.get(),
                                                      config.get());
    world->setGravity(ToBt(gravity));
    // Static colliders are many and still: their bounds are updated when they move, not
    // every step.
    world->setForceUpdateAllAabbs(false);
    table = ProjectSettings::Current().collides;
    probe = std::make_unique<btCollisionObject>();
    probeSphere = detail::MakeShape(ShapeKind::Sphere);
    probeCapsule = detail::MakeShape(ShapeKind::Capsule);
}

PhysicsWorld::Impl::~Impl() {
    // Components outliving the world (they should not) find themselves out of it.
    for (ColliderState* s : colliders) {
        if (s->own) world->removeRigidBody(s->own.get());
        s->transform->Unwatch();
        s->transform->SetWatcherLink(nullptr);
        s->collider->_state = nullptr;
        s->collider->_world = nullptr;
    }
    for (RigidState* r : bodies) {
        if (r->inWorld) world->removeRigidBody(r->object.get());
        r->rigidbody->_state = nullptr;
        r->rigidbody->_world = nullptr;
    }
    for (ColliderState* s : colliders) delete s;
    for (RigidState* r : bodies) delete r;
}

PhysicsWorld::PhysicsWorld(Scene& scene) : _impl(std::make_unique<Impl>(scene)) {}
PhysicsWorld::~PhysicsWorld() = default;

Vec3 PhysicsWorld::Gravity() const { return _impl->gravity; }

void PhysicsWorld::SetGravity(Vec3 gravity) {
    _impl->gravity = gravity;
    _impl->world->setGravity(ToBt(gravity));
    for (RigidState* r : _impl->bodies) _impl->ApplyRigidbodySettings(*r);
}

void PhysicsWorld::SyncTransforms() { _impl->Sync(false); }

btDiscreteDynamicsWorld& PhysicsWorld::BulletWorld() { return *_impl->world; }

void PhysicsWorld::VisitBodies(BodyVisitor visit, void* context) const {
    for (detail::RigidState* r : _impl->bodies) visit(context, *r->rigidbody);
}

void PhysicsWorld::FixedStep(Scene&, float dt) { _impl->Step(dt); }

void PhysicsWorld::Impl::AddObject(btRigidBody& object, int layer) {
    int l = std::clamp(layer, 0, LAYER_COUNT - 1);
    world->addRigidBody(&object, static_cast<int>(1u << l), static_cast<int>(table[static_cast<size_t>(l)]));
}

detail::RigidState* PhysicsWorld::Impl::OwnerOf(const Collider& c) const {
    Rigidbody* rb = c.AttachedRigidbody();
    return rb ? rb->_state : nullptr;
}

Collider* PhysicsWorld::Impl::ColliderAt(const btCollisionObject* object, int childIndex) const {
    Proxy* p = ProxyOf(object);
    if (!p) return nullptr;
    if (p->kind == Proxy::Kind::Collider) return static_cast<ColliderState*>(p)->collider;
    auto* r = static_cast<RigidState*>(p);
    if (childIndex < 0 || childIndex >= static_cast<int>(r->solids.size())) return nullptr;
    return r->solids[static_cast<size_t>(childIndex)]->collider;
}

// ---------------------------------------------------------------------------------------
// Joining, leaving

void PhysicsWorld::AddCollider(Collider& c) {
    ColliderState* s;
    if (_impl->spare.empty()) {
        s = new ColliderState(c);
    } else {
        s = _impl->spare.back().release();
        _impl->spare.pop_back();
        s->Reuse(c);
    }
    s->serial = _impl->nextSerial++;
    s->slot = static_cast<uint32_t>(_impl->colliders.size());
    _impl->colliders.push_back(s);
    // Placed by the next sync, when its owner and pose are known.
    _impl->watched.push_back({s->transform, true});
    _impl->dirtied.push_back(s);
    _impl->WatchTransform(*s);
    c._state = s;
}

void PhysicsWorld::Impl::MarkDirty(ColliderState& s) {
    Watch& w = watched[s.slot];
    if (w.dirty) return;
    w.dirty = true;
    dirtied.push_back(&s);
}

void PhysicsWorld::Impl::WatchTransform(ColliderState& s) {
    Transform& t = *s.transform;
    s.nextOnTransform = static_cast<ColliderState*>(t.WatcherLink());
    t.SetWatcherLink(&s);
    t.Watch();
}

void PhysicsWorld::Impl::UnwatchTransform(ColliderState& s) {
    Transform& t = *s.transform;
    auto* first = static_cast<ColliderState*>(t.WatcherLink());
    if (first == &s) {
        t.SetWatcherLink(s.nextOnTransform);
    } else {
        for (ColliderState* at = first; at; at = at->nextOnTransform)
            if (at->nextOnTransform == &s) {
                at->nextOnTransform = s.nextOnTransform;
                break;
            }
    }
    s.nextOnTransform = nullptr;
    t.Unwatch();
}

void PhysicsWorld::RemoveCollider(Collider& c) {
    ColliderState* s = c._state;
    if (!s) return;
    if (s->placed) _impl->UnplaceCollider(*s);
    if (_impl->watched[s->slot].dirty) {
        auto& dirtied = _impl->dirtied;
        auto at = std::find(dirtied.rbegin(), dirtied.rend(), s);
        if (at != dirtied.rend()) dirtied.erase(std::next(at).base());
    }
    _impl->UnwatchTransform(*s);
    _impl->ForgetTouches(s->serial);
    auto& list = _impl->colliders;
    list[s->slot] = list.back();
    list[s->slot]->slot = s->slot;
    list.pop_back();
    _impl->watched[s->slot] = _impl->watched.back();
    _impl->watched.pop_back();
    c._state = nullptr;
    _impl->SpareShape(*s);
    _impl->spare.emplace_back(s);
}

void PhysicsWorld::Impl::SpareShape(ColliderState& s) {
    if (!s.shape) return;
    spareShapes[static_cast<size_t>(s.shapeKind)].push_back(std::move(s.shape));
}

void PhysicsWorld::ColliderChanged(Collider& c) {
    if (c._state) _impl->MarkDirty(*c._state);
}

void PhysicsWorld::AddRigidbody(Rigidbody& rb) {
    auto* r = new RigidState(rb);
    r->slot = static_cast<uint32_t>(_impl->bodies.size());
    _impl->bodies.push_back(r);
    r->compound = std::make_unique<btCompoundShape>(true, 0);
    btRigidBody::btRigidBodyConstructionInfo info(1, nullptr, r->compound.get(), btVector3(0, 0, 0));
    r->object = std::make_unique<btRigidBody>(info);
    r->object->setUserPointer(static_cast<Proxy*>(r));
    r->object->setFlags(r->object->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    // Bodies never sleep: a sleeping body would not notice the ground it rests on going away.
    r->object->setActivationState(DISABLE_DEACTIVATION);
    rb._state = r;
    _impl->ApplyRigidbodySettings(*r);
    // Velocity set on it and forces added to it work at once, before it enters the world.
    r->object->setLinearVelocity(ToBt(rb._velocity));
    r->object->setAngularVelocity(ToBt(rb._angularVelocity));
    _impl->attachDirty = true;
}

void PhysicsWorld::RemoveRigidbody(Rigidbody& rb) {
    RigidState* r = rb._state;
    if (!r) return;
    rb._velocity = FromBt(r->object->getLinearVelocity());
    rb._angularVelocity = FromBt(r->object->getAngularVelocity());
    // Its colliders become static (or join a body above) at the next sync.
    while (!r->solids.empty()) _impl->UnplaceCollider(*r->solids.back());
    while (!r->triggers.empty()) _impl->UnplaceCollider(*r->triggers.back());
    if (r->inWorld) _impl->world->removeRigidBody(r->object.get());
    auto& list = _impl->bodies;
    list[r->slot] = list.back();
    list[r->slot]->slot = r->slot;
    list.pop_back();
    rb._state = nullptr;
    delete r;
    _impl->attachDirty = true;
}

void PhysicsWorld::RigidbodyChanged(Rigidbody& rb) {
    RigidState* r = rb._state;
    if (!r) return;
    bool modeChange = rb._isKinematic != r->object->isKinematicObject();
    _impl->ApplyRigidbodySettings(*r);
    if (modeChange) r->modeDirty = true;  // Bullet keeps dynamic and kinematic bodies apart
}

void PhysicsWorld::Impl::ApplyRigidbodySettings(RigidState& r) {
    Rigidbody& rb = *r.rigidbody;
    btRigidBody& o = *r.object;
    UpdateMass(r);
    o.setDamping(Damping(rb._drag), Damping(rb._angularDrag));
    Constraints c = rb.GetConstraints();
    auto free = [c](Constraints bit) { return HasAll(c, bit) ? 0.0f : 1.0f; };
    o.setLinearFactor(btVector3(free(Constraints::FreezePositionX), free(Constraints::FreezePositionY),
                                free(Constraints::FreezePositionZ)));
    o.setAngularFactor(btVector3(free(Constraints::FreezeRotationX), free(Constraints::FreezeRotationY),
                                 free(Constraints::FreezeRotationZ)));
    // Bullet integrates the velocity it holds whatever the factors say: a frozen axis keeps
    // none of it.
    o.setLinearVelocity(o.getLinearVelocity() * o.getLinearFactor());
    o.setAngularVelocity(o.getAngularVelocity() * o.getAngularFactor());
    o.setGravity(rb._useGravity && !rb._isKinematic ? ToBt(gravity) : btVector3(0, 0, 0));
    if (!rb._isKinematic) o.activate(true);
}

void PhysicsWorld::Impl::UpdateMass(RigidState& r) {
    Rigidbody& rb = *r.rigidbody;
    btRigidBody& o = *r.object;
    if (rb._isKinematic) {
        o.setMassProps(0, btVector3(0, 0, 0));
        MakeKinematic(o);
    } else {
        float mass = std::max(rb._mass, 1e-7f);  // authored 0 would make it static
        btVector3 inertia(0, 0, 0);
        r.sweepRadius = 0;
        if (!r.solids.empty()) {
            r.compound->calculateLocalInertia(mass, inertia);
            float inner = std::numeric_limits<float>::max();
            for (const ColliderState* s : r.solids) {
                const ShapeDesc& d = s->desc;
                float radius = d.kind == ShapeKind::Box
                                   ? std::min({d.halfExtents.x, d.halfExtents.y, d.halfExtents.z})
                                   : d.radius;
                inner = std::min(inner, radius);
            }
            r.sweepRadius = inner;
        }
        o.setMassProps(mass, inertia);
        o.setCollisionFlags(o.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT);
    }
    o.updateInertiaTensor();
    r.massDirty = false;
}

void PhysicsWorld::Impl::EnterBody(RigidState& r) {
    btRigidBody& o = *r.object;
    if (r.inWorld) world->removeRigidBody(&o);
    Transform& t = *r.transform;
    r.position = t.Position();
    r.rotation = t.Rotation();
    o.setCenterOfMassTransform(Pose(r.position, r.rotation));
    ApplyRigidbodySettings(r);
    AddObject(o, r.layer);
    o.forceActivationState(DISABLE_DEACTIVATION);
    r.inWorld = true;
    r.modeDirty = false;
}

void PhysicsWorld::Impl::PlaceCollider(ColliderState& s) {
    Collider& c = *s.collider;
    RigidState* owner = OwnerOf(c);
    s.trigger = c.IsTrigger();
    s.layer = s.object->Layer();
    s.body = owner;
    if (owner) {
        s.desc = detail::Shapes::Relative(c, *owner->transform);
    } else {
        s.desc = detail::Shapes::World(c);
    }
    if (s.shape && s.shapeKind != s.desc.kind) SpareShape(s);
    if (!s.shape) {
        auto& spares = spareShapes[static_cast<size_t>(s.desc.kind)];
        if (spares.empty()) {
            s.shape = detail::MakeShape(s.desc.kind);
        } else {
            s.shape = std::move(spares.back());
            spares.pop_back();
        }
        s.shapeKind = s.desc.kind;
    }
    detail::ResizeShape(*s.shape, s.desc);
    if (owner && !s.trigger) {
        owner->compound->addChildShape(LocalPose(s.desc), s.shape.get());
        s.child = static_cast<int>(owner->solids.size());
        owner->solids.push_back(&s);
        owner->massDirty = true;
        if (owner->inWorld) world->updateSingleAabb(owner->object.get());
    } else {
        btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, s.shape.get(), btVector3(0, 0, 0));
        if (s.spareOwn) {
            // Made again where the last one stood: as new, without an allocation.
            s.own = std::move(s.spareOwn);
            s.own->~btRigidBody();
            new (s.own.get()) btRigidBody(info);
        } else {
            s.own = std::make_unique<btRigidBody>(info);
        }
        s.own->setUserPointer(static_cast<Proxy*>(&s));
        if (s.trigger)
            s.own->setCollisionFlags(s.own->getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
        btTransform pose = LocalPose(s.desc);
        if (owner) {
            pose = owner->object->getWorldTransform() * pose;
            MakeKinematic(*s.own);
            s.kinematic = true;
            owner->triggers.push_back(&s);
        }
        s.own->setWorldTransform(pose);
        s.own->setInterpolationWorldTransform(pose);
        AddObject(*s.own, s.layer);
        if (s.kinematic) s.own->forceActivationState(DISABLE_DEACTIVATION);
    }
    s.placed = true;
    s.placedAt = steps;
}

void PhysicsWorld::Impl::UnplaceCollider(ColliderState& s) {
    RigidState* owner = s.body;
    if (s.child >= 0) {
        auto i = static_cast<size_t>(s.child);
        owner->compound->removeChildShapeByIndex(s.child);  // moves the last child into i
        owner->solids[i] = owner->solids.back();
        owner->solids[i]->child = s.child;
        owner->solids.pop_back();
        owner->massDirty = true;
        if (owner->inWorld) world->updateSingleAabb(owner->object.get());
        s.child = -1;
    } else if (s.own) {
        world->removeRigidBody(s.own.get());
        if (owner) {
            auto& list = owner->triggers;
            list.erase(std::find(list.begin(), list.end(), &s));
        }
        s.spareOwn = std::move(s.own);
    }
    s.body = nullptr;
    s.placed = false;
    s.kinematic = false;
    MarkDirty(s);
}

void PhysicsWorld::Impl::ForgetTouches(uint32_t serial) {
    auto involves = [serial](uint64_t key) {
        return static_cast<uint32_t>(key >> 32) == serial || static_cast<uint32_t>(key) == serial;
    };
    touching.erase(std::remove_if(touching.begin(), touching.end(), involves), touching.end());
}

// ---------------------------------------------------------------------------------------
// Sync

void PhysicsWorld::Impl::UpdateCollider(ColliderState& s, bool moved, bool refilter) {
    Collider& c = *s.collider;
    RigidState* owner = OwnerOf(c);
    if (owner != s.body || c.IsTrigger() != s.trigger) {  // re-parented, or its body came or went
        UnplaceCollider(s);
        PlaceCollider(s);
        return;
    }
    int layer = s.object->Layer();
    bool newLayer = layer != s.layer;
    s.layer = layer;
    ShapeDesc d = owner ? detail::Shapes::Relative(c, *owner->transform) : detail::Shapes::World(c);
    bool changed = !(d == s.desc);
    if (changed && !SameDims(d, s.desc)) detail::ResizeShape(*s.shape, d);
    if (s.child >= 0) {
        if (changed) {
            s.desc = d;
            owner->compound->updateChildTransform(s.child, LocalPose(d), true);
            owner->massDirty = true;
            if (owner->inWorld) world->updateSingleAabb(owner->object.get());
        }
        return;
    }
    btRigidBody& o = *s.own;
    if (newLayer || refilter) {
        world->removeRigidBody(&o);
        AddObject(o, layer);
        if (s.kinematic) o.forceActivationState(DISABLE_DEACTIVATION);
    }
    if (owner) {  // a trigger following its body
        s.desc = d;
        o.setWorldTransform(owner->object->getWorldTransform() * LocalPose(d));
        world->updateSingleAabb(&o);
        return;
    }
    if (!changed) return;
    if (moved && !s.kinematic && s.placedAt != steps) {
        // Written by code after a step saw it: from now on it moves, and meets what it moves
        // into. (Put in place before any step, as a new object is, it stays static.)
        s.kinematic = true;
        world->removeRigidBody(&o);
        MakeKinematic(o);
        AddObject(o, s.layer);
        o.forceActivationState(DISABLE_DEACTIVATION);
    }
    s.desc = d;
    btTransform pose = LocalPose(d);
    o.setWorldTransform(pose);
    // A kinematic object keeps its previous pose so the step knows its velocity; a static one
    // is simply there.
    if (!s.kinematic) o.setInterpolationWorldTransform(pose);
    world->updateSingleAabb(&o);
}

void PhysicsWorld::Impl::Sync(bool step) {
    bool refilter = step && ProjectSettings::Current().collides != table;
    if (refilter) table = ProjectSettings::Current().collides;

    // Bodies first: colliders are placed against their poses.
    for (RigidState* r : bodies) {
        Transform& t = *r->transform;
        int layer = step ? r->rigidbody->GetSceneObject().Layer() : r->layer;
        if (!r->inWorld || r->modeDirty || layer != r->layer || refilter) {
            r->layer = layer;
            if (t.HasChanged()) consumed.push_back(&t);
            EnterBody(*r);
            continue;
        }
        if (!t.HasChanged()) continue;
        consumed.push_back(&t);
        Vec3 p = t.Position();
        Quat q = t.Rotation();
        if (p == r->position && q == r->rotation) continue;
        r->position = p;
        r->rotation = q;
        btRigidBody& o = *r->object;
        if (o.isKinematicObject()) {
            o.setWorldTransform(Pose(p, q));  // the step derives its velocity from the move
        } else {
            o.setCenterOfMassTransform(Pose(p, q));  // a teleport: the velocity is kept
        }
        world->updateSingleAabb(&o);
    }

    bool reattach = attachDirty;
    attachDirty = false;
    if (reattach || refilter) {
        for (uint32_t i = 0; i < colliders.size(); ++i) SyncCollider(i, step, reattach, refilter);
    } else {
        // Only colliders that were dirtied, or whose transform the scene lists, can need
        // anything. They go in slot order, as a walk over all of them would take them: the
        // order of Bullet's updates shapes its broad phase, and so the step's results.
        candidates.clear();
        for (ColliderState* s : dirtied) candidates.push_back(s->slot);
        for (Transform* t : scene.WatchedChanges()) {
            // Unmoved, it is there for its layer, which only a step takes in.
            if (!step && !t->HasChanged()) continue;
            for (auto* s = static_cast<ColliderState*>(t->WatcherLink()); s; s = s->nextOnTransform)
                candidates.push_back(s->slot);
        }
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (uint32_t i : candidates) SyncCollider(i, step, false, false);
    }
    dirtied.clear();
    if (step) scene.ForgetWatchedChanges();

    for (RigidState* r : bodies)
        if (r->massDirty) UpdateMass(*r);

    // The changes are consumed only now: two colliders may share a transform.
    for (Transform* t : consumed) t->ClearChanged();
    consumed.clear();
}

void PhysicsWorld::Impl::SyncCollider(uint32_t slot, bool step, bool reattach, bool refilter) {
    Watch& w = watched[slot];
    ColliderState& s = *colliders[slot];
    bool moved = w.transform->HasChanged();
    if (!moved && !w.dirty && !reattach && !refilter && !(step && s.layer != s.object->Layer())) return;
    if (moved) consumed.push_back(s.transform);
    if (s.placed)
        UpdateCollider(s, moved, refilter);
    else
        PlaceCollider(s);
    w.dirty = false;
}

// ---------------------------------------------------------------------------------------
// Step

void PhysicsWorld::Impl::Step(float dt) {
    Sync(true);
    for (RigidState* r : bodies)
        r->stepVelocity = r->object->isKinematicObject() ? Vec3{} : FromBt(r->object->getLinearVelocity());
    touches.clear();  // trigger pairs are noted during the step
    world->stepSimulation(dt, 0, dt);
    ++steps;
    WriteBack();
    CollectTouches();
    Deliver();
}

void PhysicsWorld::Impl::WriteBack() {
    for (RigidState* r : bodies) {
        btRigidBody& o = *r->object;
        if (o.isKinematicObject()) continue;
        Sweep(*r);
        const btTransform& w = o.getWorldTransform();
        Vec3 p = FromBt(w.getOrigin());
        Quat q = FromBt(w.getRotation());
        if (p == r->position && q == r->rotation) continue;
        Transform& t = *r->transform;
        if (!(p == r->position)) t.SetPosition(p);
        if (!(q == r->rotation)) t.SetRotation(q);
        r->position = p;
        r->rotation = q;
        // Physics moved them: nothing to send back.
        t.ClearChanged();
        for (ColliderState* s : r->solids) s->transform->ClearChanged();
        for (ColliderState* s : r->triggers) {
            s->own->setWorldTransform(w * LocalPose(s->desc));
            world->updateSingleAabb(s->own.get());
            s->transform->ClearChanged();
        }
    }
}

namespace {

// The nearest solid that a moving part meets head-on, ignoring the body's own parts and the
// layers it does not collide with.
struct SweepQuery final : btCollisionWorld::ClosestConvexResultCallback {
    SweepQuery(const RigidState& r, const btVector3& from, const btVector3& to)
        : ClosestConvexResultCallback(from, to), body(&r) {
        m_collisionFilterGroup = r.object->getBroadphaseHandle()->m_collisionFilterGroup;
        m_collisionFilterMask = r.object->getBroadphaseHandle()->m_collisionFilterMask;
    }
    bool needsCollision(btBroadphaseProxy* proxy) const override {
        auto* other = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        Proxy* p = ProxyOf(other);
        return ClosestConvexResultCallback::needsCollision(proxy) && other->hasContactResponse() && p &&
               p->body != body;
    }
    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool normalInWorldSpace) override {
        btVector3 normal = normalInWorldSpace ? result.m_hitNormalLocal
                                              : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                                    result.m_hitNormalLocal;
        if (normal.dot(m_convexToWorld - m_convexFromWorld) >= 0) return 1;  // moving away from it
        return ClosestConvexResultCallback::addSingleResult(result, normalInWorldSpace);
    }
    const RigidState* body;
};

}  // namespace

void PhysicsWorld::Impl::Sweep(RigidState& r) {
    if (r.sweepRadius <= 0) return;
    btRigidBody& o = *r.object;
    btTransform w = o.getWorldTransform();
    btTransform before = Pose(r.position, r.rotation);
    btVector3 move = w.getOrigin() - before.getOrigin();
    if (move.length2() <= r.sweepRadius * r.sweepRadius) return;
    // Each part slides along the step's path as it was turned at its start.
    btScalar fraction = 1;
    btVector3 normal(0, 0, 0);
    for (const ColliderState* s : r.solids) {
        btTransform from = before * LocalPose(s->desc);
        btTransform to = from;
        to.setOrigin(from.getOrigin() + move);
        SweepQuery query(r, from.getOrigin(), to.getOrigin());
        world->convexSweepTest(static_cast<const btConvexShape*>(s->shape.get()), from, to, query);
        if (query.hasHit() && query.m_closestHitFraction < fraction) {
            fraction = query.m_closestHitFraction;
            normal = query.m_hitNormalWorld;
        }
    }
    if (fraction >= 1) return;
    // Stopped where it met the surface; what it had of velocity into it is gone, along the
    // axes it may move on only: a slanted normal must not start it sliding along a frozen
    // one, where nothing (no friction, no contact) would ever stop it again.
    w.setOrigin(before.getOrigin() + move * fraction);
    o.setCenterOfMassTransform(w);
    btVector3 v = o.getLinearVelocity();
    btScalar into = v.dot(normal);
    if (into < 0) o.setLinearVelocity(v - normal * into * o.getLinearFactor());
    world->updateSingleAabb(&o);
}

namespace {
Vec3 VelocityOf(const ColliderState& s) {
    if (s.body)
        return s.body->object->isKinematicObject() ? FromBt(s.body->object->getLinearVelocity())
                                                   : s.body->stepVelocity;
    if (s.kinematic) return FromBt(s.own->getLinearVelocity());
    return {};
}
}  // namespace

void PhysicsWorld::Impl::AddTouch(ColliderState* a, ColliderState* b, Vec3 point, Vec3 normal,
                                  float separation, bool trigger) {
    if (a->serial > b->serial) {
        std::swap(a, b);
        normal = -normal;
    }
    uint64_t key = (static_cast<uint64_t>(a->serial) << 32) | b->serial;
    touches.push_back({key, a, b, point, normal, separation, trigger});
}

void PhysicsWorld::Impl::TriggerPair(const btCollisionObject* a, const btCollisionObject* b) {
    // Each side is one collider, or the solid parts of a rigid body.
    auto parts = [](const btCollisionObject* o, auto&& visit) {
        Proxy* p = ProxyOf(o);
        if (p->kind == Proxy::Kind::Collider) {
            visit(static_cast<ColliderState*>(p), o->getWorldTransform());
            return;
        }
        for (ColliderState* s : static_cast<RigidState*>(p)->solids)
            visit(s, o->getWorldTransform() * LocalPose(s->desc));
    };
    parts(a, [&](ColliderState* sa, const btTransform& ta) {
        parts(b, [&](ColliderState* sb, const btTransform& tb) {
            if (Overlap(*sa->shape, ta, *sb->shape, tb))
                AddTouch(sa, sb, FromBt((ta.getOrigin() + tb.getOrigin()) * 0.5f), {}, 0, true);
        });
    });
}

void PhysicsWorld::Impl::CollectTouches() {
    int manifolds = dispatcher->getNumManifolds();
    for (int i = 0; i < manifolds; ++i) {
        btPersistentManifold* m = dispatcher->getManifoldByIndexInternal(i);
        for (int k = 0; k < m->getNumContacts(); ++k) {
            const btManifoldPoint& p = m->getContactPoint(k);
            Collider* ca = ColliderAt(m->getBody0(), p.m_index0);
            Collider* cb = ColliderAt(m->getBody1(), p.m_index1);
            if (!ca || !cb || !ca->_state || !cb->_state) continue;
            ColliderState* a = ca->_state;
            ColliderState* b = cb->_state;
            bool trigger = a->trigger || b->trigger;
            float separation = p.getDistance();
            if (separation > (trigger ? 0.0f : CONTACT_OFFSET)) continue;
            Vec3 point = (FromBt(p.getPositionWorldOnA()) + FromBt(p.getPositionWorldOnB())) * 0.5f;
            // Bullet's normal points from b toward a, as a touch's does.
            AddTouch(a, b, point, FromBt(p.m_normalWorldOnB), separation, trigger);
        }
    }
    std::sort(touches.begin(), touches.end(), [](const detail::Touch& x, const detail::Touch& y) {
        return x.key != y.key ? x.key < y.key : x.separation < y.separation;
    });
    touches.erase(std::unique(touches.begin(), touches.end(),
                              [](const detail::Touch& x, const detail::Touch& y) { return x.key == y.key; }),
                  touches.end());

    pending.clear();
    scratchKeys.clear();
    for (const detail::Touch& t : touches) {
        scratchKeys.push_back(t.key);
        if (std::binary_search(touching.begin(), touching.end(), t.key)) continue;
        pending.push_back({Handle<Collider>(t.a->collider), Handle<Collider>(t.b->collider), t.point,
                           t.normal, VelocityOf(*t.a), VelocityOf(*t.b), t.trigger});
    }
    touching.swap(scratchKeys);
}

void PhysicsWorld::Impl::Deliver() {
    // Callbacks may add, remove, move or destroy anything; each call first checks that both
    // colliders are still in the world, and objects are reached through handles.
    auto live = [](const Handle<Collider>& h) {
        Collider* c = h.Get();
        return c && c->_state;
    };
    auto tell = [&](const Handle<Collider>& self, const Handle<Collider>& other, const Collision* collision) {
        Collider* c = self.Get();
        Rigidbody* rb = c->AttachedRigidbody();
        Handle<SceneObject> objects[2] = {Handle<SceneObject>(&c->GetSceneObject()),
                                          rb && &rb->GetSceneObject() != &c->GetSceneObject()
                                              ? Handle<SceneObject>(&rb->GetSceneObject())
                                              : Handle<SceneObject>()};
        for (const Handle<SceneObject>& h : objects) {
            for (size_t k = 0;; ++k) {
                SceneObject* go = h.Get();
                if (!go || k >= go->Components().size() || !live(self) || !live(other)) break;
                Component& target = *go->Components()[k];
                if (collision)
                    target.OnCollisionEnter(*collision);
                else
                    target.OnTriggerEnter(*other.Get());
            }
        }
    };
    for (size_t i = 0; i < pending.size(); ++i) {
        detail::PendingContact e = pending[i];
        if (!live(e.a) || !live(e.b)) continue;
        if (e.trigger) {
            tell(e.a, e.b, nullptr);
            if (live(e.a) && live(e.b)) tell(e.b, e.a, nullptr);
            continue;
        }
        Collider* a = e.a.Get();
        Collider* b = e.b.Get();
        Collision forA{b, b->AttachedRigidbody(), a, e.point, e.normal, e.velocityA - e.velocityB};
        tell(e.a, e.b, &forA);
        if (!live(e.a) || !live(e.b)) continue;
        a = e.a.Get();
        b = e.b.Get();
        Collision forB{a, a->AttachedRigidbody(), b, e.point, -e.normal, e.velocityB - e.velocityA};
        tell(e.b, e.a, &forB);
    }
    pending.clear();
}

}  // namespace engine
