/*
 * Connects the collider components to the scene's physics world and turns their authored values
 * into shape descriptions. Enabling registers a collider and disabling withdraws it; in between, a
 * setter stores its value first and then reports the change. Describe receives the object's
 * absolute scale and yields sizes without a sign, while the centre stays unscaled for its caller
 * to place.
 */
#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "engine/assets/field_codec.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/shapes.h"
#include "engine/scene/scene_object.h"

namespace engine {

void Collider::OnEnable() {
    _world = &GetScene().System<PhysicsWorld>();
    _world->AddCollider(*this);
}

void Collider::OnDisable() {
    // _world stays null until the first OnEnable, so _state has to be checked before _world is
    // used.
    if (_state) _world->RemoveCollider(*this);
}

void Collider::ShapeChanged() {
    if (_state) _world->ColliderChanged(*this);
}

void Collider::SetIsTrigger(bool isTrigger) {
    _isTrigger = isTrigger;
    ShapeChanged();
}

Bounds Collider::Bounds() const { return detail::ShapeBounds(detail::Shapes::World(*this)); }

namespace {
// GetComponent<Rigidbody> without a dynamic_cast per component: the type is final, so its
// exact type says it. Every sync of a moved collider asks this of each ancestor.
Rigidbody* RigidbodyOn(const SceneObject& object) {
    for (const auto& c : object.Components())
        if (typeid(*c) == typeid(Rigidbody)) return static_cast<Rigidbody*>(c.get());
    return nullptr;
}
}  // namespace

Rigidbody* Collider::AttachedRigidbody() const {
    // The search starts at the collider's own object, so the nearest body wins. One without _state
    // is out of the world and is passed over in favour of a body higher up.
    for (const Transform* t = &GetTransform(); t; t = t->Parent())
        if (Rigidbody* rb = RigidbodyOn(t->GetSceneObject()); rb && rb->_state) return rb;
    return nullptr;
}

void BoxCollider::SetCenter(Vec3 center) {
    _center = center;
    ShapeChanged();
}

void BoxCollider::SetSize(Vec3 size) {
    _size = size;
    ShapeChanged();
}

void BoxCollider::Describe(detail::ShapeDesc& out, Vec3 scale) const {
    out.kind = detail::ShapeKind::Box;
    out.center = _center;
    // Size (2, -4, 1) at scale (1, 0.5, 3) gives half extents (1, 1, 1.5).
    out.halfExtents = Scale(scale, {std::fabs(_size.x), std::fabs(_size.y), std::fabs(_size.z)}) * 0.5f;
}

void BoxCollider::Reflect(FieldList<BoxCollider>& f) {
    f.Field("_center", &BoxCollider::_center)
        .Field("_size", &BoxCollider::_size)
        .Field("_isTrigger", static_cast<bool BoxCollider::*>(&BoxCollider::_isTrigger));
}

void SphereCollider::SetCenter(Vec3 center) {
    _center = center;
    ShapeChanged();
}

void SphereCollider::SetRadius(float radius) {
    _radius = radius;
    ShapeChanged();
}

void SphereCollider::Describe(detail::ShapeDesc& out, Vec3 scale) const {
    out.kind = detail::ShapeKind::Sphere;
    out.center = _center;
    // A sphere cannot stretch, so the largest axis decides: radius 0.5 at scale (1, 3, 2) becomes
    // 1.5.
    out.radius = std::fabs(_radius) * std::max({scale.x, scale.y, scale.z});
}

void SphereCollider::Reflect(FieldList<SphereCollider>& f) {
    f.Field("_center", &SphereCollider::_center)
        .Field("_radius", &SphereCollider::_radius)
        .Field("_isTrigger", static_cast<bool SphereCollider::*>(&SphereCollider::_isTrigger));
}

void CapsuleCollider::SetCenter(Vec3 center) {
    _center = center;
    ShapeChanged();
}

void CapsuleCollider::SetRadius(float radius) {
    _radius = radius;
    ShapeChanged();
}

void CapsuleCollider::SetHeight(float height) {
    _height = height;
    ShapeChanged();
}

void CapsuleCollider::SetDirection(int axis) {
    _direction = axis;
    ShapeChanged();
}

void CapsuleCollider::Describe(detail::ShapeDesc& out, Vec3 scale) const {
    // SetDirection stores any integer; clamping here keeps the axis within 0 to 2, so 7 is taken
    // as z.
    int a = std::clamp(_direction, 0, 2);
    out.kind = detail::ShapeKind::Capsule;
    out.axis = a;
    out.center = _center;
    out.radius = std::fabs(_radius) * std::max(scale[(a + 1) % 3], scale[(a + 2) % 3]);
    float height = std::fabs(_height) * scale[a];
    // Height counts both caps, so the radius comes off each half: height 2 and radius 0.5 leave
    // 0.5, while height 0.8 would leave -0.1 and is held at 0.
    out.halfSegment = std::max(0.0f, height * 0.5f - out.radius);
}

void CapsuleCollider::Reflect(FieldList<CapsuleCollider>& f) {
    f.Field("_center", &CapsuleCollider::_center)
        .Field("_radius", &CapsuleCollider::_radius)
        .Field("_height", &CapsuleCollider::_height)
        .Field("_direction", &CapsuleCollider::_direction)
        .Field("_isTrigger", static_cast<bool CapsuleCollider::*>(&CapsuleCollider::_isTrigger));
}

}  // namespace engine
