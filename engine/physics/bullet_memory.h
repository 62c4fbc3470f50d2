// Bullet's heap. Every block Bullet allocates (its objects and arrays, the nodes of its
// bounding-volume trees, its broad-phase proxies) comes through here: small blocks that are
// freed wait on a list of their size for the next request of that size, so a world whose
// colliders come and go (the track laid ahead and removed behind) stops asking malloc for
// anything once it has held its most. Large blocks go straight to malloc and back, and so
// does every block in sanitizer builds (see engine/scene/pooled_memory.h).
//
// Installed before the program's first Bullet allocation (a static initializer of the physics
// library; PhysicsWorld makes sure of it), and never taken out: a block must be freed by the
// heap that made it. Thread-safe.
#pragma once

#include <cstdint>

namespace engine::BulletMemory {

// Idempotent.
void Install();

// Blocks taken from malloc since the program began, small and large: what a benchmark counts
// as Bullet's allocations.
uint64_t SystemAllocations();

}  // namespace engine::BulletMemory
