#include "engine/physics/bullet_memory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/scene/pooled_memory.h"
#include "physics_fixture.h"

namespace engine::test {
namespace {

// A stretch of track as the game lays it: solid boxes and coin triggers that join the world,
// are run past by a falling body and go again, over and over.
void LayAndClear(PhysicsScene& p, int round) {
    std::vector<SceneObject*> laid;
    for (int i = 0; i < 30; ++i) {
        const float z = static_cast<float>(i) * 2;
        laid.push_back(&p.Box("Block" + std::to_string(i), {-3, 0.5f, z}, {1, 1, 1})->GetSceneObject());
        laid.push_back(&p.Box("Coin" + std::to_string(i), {0, 1, z}, {0.5f, 0.5f, 0.5f}, 0, true)->GetSceneObject());
    }
    Rigidbody* body = p.Body("Runner" + std::to_string(round), {0, 4, 0});
    p.Frames(20);
    for (SceneObject* o : laid) p.scene.Destroy(o);
    p.scene.Destroy(&body->GetSceneObject());
    p.Frames(2);
}

TEST(BulletMemory, ATrackWhoseObjectsComeAndGoStopsTakingMemoryFromTheSystem) {
    if (!POOLED_MEMORY) GTEST_SKIP() << "a sanitizer build hands every block back to the heap";
    PhysicsScene p;
    p.Ground();
    for (int round = 0; round < 3; ++round) LayAndClear(p, round);
    const uint64_t warmed = BulletMemory::SystemAllocations();
    for (int round = 3; round < 13; ++round) LayAndClear(p, round);
    EXPECT_EQ(BulletMemory::SystemAllocations(), warmed)
        << "every tree node, proxy and array freed by one stretch serves the next";
}

}  // namespace
}  // namespace engine::test
