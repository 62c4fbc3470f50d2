/*
 * Binds the four physics component classes to their template names through the static
 * TypeRegistry, keeping no state here.
 */
#include "engine/physics/physics_types.h"

#include "engine/assets/field_codec.h"
#include "engine/assets/type_registry.h"
#include "engine/physics/physics.h"

namespace engine {

void RegisterPhysicsTypes() {
    // Templates refer to components by these strings, so changing one means changing the templates
    // that use it.
    TypeRegistry::RegisterComponent<Rigidbody>("Rigidbody");
    TypeRegistry::RegisterComponent<BoxCollider>("BoxCollider");
    TypeRegistry::RegisterComponent<SphereCollider>("SphereCollider");
    TypeRegistry::RegisterComponent<CapsuleCollider>("CapsuleCollider");
}

}  // namespace engine
