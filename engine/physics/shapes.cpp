/*
 * Turns colliders into ShapeDesc values and answers geometric questions about them without Bullet.
 * Shapes::World describes a collider in world space; Shapes::Relative describes it in a body's
 * frame, and Place carries such a description to a given pose. Bounds, containment and ray tests
 * take the resulting description alone. RayShape is the entry to the ray tests: it rejects origins
 * inside the shape, which the per-kind tests rely on, then picks one by kind.
 */
#include "engine/physics/shapes.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/transform.h"

namespace engine::detail {

namespace {

Vec3 Abs(Vec3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

Vec3 Axis(int axis) {
    Vec3 a;
    a[axis] = 1;
    return a;
}

// Ray tests run in double: a track is hundreds of units long and a probe a few.
struct D3 {
    double x = 0, y = 0, z = 0;
    D3() = default;
    D3(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}
    explicit D3(Vec3 v) : x(v.x), y(v.y), z(v.z) {}
    D3 operator+(D3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    D3 operator-(D3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    D3 operator*(double s) const { return {x * s, y * s, z * s}; }
    double operator[](int i) const { return i == 0 ? x : (i == 1 ? y : z); }
    Vec3 F() const { return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(z)}; }
};
double Dot(D3 a, D3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

// Distance along a unit ray to where it enters the sphere; the origin is outside.
bool RaySphere(D3 origin, D3 dir, D3 center, double radius, double& t) {
    D3 oc = origin - center;
    // With a unit direction the quadratic is t² + 2bt + c = 0. From 5 units away, aimed at the
    // centre of a sphere of radius 1: b = -5, c = 24, disc = 1, so t = 4.
    double b = Dot(oc, dir);
    double c = Dot(oc, oc) - radius * radius;
    double disc = b * b - c;
    if (disc < 0) return false;
    t = -b - std::sqrt(disc);
    return t >= 0;
}

Vec3 ClosestOnSegment(Vec3 p, Vec3 a, Vec3 b) {
    Vec3 ab = b - a;
    float len2 = ab.SqrLength();
    // A segment of zero length has no direction to project on, so `a` is the answer.
    float t = len2 > 0 ? Clamp(Dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return a + ab * t;
}

// Works in the box's own frame, where each pair of faces bounds one axis. The ray is inside the
// box from the latest entry to the earliest exit. Rotation keeps lengths, so the local distance is
// also the world distance.
bool RayBox(const ShapeDesc& box, Vec3 origin, Vec3 dir, float maxDistance, float& distance, Vec3& normal) {
    Quat inv = box.rotation.Inverse();
    D3 o(inv * (origin - box.center));
    D3 d(inv * dir);
    D3 h(box.halfExtents);
    double tEnter = -1e300, tExit = 1e300;
    int enterAxis = -1;
    float enterSign = 0;
    for (int i = 0; i < 3; ++i) {
        // Parallel to these faces: the ray either misses outright or is not limited by this axis,
        // and dividing by d[i] would be unsound.
        if (std::fabs(d[i]) < 1e-12) {
            if (std::fabs(o[i]) > h[i]) return false;
            continue;
        }
        double t0 = (-h[i] - o[i]) / d[i];
        double t1 = (h[i] - o[i]) / d[i];
        float sign = -1;  // entering through the face on the negative side
        if (t0 > t1) {
            std::swap(t0, t1);
            sign = 1;
        }
        // The last axis entered gives the face that is hit. With half extents of 1, a ray from x =
        // -3 along +X enters at 2 and leaves at 4, so the normal is -X.
        if (t0 > tEnter) {
            tEnter = t0;
            enterAxis = i;
            enterSign = sign;
        }
        tExit = std::min(tExit, t1);
    }
    // No axis is set when the direction is near zero. A negative entry means the box is behind the
    // origin or around it.
    if (enterAxis < 0 || tEnter > tExit || tEnter < 0 || tEnter > maxDistance) return false;
    Vec3 n;
    n[enterAxis] = enterSign;
    distance = static_cast<float>(tEnter);
    normal = box.rotation * n;
    return true;
}

bool RayCapsule(const ShapeDesc& capsule, Vec3 origin, Vec3 dir, float maxDistance, float& distance,
                Vec3& normal) {
    Vec3 p0, p1;
    CapsuleEnds(capsule, p0, p1);
    D3 o(origin), d(dir), a(p0), b(p1);
    double r = capsule.radius;
    // Starting at the limit lets one comparison enforce maxDistance and keep the nearest hit.
    double best = maxDistance;
    bool found = false;
    double t;
    // Whole spheres stand in for the caps. An entry on a sphere's inner half lies inside the
    // capsule, so the ray met the side or the other cap earlier and the smaller t wins.
    if (RaySphere(o, d, a, r, t) && t <= best) best = t, found = true;
    if (RaySphere(o, d, b, r, t) && t <= best) best = t, found = true;
    D3 axis = b - a;
    double length = std::sqrt(Dot(axis, axis));
    if (length > 1e-9) {
        D3 u = axis * (1 / length);
        D3 oa = o - a;
        // Removing the parts along the axis leaves a ray against a circle of radius r.
        D3 dPerp = d - u * Dot(d, u);
        D3 oPerp = oa - u * Dot(oa, u);
        double qa = Dot(dPerp, dPerp);
        double qb = 2 * Dot(oPerp, dPerp);
        double qc = Dot(oPerp, oPerp) - r * r;
        double disc = qb * qb - 4 * qa * qc;
        // A ray parallel to the axis can enter only through a cap.
        if (qa > 1e-12 && disc >= 0) {
            t = (-qb - std::sqrt(disc)) / (2 * qa);
            // Height of the hit above p0 along the axis; the side exists only between the cap
            // centres.
            double y = Dot(oa, u) + t * Dot(d, u);
            if (t >= 0 && y >= 0 && y <= length && t <= best) best = t, found = true;
        }
    }
    if (!found) return false;
    distance = static_cast<float>(best);
    Vec3 hit = (o + d * best).F();
    normal = (hit - ClosestOnSegment(hit, p0, p1)).Normalized();
    return true;
}

}  // namespace

ShapeDesc Shapes::World(const Collider& collider) {
    const Transform& t = collider.GetTransform();
    ShapeDesc d;
    // Absolute scale, so a mirrored transform passes no negative factors on to the sizes.
    collider.Describe(d, Abs(t.LossyScale()));
    d.center = t.TransformPoint(d.center);
    d.rotation = t.Rotation();
    return d;
}

ShapeDesc Shapes::Relative(const Collider& collider, const Transform& body) {
    const Transform* t = &collider.GetTransform();
    ShapeDesc d;
    collider.Describe(d, Abs(t->LossyScale()));
    Vec3 q = d.center;
    Quat r = Quat::Identity();
    // Climbs from the collider to `body`, applying each local transform but not the body's own. A
    // centre at x = 0.5 under scale 2 and position 1 becomes 2. A collider on the body itself
    // skips the loop.
    for (; t && t != &body; t = t->Parent()) {
        q = t->LocalPosition() + t->LocalRotation() * Scale(t->LocalScale(), q);
        r = t->LocalRotation() * r;
    }
    // The body's frame carries no scale, so its scale goes into the centre: 2 under scale 3
    // becomes 6.
    d.center = Scale(body.LossyScale(), q);
    d.rotation = r.Normalized();
    return d;
}

ShapeDesc Shapes::Place(const ShapeDesc& local, Vec3 position, Quat rotation) {
    ShapeDesc d = local;
    d.center = position + rotation * local.center;
    d.rotation = (rotation * local.rotation).Normalized();
    return d;
}

void CapsuleEnds(const ShapeDesc& capsule, Vec3& p0, Vec3& p1) {
    // halfSegment leaves out the radius, so the full length is 2 * (halfSegment + radius). At zero
    // both ends meet at the centre.
    Vec3 a = capsule.rotation * Axis(capsule.axis) * capsule.halfSegment;
    p0 = capsule.center - a;
    p1 = capsule.center + a;
}

Bounds ShapeBounds(const ShapeDesc& shape) {
    Vec3 extents;
    Vec3 center = shape.center;
    switch (shape.kind) {
        case ShapeKind::Box: {
            Vec3 ax = shape.rotation * Vec3::Right(), ay = shape.rotation * Vec3::Up(),
                 az = shape.rotation * Vec3::Forward();
            const Vec3& h = shape.halfExtents;
            // Sums how far each rotated half axis reaches along the world axes. A box with half
            // extents of 1 turned 45 degrees about Y reaches 0.707 + 0.707 = 1.414 in x.
            extents = Abs(ax) * h.x + Abs(ay) * h.y + Abs(az) * h.z;
            break;
        }
        case ShapeKind::Sphere: extents = Vec3::One() * shape.radius; break;
        case ShapeKind::Capsule: {
            Vec3 p0, p1;
            CapsuleEnds(shape, p0, p1);
            extents = Abs(p1 - p0) * 0.5f + Vec3::One() * shape.radius;
            center = (p0 + p1) * 0.5f;
            break;
        }
    }
    return Bounds::FromMinMax(center - extents, center + extents);
}

// Points exactly on the surface count as inside, so RayShape reports no hit for a ray starting
// there.
bool ContainsPoint(const ShapeDesc& shape, Vec3 point) {
    switch (shape.kind) {
        case ShapeKind::Box: {
            Vec3 local = shape.rotation.Inverse() * (point - shape.center);
            return std::fabs(local.x) <= shape.halfExtents.x && std::fabs(local.y) <= shape.halfExtents.y &&
                   std::fabs(local.z) <= shape.halfExtents.z;
        }
        case ShapeKind::Sphere: return (point - shape.center).SqrLength() <= shape.radius * shape.radius;
        case ShapeKind::Capsule: {
            Vec3 p0, p1;
            CapsuleEnds(shape, p0, p1);
            return (point - ClosestOnSegment(point, p0, p1)).SqrLength() <= shape.radius * shape.radius;
        }
    }
    return false;
}

bool RayShape(const ShapeDesc& shape, Vec3 origin, Vec3 dir, float maxDistance, float& distance,
              Vec3& normal) {
    if (ContainsPoint(shape, origin)) return false;
    switch (shape.kind) {
        case ShapeKind::Box: return RayBox(shape, origin, dir, maxDistance, distance, normal);
        case ShapeKind::Capsule: return RayCapsule(shape, origin, dir, maxDistance, distance, normal);
        case ShapeKind::Sphere: {
            double t;
            // RaySphere knows no limit, so maxDistance is checked here; `t` is read only after it
            // succeeds.
            if (!RaySphere(D3(origin), D3(dir), D3(shape.center), shape.radius, t) || t > maxDistance)
                return false;
            distance = static_cast<float>(t);
            normal = (origin + dir * distance - shape.center).Normalized();
            return true;
        }
    }
    return false;
}

}  // namespace engine::detail
