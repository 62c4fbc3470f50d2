// The way the runner uses physics, end to end: code moves its body forward every frame,
// physics owns the height; a ground probe gates the jump; an obstacle is met with bounds
// that overlap it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace engine {
namespace {

using test::PhysicsScene;
using test::Take;
using ::testing::ElementsAre;

constexpr int GROUND = 8;
constexpr int LIVE = 11;
constexpr LayerMask GROUND_MASK{1u << GROUND};
constexpr float SPEED = 17;

class PhysicsRunner : public ::testing::Test {
protected:
    PhysicsRunner() {
        p.Box("Track", {0, -0.5f, 100}, {10, 1, 220}, GROUND)->GetSceneObject().SetTag("Ground");
        hero = p.Object("Hero", {0, 0.2f, 0}, LIVE);
        capsule = hero->AddComponent<CapsuleCollider>();
        capsule->SetCenter({0, 0.81f, 0});
        capsule->SetRadius(0.3f);
        capsule->SetHeight(1.7f);
        body = hero->AddComponent<Rigidbody>();
        body->SetFreezeRotation(true);
        log = p.Log(hero);
    }

    // One frame, then the late pass: forward by code along world +z.
    void Run(int frames) {
        for (int i = 0; i < frames; ++i) {
            p.Frames(1);
            Transform& t = hero->GetTransform();
            t.SetPosition(t.Position() + Vec3{0, 0, SPEED * static_cast<float>(test::FRAME)});
        }
    }
    bool Grounded() { return Physics::CheckSphere(hero->GetTransform().Position(), 0.2f, GROUND_MASK); }

    PhysicsScene p;
    SceneObject* hero;
    CapsuleCollider* capsule;
    Rigidbody* body;
    test::ContactLog* log;
};

TEST_F(PhysicsRunner, RunsOnTheGroundJumpsWithAnImpulseAndLandsAgain) {
    Run(60);
    Transform& t = hero->GetTransform();
    EXPECT_NEAR(t.Position().z, SPEED, 1e-3f);
    EXPECT_NEAR(t.Position().y, 0.04f, 0.02f);  // the capsule's bottom is 0.04 below the origin
    EXPECT_NEAR(t.Position().x, 0, 1e-4f);
    EXPECT_TRUE(Grounded());
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero hit Track"));

    Vec3 v = body->Velocity();
    body->SetVelocity({v.x, 0, v.z});
    body->AddForce({0, 10, 0}, ForceMode::Impulse);
    EXPECT_NEAR(body->Velocity().y, 10, 1e-5f);
    float peak = 0;
    int airborne = 0;
    for (int i = 0; i < 150; ++i) {
        Run(1);
        peak = std::max(peak, t.Position().y);
        if (!Grounded()) ++airborne;
    }
    EXPECT_NEAR(peak, 0.04f + 10 * 10 / (2 * 9.81f), 0.15f);
    EXPECT_NEAR(airborne / 60.0f, 2 * 10 / 9.81f, 0.1f);  // about two seconds up and down
    EXPECT_TRUE(Grounded());
    EXPECT_NEAR(t.Position().y, 0.04f, 0.02f);
    EXPECT_NEAR(t.Position().z, SPEED * 210 / 60, 1e-2f);  // forward motion never disturbed
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero hit Track"));
}

TEST_F(PhysicsRunner, MeetsAnObstacleWithBoundsThatOverlapIt) {
    BoxCollider* wall = p.Box("Wall", {0, 1, 10}, {2, 2, 1});
    Bounds heroAtHit, overlap;
    log->onCollision = [&](const Collision& c) {
        if (c.collider != wall) return;
        heroAtHit = capsule->Bounds();
        Bounds o = c.collider->Bounds();
        overlap = Bounds::FromMinMax({std::max(o.min.x, heroAtHit.min.x), std::max(o.min.y, heroAtHit.min.y),
                                      std::max(o.min.z, heroAtHit.min.z)},
                                     {std::min(o.max.x, heroAtHit.max.x), std::min(o.max.y, heroAtHit.max.y),
                                      std::min(o.max.z, heroAtHit.max.z)});
    };
    Run(40);
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero hit Track", "Hero hit Wall"));
    EXPECT_GT(overlap.size.z, 0);             // the hero's bounds reach into the wall's
    EXPECT_NEAR(overlap.center.x, 0, 1e-3f);  // a frontal hit: the middle of the wall
    EXPECT_NEAR(overlap.size.x, 0.6f, 1e-3f);
}

TEST_F(PhysicsRunner, ARollInMidAirPullsItDownOntoTheTrackNotThroughIt) {
    Run(30);
    body->AddForce({0, 10, 0}, ForceMode::Impulse);
    Run(30);
    Transform& t = hero->GetTransform();
    ASSERT_GT(t.Position().y, 3);
    capsule->SetCenter({0, 0.81f * 0.5f, 0});
    capsule->SetHeight(1.7f * 0.5f);
    body->AddForce({0, -3000, 0});  // -60 units a second: 1.2 a step, more than the track is thick
    Run(30);
    EXPECT_TRUE(Grounded());
    EXPECT_NEAR(t.Position().y, 0.02f, 0.01f);  // the halved capsule's bottom on the track
    EXPECT_NEAR(capsule->Bounds().max.y, t.Position().y + 0.405f + 0.425f, 1e-4f);

    capsule->SetCenter({0, 0.81f, 0});  // restored
    capsule->SetHeight(1.7f);
    Run(30);
    EXPECT_TRUE(Grounded());
    EXPECT_NEAR(t.Position().y, 0.04f, 0.02f);
}

}  // namespace
}  // namespace engine
