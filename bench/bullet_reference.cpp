#include "bullet_reference.h"

#include <btBulletDynamicsCommon.h>

#include "engine/physics/physics_world.h"
#include "engine/scene/scene.h"

namespace bench {

namespace {
// The dynamic bodies go back where they were after this many steps (six seconds).
constexpr int RESET_STEPS = 300;
}  // namespace

struct BulletReference::Bare {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
};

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

BulletReference::BulletReference(engine::PhysicsWorld& live, engine::Vec3 carry)
    : _bare(std::make_unique<Bare>()), _carry(carry) {
    btDiscreteDynamicsWorld& from = live.BulletWorld();
    btDiscreteDynamicsWorld& world = _bare->world;
    world.setGravity(from.getGravity());
    world.setForceUpdateAllAabbs(from.getForceUpdateAllAabbs());
    const btCollisionObjectArray& objects = from.getCollisionObjectArray();
    for (int i = 0; i < objects.size(); ++i) {
        const btRigidBody* body = btRigidBody::upcast(objects[i]);
        if (!body) continue;
        btCollisionShape* shape = Clone(*body->getCollisionShape(), _shapes);
        if (!shape) continue;
        btScalar mass = body->getInvMass() > 0 ? 1 / body->getInvMass() : 0;
        const btVector3& inv = body->getInvInertiaDiagLocal();
        btVector3 inertia(inv.x() > 0 ? 1 / inv.x() : 0, inv.y() > 0 ? 1 / inv.y() : 0, inv.z() > 0 ? 1 / inv.z() : 0);
        btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
        info.m_friction = body->getFriction();
        info.m_restitution = body->getRestitution();
        auto copy = std::make_unique<btRigidBody>(info);
        copy->setCollisionFlags(body->getCollisionFlags());
        copy->setFlags(body->getFlags());
        copy->setWorldTransform(body->getWorldTransform());
        copy->setInterpolationWorldTransform(body->getInterpolationWorldTransform());
        copy->setLinearFactor(body->getLinearFactor());
        copy->setAngularFactor(body->getAngularFactor());
        copy->setDamping(body->getLinearDamping(), body->getAngularDamping());
        copy->setLinearVelocity(body->getLinearVelocity());
        copy->setAngularVelocity(body->getAngularVelocity());
        const btBroadphaseProxy* proxy = body->getBroadphaseHandle();
        world.addRigidBody(copy.get(), proxy->m_collisionFilterGroup, proxy->m_collisionFilterMask);
        copy->setGravity(body->getGravity());
        copy->forceActivationState(body->getActivationState());
        if (mass > 0)
            _carried.push_back({copy.get(), copy->getWorldTransform(), copy->getLinearVelocity()});
        _bodies.push_back(std::move(copy));
    }
}

BulletReference::~BulletReference() {
    for (auto& body : _bodies) _bare->world.removeRigidBody(body.get());
}

void BulletReference::Frame() {
    _accumulator += engine::HEADLESS_FRAME_TIME;
    while (_accumulator >= engine::FIXED_DELTA_TIME) {
        _accumulator -= engine::FIXED_DELTA_TIME;
        Step();
    }
}

void BulletReference::Step() {
    const btScalar dt = engine::FIXED_DELTA_TIME;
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
    _bare->world.stepSimulation(dt, 0, dt);
}

}  // namespace bench
