/*
 * Keeps a second Bullet world in step with the engine's by copying each rigid body it can and
 * stepping the copies. The constructor and Mirror walk the live collision objects and hand them to
 * Add, which records a Copy in _copies and its index in _byLive; the two change together in Add
 * and Remove. Mirror stamps what it finds with a new _generation and drops the rest. Frame turns
 * frame time into fixed calls of Step, which moves the bodies in _carried, if there are any,
 * before stepping the bare world.
 */
#include "bullet_reference.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics_world.h"
#include "engine/scene/scene.h"

namespace bench {

namespace {
// The dynamic bodies go back where they were after this many steps (six seconds).
constexpr int RESET_STEPS = 300;
}  // namespace

// The world keeps pointers to the four members above it, so it must stay last: built after them
// and destroyed before them.
struct BulletReference::Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

// The body belongs to a Copy, so an entry is good only while that Copy lives. Mirror may remove
// such bodies, and empties the list before the next step.
struct BulletReference::Carried {
    btRigidBody* body;
    btTransform start;
    btVector3 velocity;
};

namespace {

// A shape of its own, so that the live world may go on (or go) while this one steps.
btCollisionShape* Clone(const btCollisionShape& shape, std::vector<std::unique_ptr<btCollisionShape>>& owned) {
    std::unique_ptr<btCollisionShape> copy;
    switch (shape.getShapeType()) {
        case BOX_SHAPE_PROXYTYPE: copy = std::make_unique<btBoxShape>(static_cast<const btBoxShape&>(shape)); break;
        case SPHERE_SHAPE_PROXYTYPE:
            copy = std::make_unique<btSphereShape>(static_cast<const btSphereShape&>(shape));
            break;
        case CAPSULE_SHAPE_PROXYTYPE:
            copy = std::make_unique<btCapsuleShape>(static_cast<const btCapsuleShape&>(shape));
            break;
        case COMPOUND_SHAPE_PROXYTYPE: {
            auto& from = static_cast<const btCompoundShape&>(shape);
            // A compound is rebuilt child by child, since a plain copy would go on pointing at the
            // live world's children.
            auto compound = std::make_unique<btCompoundShape>(true, from.getNumChildShapes());
            for (int i = 0; i < from.getNumChildShapes(); ++i)
                compound->addChildShape(from.getChildTransform(i), Clone(*from.getChildShape(i), owned));
            copy = std::move(compound);
            break;
        }
        default: return nullptr;
    }
    owned.push_back(std::move(copy));
    return owned.back().get();
}

}  // namespace

// Once the engine has dropped the object, `live` serves only as the key into _byLive; Remove never
// reads through it.
struct BulletReference::Copy {
    const btRigidBody* live = nullptr;
    // The live object's broad-phase proxy: a new one is a new object, even at the same address
    // (the engine makes colliders again where their last ones stood).
    int proxyId = 0;
    int flags = 0;
    int group = 0;
    int mask = 0;
    // The live shape's own bounds when copied: the engine resizes shapes in place.
    btVector3 shapeMin, shapeMax;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::unique_ptr<btRigidBody> body;
    uint32_t seen = 0;
};

namespace {

void LocalBounds(const btCollisionShape& shape, btVector3& min, btVector3& max) {
    btTransform identity;
    identity.setIdentity();
    shape.getAabb(identity, min, max);
}

}  // namespace

BulletReference::BulletReference(engine::PhysicsWorld& live, engine::Vec3 carry)
    : _live(live), _bare(std::make_unique<Bare>()), _carry(carry) {
    btDiscreteDynamicsWorld& from = live.BulletWorld();
    btDiscreteDynamicsWorld& world = _bare->world;
    world.setGravity(from.getGravity());
    world.setForceUpdateAllAabbs(from.getForceUpdateAllAabbs());
    const btCollisionObjectArray& objects = from.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i)
        if (const btRigidBody* body = btRigidBody::upcast(objects[i])) Add(*body);
}

bool BulletReference::Add(const btRigidBody& body) {
    Copy c;
    btCollisionShape* shape = Clone(*body.getCollisionShape(), c.shapes);
    if (!shape) return false;
    // Bullet stores inverses: an inverse mass of 0.5 gives back mass 2, and 0 stays 0, which
    // Bullet takes as immovable.
    btScalar mass = body.getInvMass() > 0 ? 1 / body.getInvMass() : 0;
    const btVector3& inv = body.getInvInertiaDiagLocal();
    btVector3 inertia(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_friction = body.getFriction();
    info.m_restitution = body.getRestitution();
    auto copy = std::make_unique<btRigidBody>(info);
    copy->setCollisionFlags(body.getCollisionFlags());
    copy->setFlags(body.getFlags());
    copy->setWorldTransform(body.getWorldTransform());
    copy->setInterpolationWorldTransform(body.getInterpolationWorldTransform());
    copy->setLinearFactor(body.getLinearFactor());
    copy->setAngularFactor(body.getAngularFactor());
    copy->setDamping(body.getLinearDamping(), body.getAngularDamping());
    copy->setLinearVelocity(body.getLinearVelocity());
    copy->setAngularVelocity(body.getAngularVelocity());
    const btBroadphaseProxy* proxy = body.getBroadphaseHandle();
    _bare->world.addRigidBody(copy.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
    // These two come after addRigidBody, which may give the body the world's gravity and put a
    // static one to sleep, undoing values set earlier.
    copy->setGravity(body.getGravity());
    copy->forceActivationState(body.getActivationState());
    if (mass > 0) _carried.push_back({copy.get(), copy->getWorldTransform(), copy->getLinearVelocity()});
    c.live = &body;
    c.proxyId = proxy->m_uniqueId;
    c.flags = body.getCollisionFlags();
    c.group = proxy->m_collisionFilterGroup;
    c.mask = proxy->m_collisionFilterMask;
    LocalBounds(*body.getCollisionShape(), c.shapeMin, c.shapeMax);
    c.body = std::move(copy);
    c.seen = _generation;
    _byLive[&body] = _copies.size();
    _copies.push_back(std::move(c));
    return true;
}

// Fills the hole with the last entry and corrects that entry's index: removing 1 of four moves
// entry 3 to 1. `copy` is a reference into _copies, so after the call it names another entry or
// none.
void BulletReference::Remove(Copy& copy) {
    _bare->world.removeRigidBody(copy.body.get());
    const size_t at = _byLive[copy.live];
    _byLive.erase(copy.live);
    if (at + 1 != _copies.size()) {
        _copies[at] = std::move(_copies.back());
        _byLive[_copies[at].live] = at;
    }
    _copies.pop_back();
}

int BulletReference::Objects() const { return static_cast<int>(_copies.size()); }

BulletReference::~BulletReference() {
    // The bodies are freed before _bare, being declared after it, and the world's destructor still
    // visits every object left in it.
    for (Copy& c : _copies) _bare->world.removeRigidBody(c.body.get());
}

void BulletReference::Mirror() {
    ++_generation;
    const btCollisionObjectArray& objects = _live.BulletWorld().getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (!body) continue;
        const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
        auto found = _byLive.find(body);
        if (found != _byLive.end()) {
            Copy& c = _copies[found->second];
            btVector3 min, max;
            LocalBounds(*body->getCollisionShape(), min, max);
            // The proxy id, flags, filters and bounds are fixed when a body is added; a difference
            // in one of them calls for a fresh copy, while pose and velocity can be written in
            // place.
            if (c.proxyId == proxy->m_uniqueId && c.flags == body->getCollisionFlags() &&
                c.group == proxy->m_collisionFilterGroup && c.mask == proxy->m_collisionFilterMask &&
                c.shapeMin == min && c.shapeMax == max) {
                c.seen = _generation;
                btRigidBody& copy = *c.body;
                if (copy.getWorldTransform() == body->getWorldTransform() &&
                    copy.getLinearVelocity() == body->getLinearVelocity() &&
                    copy.getAngularVelocity() == body->getAngularVelocity())
                    continue;
                copy.setWorldTransform(body->getWorldTransform());
                copy.setInterpolationWorldTransform(body->getInterpolationWorldTransform());
                copy.setLinearVelocity(body->getLinearVelocity());
                copy.setAngularVelocity(body->getAngularVelocity());
                copy.setInterpolationLinearVelocity(body->getInterpolationLinearVelocity());
                copy.setInterpolationAngularVelocity(body->getInterpolationAngularVelocity());
                // Bullet may skip the bounds of bodies that are not active, so a moved one has its
                // bounds renewed by hand.
                _bare->world.updateSingleAabb(&copy);
                continue;
            }
            Remove(c);  // another object now, or changed past a pose: copied afresh
        }
        Add(*body);
    }
    // Going backwards, the entry that Remove moves into the hole has already been checked, so none
    // is skipped.
    for (size_t i = _copies.size(); i-- > 0;)
        if (_copies[i].seen != _generation) Remove(_copies[i]);
    _carried.clear();  // Add noted the dynamic ones for carrying: mirrored, they are not
}

void BulletReference::Frame() {
    _accumulator += engine::HEADLESS_FRAME_TIME;
    // The remainder carries over: with frames of 1/60 s and steps of 0.02 s, the first frame makes
    // no step, and six frames average five.
    while (_accumulator >= engine::FIXED_DELTA_TIME) {
        _accumulator -= engine::FIXED_DELTA_TIME;
        Step();
    }
}

void BulletReference::Step() {
    const btScalar dt = engine::FIXED_DELTA_TIME;
    // Counted before the test, so the first reset falls on step 300. That step puts back pose and
    // linear velocity instead of carrying.
    const bool reset = ++_steps % RESET_STEPS == 0;
    for (Carried& c : _carried) {
        btTransform pose = c.body->getWorldTransform();
        if (reset) {
            pose = c.start;
            c.body->setLinearVelocity(c.velocity);
        } else {
            pose.setOrigin(pose.getOrigin() + btVector3(_carry.x, _carry.y, _carry.z) * dt);
        }
        // A teleport, as the engine makes of a dynamic body's transform written by code.
        c.body->setCenterOfMassTransform(pose);
        _bare->world.updateSingleAabb(c.body);
    }
    // Zero substeps makes Bullet take exactly one step of dt, without its own accumulator or
    // interpolation, since Frame already keeps the remainder.
    _bare->world.stepSimulation(dt, 0, dt);
}

}  // namespace bench
