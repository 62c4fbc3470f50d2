// Ray, sphere and capsule queries. Bullet's broad phase finds the candidates; rays are then
// tested exactly against our own shape descriptions, overlaps by Bullet's contact test.
#include <btBulletDynamicsCommon.h>

#include <algorithm>
#include <cmath>

#include "engine/physics/world_state.h"
#include "engine/scene/scene_object.h"

namespace engine {

using detail::ColliderState;
using detail::Proxy;
using detail::RigidState;
using detail::ShapeDesc;
using detail::ToBt;

namespace {

// Rays longer than this are cut: the broad phase works in floats.
constexpr float MAX_RAY = 1e5f;

// Reads the layer from the object at query time, so a layer changed since the last step counts at
// once.
bool Wanted(const ColliderState& s, LayerMask mask, QueryTriggers triggers) {
    return mask.Contains(s.object->Layer()) && !(s.trigger && triggers == QueryTriggers::Ignore);
}

// Where a placed collider is, in the world.
ShapeDesc WorldDesc(const ColliderState& s) {
    // Without a body the stored description is taken as already in world space; with one it is
    // relative to the body and is placed by the body's current pose.
    if (!s.body) return s.desc;
    const btTransform& w = s.body->object->getWorldTransform();
    return detail::Shapes::Place(s.desc, detail::FromBt(w.getOrigin()), detail::FromBt(w.getRotation()));
}

// Keeps the nearest hit along a ray. The broad phase calls process for its candidates in no order
// to rely on; best shrinks with each hit, so the nearest is left at the end. dir must be a unit
// vector for distances to be in world units.
struct RayQuery final : btBroadphaseRayCallback {
    Vec3 origin, dir;
    LayerMask mask;
    QueryTriggers triggers;
    float best;
    RaycastHit hit;

    RayQuery(Vec3 o, Vec3 d, float maxDistance, LayerMask m, QueryTriggers t)
        : origin(o), dir(d), mask(m), triggers(t), best(maxDistance) {
        // The slab test of the broad phase wants the inverse direction and its signs.
        for (int i = 0; i < 3; ++i)
            m_rayDirectionInverse[i] = d[i] == 0 ? btScalar(BT_LARGE_FLOAT) : 1 / d[i];
        m_signs[0] = m_rayDirectionInverse[0] < 0;
        m_signs[1] = m_rayDirectionInverse[1] < 0;
        m_signs[2] = m_rayDirectionInverse[2] < 0;
        m_lambda_max = maxDistance;
    }

    void Test(const ColliderState& s, const ShapeDesc& shape) {
        float distance;
        Vec3 normal;
        // An accepted hit replaces the last one without a comparison, so this relies on RayShape
        // refusing what lies beyond best.
        if (!detail::RayShape(shape, origin, dir, best, distance, normal)) return;
        best = distance;
        m_lambda_max = distance;
        hit.collider = s.collider;
        hit.distance = distance;
        hit.point = origin + dir * distance;
        hit.normal = normal;
    }

    bool process(const btBroadphaseProxy* proxy) override {
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        Proxy* p = static_cast<Proxy*>(object->getUserPointer());
        if (!p) return true;
        if (p->kind == Proxy::Kind::Collider) {
            auto& s = *static_cast<ColliderState*>(p);
            if (Wanted(s, mask, triggers)) Test(s, WorldDesc(s));
            return true;
        }
        auto& r = *static_cast<RigidState*>(p);
        for (ColliderState* s : r.solids)
            if (Wanted(*s, mask, triggers)) Test(*s, WorldDesc(*s));
        return true;
    }
};

// Collects the colliders that touch the probe. Bullet asks needsCollision before the costly
// contact test of a pair, then hands the contact points to addSingleResult. found must be empty at
// the start, and may hold a collider several times until Report removes the repeats.
struct OverlapQuery final : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* probe;
    LayerMask mask;
    QueryTriggers triggers;
    std::vector<ColliderState*>& found;
    bool stopAtFirst;

    OverlapQuery(const btCollisionObject* p, LayerMask m, QueryTriggers t, std::vector<ColliderState*>& f,
                 bool first)
        : probe(p), mask(m), triggers(t), found(f), stopAtFirst(first) {}

    bool needsCollision(btBroadphaseProxy* proxy) const override {
        // One hit answers a yes-or-no query, so the remaining candidates are turned away before
        // their contact test.
        if (stopAtFirst && !found.empty()) return false;
        auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        Proxy* p = static_cast<Proxy*>(object->getUserPointer());
        if (!p) return false;
        if (p->kind == Proxy::Kind::Collider) return Wanted(*static_cast<ColliderState*>(p), mask, triggers);
        // A rigid body's parts are sorted out one by one after the narrow phase; a body with
        // none that could be reported (the Hero probing the ground at its own feet) is not
        // worth one.
        for (const ColliderState* s : static_cast<RigidState*>(p)->solids)
            if (Wanted(*s, mask, triggers)) return true;
        return false;
    }

    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                             const btCollisionObjectWrapper* w1, int, int index1) override {
        // Bullet also reports points that are near but still apart, with a positive distance;
        // exactly 0 counts as touching.
        if (cp.getDistance() > 0) return 0;
        bool probeFirst = w0->getCollisionObject() == probe;
        const btCollisionObject* other = probeFirst ? w1->getCollisionObject() : w0->getCollisionObject();
        int index = probeFirst ? index1 : index0;
        Proxy* p = static_cast<Proxy*>(other->getUserPointer());
        ColliderState* s = nullptr;
        if (p->kind == Proxy::Kind::Collider) {
            s = static_cast<ColliderState*>(p);
        } else {
            auto* r = static_cast<RigidState*>(p);
            // The index is the part's place in the body's shape and must match the order of
            // solids; one that falls outside names no collider.
            if (index < 0 || index >= static_cast<int>(r->solids.size())) return 0;
            s = r->solids[static_cast<size_t>(index)];
            // needsCollision lets a whole body through for one wanted part, so the part actually
            // touched is checked again.
            if (!Wanted(*s, mask, triggers)) return 0;
        }
        found.push_back(s);
        return 0;
    }
};

// The rotation that turns +y onto the unit vector `to`.
Quat FromUp(Vec3 to) {
    float d = Dot(Vec3::Up(), to);
    // For a vector pointing straight down, the cross product and 1 + d both vanish and leave
    // nothing to normalise, so a half turn about x is used.
    if (d < -0.999999f) return Quat::AngleAxis(180, Vec3::Right());
    Vec3 c = Cross(Vec3::Up(), to);
    // This gives the half-angle quaternion without trigonometry: for +x, d is 0 and c is (0, 0,
    // -1), a turn of -90 degrees about z.
    return Quat(c.x, c.y, c.z, 1 + d).Normalized();
}

int Report(std::vector<ColliderState*>& found, std::vector<Collider*>* out) {
    // Sorting by serial gives the joining order and also brings repeats side by side, which unique
    // needs.
    std::sort(found.begin(), found.end(),
              [](ColliderState* a, ColliderState* b) { return a->serial < b->serial; });
    found.erase(std::unique(found.begin(), found.end()), found.end());
    if (out) {
        out->clear();
        for (ColliderState* s : found) out->push_back(s->collider);
    }
    return static_cast<int>(found.size());
}

}  // namespace

bool PhysicsWorld::Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
                           QueryTriggers triggers) {
    float length = direction.Length();
    // The negated comparison refuses a NaN distance as well as a negative one.
    if (length < 1e-12f || !(maxDistance >= 0)) return false;
    // Brings in transforms written since the last step before the broad phase is asked.
    _impl->Sync(false);
    Vec3 dir = direction / length;
    // The default infinite distance becomes MAX_RAY here, which keeps the ray's end point finite.
    // As dir is unit, direction (0, 0, 5) with maxDistance 10 still reaches 10 units.
    float reach = std::min(maxDistance, MAX_RAY);
    RayQuery query(origin, dir, reach, mask, triggers);
    _impl->broadphase->rayTest(ToBt(origin), ToBt(origin + dir * reach), query);
    if (!query.hit.collider) return false;
    if (hit) *hit = query.hit;
    return true;
}

// The probe object, its shape and the found list belong to the world and are reused by the next
// overlap query, so two must not run at the same time. With a null out the count only tells
// whether anything touches, because the search may stop early.
int PhysicsWorld::OverlapSphere(Vec3 center, float radius, LayerMask mask, std::vector<Collider*>* out,
                                QueryTriggers triggers) {
    _impl->Sync(false);
    ShapeDesc d;
    d.kind = detail::ShapeKind::Sphere;
    d.radius = std::fabs(radius);
    detail::ResizeShape(*_impl->probeSphere, d);
    btCollisionObject& probe = *_impl->probe;
    probe.setCollisionShape(_impl->probeSphere.get());
    probe.setWorldTransform(detail::Pose(center, Quat::Identity()));
    _impl->found.clear();
    OverlapQuery query(&probe, mask, triggers, _impl->found, out == nullptr);
    _impl->world->contactTest(&probe, query);
    return Report(_impl->found, out);
}

int PhysicsWorld::OverlapCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, std::vector<Collider*>* out,
                                 QueryTriggers triggers) {
    Vec3 axis = p1 - p0;
    float length = axis.Length();
    // Centres that nearly coincide give no direction to divide by, so the capsule becomes a sphere
    // at p0.
    if (length < 1e-6f) return OverlapSphere(p0, radius, mask, out, triggers);
    _impl->Sync(false);
    ShapeDesc d;
    d.kind = detail::ShapeKind::Capsule;
    d.axis = 1;
    d.radius = std::fabs(radius);
    d.halfSegment = length * 0.5f;
    detail::ResizeShape(*_impl->probeCapsule, d);
    btCollisionObject& probe = *_impl->probe;
    probe.setCollisionShape(_impl->probeCapsule.get());
    // The probe's capsule lies along y and is turned onto the axis: p0 at the origin and p1 at (0,
    // 0, 4) give a half segment of 2, centre (0, 0, 2) and +y turned to +z.
    probe.setWorldTransform(detail::Pose((p0 + p1) * 0.5f, FromUp(axis / length)));
    _impl->found.clear();
    OverlapQuery query(&probe, mask, triggers, _impl->found, out == nullptr);
    _impl->world->contactTest(&probe, query);
    return Report(_impl->found, out);
}

namespace Physics {

namespace {
PhysicsWorld& World() {
    Scene* scene = Scene::Current();
    // A current scene is a precondition, checked only where asserts are compiled in.
    assert(scene && "physics queries need a scene: make one first");
    return scene->System<PhysicsWorld>();
}
}  // namespace

Vec3 Gravity() { return World().Gravity(); }
void SetGravity(Vec3 gravity) { World().SetGravity(gravity); }

bool Raycast(Vec3 origin, Vec3 direction, float maxDistance, LayerMask mask, RaycastHit* hit,
             QueryTriggers triggers) {
    return World().Raycast(origin, direction, maxDistance, mask, hit, triggers);
}

int OverlapSphere(Vec3 center, float radius, LayerMask mask, std::vector<Collider*>& out,
                  QueryTriggers triggers) {
    return World().OverlapSphere(center, radius, mask, &out, triggers);
}

bool CheckSphere(Vec3 center, float radius, LayerMask mask, QueryTriggers triggers) {
    return World().OverlapSphere(center, radius, mask, nullptr, triggers) > 0;
}

int OverlapCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, std::vector<Collider*>& out,
                   QueryTriggers triggers) {
    return World().OverlapCapsule(p0, p1, radius, mask, &out, triggers);
}

bool CheckCapsule(Vec3 p0, Vec3 p1, float radius, LayerMask mask, QueryTriggers triggers) {
    return World().OverlapCapsule(p0, p1, radius, mask, nullptr, triggers) > 0;
}

}  // namespace Physics

}  // namespace engine
