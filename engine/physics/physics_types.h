// Registers the physics component types by name for templates: "Rigidbody", "BoxCollider",
// "SphereCollider", "CapsuleCollider" (their fields are listed with each Reflect in physics.h).
#pragma once

namespace engine {

// Once at start-up; repeated calls are harmless.
void RegisterPhysicsTypes();

}  // namespace engine
