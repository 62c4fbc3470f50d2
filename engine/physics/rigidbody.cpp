/*
 * Holds a body's settings and passes them, with velocities and forces, to Bullet through the
 * PhysicsWorld. `_state` decides the path: setters store their value first and call
 * RigidbodyChanged only while a state exists. Velocities then live in the Bullet object, and in
 * plain members otherwise. OnEnable must run first, because `_world` is assigned there.
 */
#include <btBulletDynamicsCommon.h>

#include <algorithm>

#include "engine/assets/field_codec.h"
#include "engine/physics/world_state.h"
#include "engine/scene/scene_object.h"

namespace engine {

using detail::FromBt;
using detail::ToBt;

void Rigidbody::OnEnable() {
    _world = &GetScene().System<PhysicsWorld>();
    _world->AddRigidbody(*this);
}

void Rigidbody::OnDisable() {
    if (_state) _world->RemoveRigidbody(*this);
}

void Rigidbody::SetMass(float mass) {
    // Bullet treats zero mass as a static body, so zero and negative masses become 1e-7.
    _mass = std::max(mass, 1e-7f);
    if (_state) _world->RigidbodyChanged(*this);
}

void Rigidbody::SetDrag(float drag) {
    _drag = std::max(drag, 0.0f);
    if (_state) _world->RigidbodyChanged(*this);
}

void Rigidbody::SetAngularDrag(float drag) {
    _angularDrag = std::max(drag, 0.0f);
    if (_state) _world->RigidbodyChanged(*this);
}

void Rigidbody::SetUseGravity(bool useGravity) {
    _useGravity = useGravity;
    if (_state) _world->RigidbodyChanged(*this);
}

void Rigidbody::SetIsKinematic(bool isKinematic) {
    _isKinematic = isKinematic;
    if (_state) _world->RigidbodyChanged(*this);
}

// `_freezeRotation` and `_constraints` are separate reflected fields, so readers need this merged
// view.
Constraints Rigidbody::GetConstraints() const {
    return _freezeRotation ? _constraints | Constraints::FreezeRotation : _constraints;
}

void Rigidbody::SetConstraints(Constraints constraints) {
    _constraints = constraints;
    // Left set, the flag would bring the rotation bits back in GetConstraints, and
    // SetFreezeRotation(false) would have no effect.
    _freezeRotation = false;
    if (_state) _world->RigidbodyChanged(*this);
}

void Rigidbody::SetFreezeRotation(bool freeze) {
    uint32_t bits = static_cast<uint32_t>(GetConstraints());
    uint32_t rotation = static_cast<uint32_t>(Constraints::FreezeRotation);
    SetConstraints(static_cast<Constraints>(freeze ? bits | rotation : bits & ~rotation));
}

namespace {
Vec3 Free(Vec3 v, Constraints c, Constraints x, Constraints y, Constraints z) {
    if (HasAll(c, x)) v.x = 0;
    if (HasAll(c, y)) v.y = 0;
    if (HasAll(c, z)) v.z = 0;
    return v;
}
}  // namespace

Vec3 Rigidbody::Velocity() const { return _state ? FromBt(_state->object->getLinearVelocity()) : _velocity; }

void Rigidbody::SetVelocity(Vec3 velocity) {
    // Filtered before the branch, so the stored velocity obeys the constraints too.
    velocity = Free(velocity, GetConstraints(), Constraints::FreezePositionX, Constraints::FreezePositionY,
                    Constraints::FreezePositionZ);
    if (!_state) {
        _velocity = velocity;
        return;
    }
    if (_isKinematic) return;
    _state->object->setLinearVelocity(ToBt(velocity));
    // A sleeping Bullet body is not integrated, so it must be woken to move.
    _state->object->activate(true);
}

Vec3 Rigidbody::AngularVelocity() const {
    return _state ? FromBt(_state->object->getAngularVelocity()) : _angularVelocity;
}

void Rigidbody::SetAngularVelocity(Vec3 velocity) {
    velocity = Free(velocity, GetConstraints(), Constraints::FreezeRotationX, Constraints::FreezeRotationY,
                    Constraints::FreezeRotationZ);
    if (!_state) {
        _angularVelocity = velocity;
        return;
    }
    if (_isKinematic) return;
    _state->object->setAngularVelocity(ToBt(velocity));
    _state->object->activate(true);
}

void Rigidbody::AddForce(Vec3 force, ForceMode mode) {
    // Without a state the force is dropped, not kept for later.
    if (!_state || _isKinematic) return;
    btRigidBody& o = *_state->object;
    switch (mode) {
        // Bullet integrates the accumulated force over the next step, then clears it.
        case ForceMode::Force: o.applyCentralForce(ToBt(force)); break;
        // Bullet divides by mass again: acceleration 10 on mass 2 is applied as force 20 and
        // yields 10.
        case ForceMode::Acceleration: o.applyCentralForce(ToBt(force * _mass)); break;
        case ForceMode::Impulse: o.applyCentralImpulse(ToBt(force)); break;
        case ForceMode::VelocityChange:
            // setLinearVelocity does not apply the linear factor as the force and impulse calls
            // do, so it is multiplied in here; a factor of 0 leaves that axis unchanged.
            o.setLinearVelocity(o.getLinearVelocity() + ToBt(force) * o.getLinearFactor());
            break;
    }
    o.activate(true);
}

void Rigidbody::Reflect(FieldList<Rigidbody>& f) {
    f.Field("_mass", &Rigidbody::_mass)
        .Field("_drag", &Rigidbody::_drag)
        .Field("_angularDrag", &Rigidbody::_angularDrag)
        .Field("_useGravity", &Rigidbody::_useGravity)
        .Field("_isKinematic", &Rigidbody::_isKinematic)
        .Field("_freezeRotation", &Rigidbody::_freezeRotation)
        .Field("_constraints", &Rigidbody::_constraints);
}

}  // namespace engine
