// Collider geometry in plain math, private to engine/physics: where a collider's shape is
// (in the world, or in its rigid body's frame), its bounds, and exact ray tests. The Bullet
// objects are built from these descriptions; bounds and rays use them directly so they are
// exact (Bullet rounds box edges by its collision margin).
#pragma once

#include <cstdint>

#include "engine/math/math.h"
#include "engine/physics/physics.h"

namespace engine::detail {

enum class ShapeKind : uint8_t { Box, Sphere, Capsule };

struct ShapeDesc {
    ShapeKind kind = ShapeKind::Box;
    int axis = 1;  // capsule direction, in the shape's frame
    Vec3 center;   // of the shape
    Quat rotation;
    Vec3 halfExtents;       // box
    float radius = 0;       // sphere, capsule
    float halfSegment = 0;  // capsule: half the distance between its cap centres
    bool operator==(const ShapeDesc&) const = default;
};

struct Shapes {
    // In world space, where the collider's transform is now.
    static ShapeDesc World(const Collider& collider);
    // In the unscaled frame of `body`, the transform of the collider's object or an ancestor
    // of it (computed from local values, so far from the origin it does not jitter).
    static ShapeDesc Relative(const Collider& collider, const Transform& body);
    // `local` placed in a frame at `position`, `rotation`.
    static ShapeDesc Place(const ShapeDesc& local, Vec3 position, Quat rotation);
};

Bounds ShapeBounds(const ShapeDesc& shape);
// The capsule's cap centres.
void CapsuleEnds(const ShapeDesc& capsule, Vec3& p0, Vec3& p1);
bool ContainsPoint(const ShapeDesc& shape, Vec3 point);
// First entry of the ray (unit `dir`) into the shape within maxDistance. A ray that starts
// inside the shape does not hit it.
bool RayShape(const ShapeDesc& shape, Vec3 origin, Vec3 dir, float maxDistance, float& distance,
              Vec3& normal);

}  // namespace engine::detail
