// Rigid bodies: gravity, forces, constraints, sync with transforms, hierarchies, determinism.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "physics_fixture.h"

namespace engine {
namespace {

using test::PhysicsScene;

TEST(PhysicsBody, FallsUnderGravityLandsOnAStaticBoxAndRests) {
    PhysicsScene p;
    p.Ground();
    Rigidbody* body = p.Body("Crate", {0, 5, 0});
    Transform& t = body->GetTransform();

    p.Seconds(0.5);  // 25 steps of free fall
    float fallTime = 25 * FIXED_DELTA_TIME;
    EXPECT_NEAR(t.Position().y, 5 - 0.5f * 9.81f * fallTime * fallTime, 0.15f);
    EXPECT_NEAR(body->Velocity().y, -9.81f * fallTime, 0.01f);

    p.Seconds(3);
    EXPECT_NEAR(t.Position().y, 0.5f, 0.02f);  // a unit cube on a top at y = 0
    EXPECT_NEAR(body->Velocity().Length(), 0, 0.05f);
    EXPECT_NEAR(t.Position().x, 0, 1e-3f);
    p.Seconds(2);  // and stays
    EXPECT_NEAR(t.Position().y, 0.5f, 0.02f);
}

TEST(PhysicsBody, GravityComesFromTheWorldAndCanBeChanged) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Crate", {0, 0, 0});
    EXPECT_EQ(Physics::Gravity(), Vec3(0, -9.81f, 0));
    Physics::SetGravity({0, -20, 0});
    p.Frames(3);  // 2 steps
    EXPECT_NEAR(body->Velocity().y, -40 * FIXED_DELTA_TIME, 1e-4f);
}

struct ForceCase {
    ForceMode mode;
    float mass;
    float atOnce;        // vertical velocity right after AddForce (0, 10, 0)
    float afterOneStep;  // and after the next fixed step
};

class PhysicsForceModes : public ::testing::TestWithParam<ForceCase> {};

TEST_P(PhysicsForceModes, ChangeVelocityByTheirRule) {
    const ForceCase& c = GetParam();
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 0, 0});
    body->SetUseGravity(false);
    body->SetMass(c.mass);
    p.Frames(2);

    body->AddForce({0, 10, 0}, c.mode);
    EXPECT_NEAR(body->Velocity().y, c.atOnce, 1e-5f);
    p.Frames(1);  // one step
    EXPECT_NEAR(body->Velocity().y, c.afterOneStep, 1e-5f);
    p.Frames(6);  // a force acts through one step only
    EXPECT_NEAR(body->Velocity().y, c.afterOneStep, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(, PhysicsForceModes,
                         ::testing::Values(ForceCase{ForceMode::Impulse, 1, 10, 10},  // the runner's jump
                                           ForceCase{ForceMode::Impulse, 2, 5, 5},
                                           ForceCase{ForceMode::VelocityChange, 2, 10, 10},
                                           ForceCase{ForceMode::Force, 2, 0, 10.0f / 2 * FIXED_DELTA_TIME},
                                           ForceCase{ForceMode::Acceleration, 2, 0, 10 * FIXED_DELTA_TIME}));

TEST(PhysicsBody, TheRollForceIsScaledByTheStep) {
    // A continuous force of -3000 added once on mass 50 changes the velocity by F/m * dt.
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 10, 0});
    body->SetUseGravity(false);
    body->SetMass(50);
    p.Frames(2);
    body->AddForce({0, -3000, 0});
    p.Frames(1);
    EXPECT_NEAR(body->Velocity().y, -3000.0f / 50 * FIXED_DELTA_TIME, 1e-4f);
}

TEST(PhysicsBody, AFastBodyStopsOnAThinFloorInsteadOfPassingThrough) {
    // Two units a step against a floor a tenth of that thick: one step ends just above it,
    // the next would end below it.
    for (Vec3 velocity : {Vec3{0, -100, 0}, Vec3{0, -100, 30}}) {
        PhysicsScene p;
        p.Box("Roof", {0, -0.1f, 0}, {200, 0.2f, 200});
        Rigidbody* body = p.Body("Hero", {0, 11, 0});
        body->SetUseGravity(false);
        body->SetFreezeRotation(true);
        body->SetVelocity(velocity);
        p.Seconds(1);
        EXPECT_NEAR(body->GetTransform().Position().y, 0.5f, 0.03f);
        EXPECT_NEAR(body->Velocity().y, 0, 1e-3f);
        EXPECT_GE(body->GetTransform().Position().z, velocity.z * 0.9f);  // and slides on
    }
}

TEST(PhysicsBody, DragTakesItsShareOfTheVelocityEachStep) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Puck", {0, 0, 0});
    body->SetUseGravity(false);
    body->SetDrag(2);
    body->SetVelocity({10, 0, 0});
    p.Frames(61);  // 50 steps
    EXPECT_NEAR(body->Velocity().x, 10 * std::pow(1 - 2 * FIXED_DELTA_TIME, 50.0f), 1e-3f);
}

TEST(PhysicsBody, WithGravityOffItKeepsItsHeightAndWithGravityOnItFallsAgain) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 10, 0});
    p.Seconds(0.5);
    body->SetVelocity({});
    body->SetUseGravity(false);
    float y = body->GetTransform().Position().y;
    p.Seconds(2);
    EXPECT_EQ(body->GetTransform().Position().y, y);
    EXPECT_EQ(body->Velocity(), Vec3{});

    body->SetUseGravity(true);
    p.Seconds(0.2);
    EXPECT_LT(body->GetTransform().Position().y, y - 0.1f);
}

class PhysicsFreezeRotation : public ::testing::TestWithParam<bool> {};

TEST_P(PhysicsFreezeRotation, KeepsATiltedCrateFromTurningWhenItLandsOnAnEdge) {
    bool frozen = GetParam();
    PhysicsScene p;
    p.Ground();
    Rigidbody* body = p.Body("Crate", {0, 2, 0});
    body->GetTransform().SetEulerAngles({0, 0, 30});
    body->SetFreezeRotation(frozen);
    Quat start = body->GetTransform().Rotation();
    p.Seconds(2);
    float turned = Angle(start, body->GetTransform().Rotation());
    if (frozen)
        EXPECT_LT(turned, 0.01f);
    else
        EXPECT_GT(turned, 20.0f);  // it tips over onto a face
}

INSTANTIATE_TEST_SUITE_P(, PhysicsFreezeRotation, ::testing::Bool());

TEST(PhysicsBody, FrozenPositionAxesHoldAgainstVelocityAndContacts) {
    // Dropped, and thrown down fast enough that its step is cut short where it meets the
    // ramp: neither may start it sliding along a frozen axis, where nothing would stop it.
    for (float down : {0.0f, -60.0f}) {
        SCOPED_TRACE(down);
        PhysicsScene p;
        Rigidbody* body = p.Body("Hero", {1, 5, 2});
        body->SetConstraints(Constraints::FreezePositionX | Constraints::FreezePositionZ |
                             Constraints::FreezeRotation);
        body->SetVelocity({3, down, 3});
        EXPECT_EQ(body->Velocity(), (Vec3{0, down, 0}));
        // A tilted ramp below would push it sideways if it could move sideways.
        p.Box("Ramp", {1, 0, 2}, {4, 1, 4})->GetTransform().SetEulerAngles({20, 0, 20});
        p.Seconds(2);
        Vec3 at = body->GetTransform().Position();
        EXPECT_EQ(at.x, 1);
        EXPECT_EQ(at.z, 2);
        EXPECT_EQ(body->Velocity().x, 0);
        EXPECT_EQ(body->Velocity().z, 0);
        EXPECT_LT(at.y, 3);  // it fell and landed on the ramp
        EXPECT_GT(at.y, 0.5f);
        p.Seconds(60);  // and stays there
        EXPECT_EQ(body->GetTransform().Position().x, 1);
        EXPECT_EQ(body->GetTransform().Position().z, 2);
    }
}

TEST(PhysicsBody, FreezingAnAxisStopsWhatMotionItHadAlongIt) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Puck", {0, 0, 0});
    body->SetUseGravity(false);
    body->SetVelocity({4, 0, 2});
    p.Frames(2);
    body->SetConstraints(Constraints::FreezePositionX);
    EXPECT_EQ(body->Velocity(), (Vec3{0, 0, 2}));
    const float x = body->GetTransform().Position().x;
    p.Seconds(1);
    EXPECT_EQ(body->GetTransform().Position().x, x);
}

TEST(PhysicsBody, ATransformWrittenByCodeTeleportsTheBodyAndKeepsItsVelocity) {
    // The runner moves its body forward by its transform every frame while physics owns y.
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 10, 0});
    Transform& t = body->GetTransform();
    p.Seconds(0.5);
    Vec3 velocity = body->Velocity();
    float y = t.Position().y;

    t.SetPosition({5, y, 100});
    p.Frames(1);  // no step in this frame
    EXPECT_EQ(body->Velocity(), velocity);
    p.Frames(1);  // one step from the new place
    EXPECT_EQ(t.Position().x, 5);
    EXPECT_EQ(t.Position().z, 100);
    EXPECT_NEAR(t.Position().y, y + (velocity.y - 9.81f * FIXED_DELTA_TIME) * FIXED_DELTA_TIME, 1e-4f);

    for (int i = 0; i < 30; ++i) {  // forward motion by code, fall by physics
        t.SetPosition(t.Position() + Vec3{0, 0, 0.25f});
        p.Frames(1);
    }
    EXPECT_NEAR(t.Position().z, 107.5f, 1e-3f);
    EXPECT_LT(t.Position().y, y - 1);
}

TEST(PhysicsBody, AColliderOnAScaledChildMovesWithItsBodyAndLandsByItsScaledShape) {
    PhysicsScene p;
    p.Ground();
    SceneObject* root = p.Object("Hero", {0, 6, 0});
    root->GetTransform().SetLocalScale({2, 2, 2});
    Rigidbody* body = root->AddComponent<Rigidbody>();
    body->SetFreezeRotation(true);
    SceneObject* feet = p.scene.CreateObject("Feet", &root->GetTransform());
    feet->GetTransform().SetLocalPosition({0, -1, 0});
    auto* box = feet->AddComponent<BoxCollider>();  // 2 units wide in the world, centred 2 below the root

    EXPECT_EQ(box->AttachedRigidbody(), body);
    p.Seconds(3);
    EXPECT_NEAR(root->GetTransform().Position().y, 3, 0.03f);  // its bottom rests on y = 0
    Bounds b = box->Bounds();
    EXPECT_NEAR(b.min.y, 0, 0.03f);
    EXPECT_NEAR(b.size.x, 2, 1e-5f);
    EXPECT_EQ(feet->GetTransform().LocalPosition(), Vec3(0, -1, 0));  // only the body moved
}

TEST(PhysicsBody, AColliderParentedUnderABodyAtRunTimeBecomesPartOfIt) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 10, 0});
    body->SetUseGravity(false);
    BoxCollider* shield = p.Box("Shield", {0, 10, 2}, {1, 1, 1});
    p.Frames(3);
    shield->GetTransform().SetParent(&body->GetTransform());
    body->SetVelocity({0, -5, 0});
    p.Seconds(1);
    EXPECT_EQ(shield->AttachedRigidbody(), body);
    EXPECT_NEAR(shield->GetTransform().Position().y, 5, 0.01f);
    EXPECT_TRUE(Physics::CheckSphere(shield->GetTransform().Position(), 0.1f));  // found where it went
    EXPECT_FALSE(Physics::CheckSphere({0, 10, 2}, 0.1f));
}

TEST(PhysicsBody, ADisabledRigidbodyLeavesItsCollidersStaticAndReturnsWithItsVelocity) {
    PhysicsScene p;
    Rigidbody* body = p.Body("Hero", {0, 10, 0});
    p.Seconds(0.5);
    Vec3 velocity = body->Velocity();
    body->SetEnabled(false);
    float y = body->GetTransform().Position().y;
    p.Seconds(1);
    EXPECT_EQ(body->GetTransform().Position().y, y);
    EXPECT_EQ(body->GetComponent<BoxCollider>()->AttachedRigidbody(), nullptr);
    EXPECT_TRUE(Physics::CheckSphere({0, y, 0}, 0.1f));  // its collider stands there, static

    body->SetEnabled(true);
    EXPECT_EQ(body->Velocity(), velocity);
    p.Frames(2);
    EXPECT_LT(body->GetTransform().Position().y, y);
}

TEST(PhysicsBody, AKinematicBodyFollowsItsTransformAndPushesDynamicBodies) {
    PhysicsScene p;
    p.Ground();
    Rigidbody* crate = p.Body("Crate", {0, 0.5f, 0});
    Rigidbody* plough = p.Body("Plough", {-3, 0.5f, 0});
    plough->SetIsKinematic(true);
    p.Seconds(0.5);
    EXPECT_EQ(plough->GetTransform().Position(), Vec3(-3, 0.5f, 0));  // gravity does not move it

    for (int i = 0; i < 90; ++i) {
        plough->GetTransform().Translate({0.05f, 0, 0});
        p.Frames(1);
    }
    EXPECT_NEAR(plough->GetTransform().Position().x, 1.5f, 1e-4f);
    EXPECT_GT(crate->GetTransform().Position().x, 1.5f);  // pushed ahead of it
}

TEST(PhysicsBody, AColliderMovedByCodePushesDynamicBodies) {
    PhysicsScene p;
    p.Ground();
    Rigidbody* crate = p.Body("Crate", {0, 0.5f, 0});
    BoxCollider* wall = p.Box("Wall", {-3, 1, 0}, {1, 2, 4});
    p.Seconds(0.5);
    for (int i = 0; i < 90; ++i) {
        wall->GetTransform().Translate({0.05f, 0, 0});
        p.Frames(1);
    }
    EXPECT_GT(crate->GetTransform().Position().x, 1.4f);
}

std::vector<float> Poses(const Scene& scene) {
    std::vector<float> poses;
    scene.ForEachObject([&](SceneObject& o) {
        Vec3 at = o.GetTransform().Position();
        Quat q = o.GetTransform().Rotation();
        poses.insert(poses.end(), {at.x, at.y, at.z, q.x, q.y, q.z, q.w});
    });
    return poses;
}

// A pile of tumbling boxes and capsules: every float of every pose at the start and the end.
std::pair<std::vector<float>, std::vector<float>> RunPile() {
    PhysicsScene p;
    p.Ground();
    for (int i = 0; i < 12; ++i) {
        Rigidbody* body = p.Body("B" + std::to_string(i),
                                 {0.3f * static_cast<float>(i % 3), 1.0f + 1.1f * static_cast<float>(i),
                                  0.2f * static_cast<float>(i % 2)});
        body->GetTransform().SetEulerAngles(
            {13.0f * static_cast<float>(i), 7.0f * static_cast<float>(i), 29.0f});
        if (i % 4 == 0) {
            auto* capsule = body->GetSceneObject().AddComponent<CapsuleCollider>();
            capsule->SetDirection(i % 3);
            capsule->SetCenter({0, 0.3f, 0});
        }
    }
    std::vector<float> start = Poses(p.scene);
    for (int frame = 0; frame < 240; ++frame) {
        p.Frames(1);
        if (frame == 100)
            p.scene.FindPath("B5")->GetComponent<Rigidbody>()->AddForce({3, 8, 0}, ForceMode::Impulse);
    }
    return {start, Poses(p.scene)};
}

TEST(PhysicsBody, TwoEqualScenesSteppedAlikeEndBitIdentical) {
    auto [start, first] = RunPile();
    auto [start2, second] = RunPile();
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(std::memcmp(first.data(), second.data(), first.size() * sizeof(float)), 0);
    EXPECT_NE(start, first);  // and they did tumble
}

TEST(PhysicsBody, TwoScenesAliveAtOnceStepAlikeToo) {
    // Each scene has its own world: stepping one does not disturb the other.
    PhysicsScene a, b;
    Rigidbody* ra = a.Body("Hero", {0, 5, 0});
    a.Ground();
    Rigidbody* rb = b.Body("Hero", {0, 5, 0});
    b.Ground();
    for (int i = 0; i < 120; ++i) {
        a.Frames(1);
        b.Frames(1);
    }
    EXPECT_EQ(ra->GetTransform().Position(), rb->GetTransform().Position());
    EXPECT_NEAR(ra->GetTransform().Position().y, 0.5f, 0.02f);
}

}  // namespace
}  // namespace engine
