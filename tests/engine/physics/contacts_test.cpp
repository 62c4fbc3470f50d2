// Collision and trigger enter callbacks: who hears them, how often, what layers and
// callbacks do to them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "physics_fixture.h"

namespace engine {
namespace {

using test::ContactLog;
using test::PhysicsScene;
using test::SettingsScope;
using test::Take;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// A weightless runner gliding along +z at 10 units a second, its rotation frozen.
Rigidbody* Runner(PhysicsScene& p, Vec3 at, int layer = 0) {
    Rigidbody* body = p.Body("Hero", at, layer);
    body->SetUseGravity(false);
    body->SetFreezeRotation(true);
    body->SetVelocity({0, 0, 10});
    return body;
}

TEST(PhysicsContacts, TriggerEnterReachesBothSidesOnceWhileTheyOverlap) {
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    p.Log(&hero->GetSceneObject());
    p.Log(&p.Box("Coin", {0, 0, 3}, {1, 1, 2}, 0, true)->GetSceneObject());

    p.Seconds(0.5);  // through the coin and out
    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Hero entered Coin", "Coin entered Hero"));
    EXPECT_NEAR(hero->Velocity().z, 10, 1e-5f);  // a trigger does not stop it

    hero->SetVelocity({0, 0, -10});  // and back: a new overlap
    p.Seconds(0.5);
    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Hero entered Coin", "Coin entered Hero"));
}

TEST(PhysicsContacts, CollisionEnterReachesBothSidesOncePerNewContact) {
    PhysicsScene p;
    BoxCollider* ground = p.Ground();
    Rigidbody* crate = p.Body("Crate", {0, 3, 0});
    ContactLog* crateLog = p.Log(&crate->GetSceneObject());
    ContactLog* groundLog = p.Log(&ground->GetSceneObject());

    p.Seconds(2);  // lands and rests
    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Crate hit Ground", "Ground hit Crate"));
    ASSERT_EQ(crateLog->collisions.size(), 1u);
    const Collision& hit = crateLog->collisions[0];
    EXPECT_EQ(hit.collider, ground);
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_EQ(hit.thisCollider, crate->GetComponent<BoxCollider>());
    EXPECT_NEAR(hit.normal.y, 1, 1e-3f);    // from the ground toward the crate
    EXPECT_NEAR(hit.point.y, 0, 0.1f);      // first met a little way in: it falls 0.14 a step
    EXPECT_LT(hit.relativeVelocity.y, -6);  // it fell about 2.5 units
    ASSERT_EQ(groundLog->collisions.size(), 1u);
    EXPECT_EQ(groundLog->collisions[0].rigidbody, crate);
    EXPECT_NEAR(groundLog->collisions[0].normal.y, -1, 1e-3f);
    EXPECT_NEAR(groundLog->collisions[0].relativeVelocity.y, -hit.relativeVelocity.y, 1e-5f);

    crate->AddForce({0, 5, 0}, ForceMode::Impulse);  // a hop: it leaves and lands again
    p.Seconds(2);
    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Crate hit Ground", "Ground hit Crate"));
}

TEST(PhysicsContacts, ACollisionOfAChildColliderReachesTheChildAndItsBody) {
    PhysicsScene p;
    p.Log(&p.Ground()->GetSceneObject());
    SceneObject* hero = p.Object("Hero", {0, 3, 0});
    hero->AddComponent<Rigidbody>()->SetFreezeRotation(true);
    SceneObject* head = p.scene.CreateObject("Head", &hero->GetTransform());
    head->GetTransform().SetLocalPosition({0, 1, 0});
    head->AddComponent<BoxCollider>();
    SceneObject* feet = p.scene.CreateObject("Feet", &hero->GetTransform());
    auto* box = feet->AddComponent<BoxCollider>();
    ContactLog* heroLog = p.Log(hero);
    p.Log(head);
    p.Log(feet);

    p.Seconds(2);
    EXPECT_THAT(Take(p.journal),
                UnorderedElementsAre("Feet hit Ground", "Hero hit Ground", "Ground hit Feet"));
    ASSERT_EQ(heroLog->collisions.size(), 1u);
    EXPECT_EQ(heroLog->collisions[0].thisCollider, box);
}

struct LayerCase {
    const char* name;
    int heroLayer;
    int obstacleLayer;
    bool meets;
};

class PhysicsLayerTable : public ::testing::TestWithParam<LayerCase> {};

// Layers 8 (a runner) and 9 (ghost obstacles) do not collide; everything else does.
TEST_P(PhysicsLayerTable, DecidesWhetherTwoLayersMeetAtAll) {
    const LayerCase& c = GetParam();
    SettingsScope settings;
    SettingsScope::Ignore(8, 9);
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0}, c.heroLayer);
    p.Log(&hero->GetSceneObject());
    p.Box("Wall", {0, 0, 4}, {4, 4, 1}, c.obstacleLayer);
    p.Box("Marker", {0, 0, 2}, {4, 4, 1}, c.obstacleLayer, true);

    p.Seconds(0.6);
    if (c.meets) {
        EXPECT_THAT(Take(p.journal), ElementsAre("Hero entered Marker", "Hero hit Wall"));
        EXPECT_LT(hero->GetTransform().Position().z, 4);
    } else {
        EXPECT_THAT(p.journal, IsEmpty());
        EXPECT_GT(hero->GetTransform().Position().z, 5);  // straight through
    }
}

INSTANTIATE_TEST_SUITE_P(, PhysicsLayerTable,
                         ::testing::Values(LayerCase{"Ignored", 8, 9, false},
                                           LayerCase{"IgnoredBothWays", 9, 8, false},
                                           LayerCase{"SameLayer", 8, 8, true},
                                           LayerCase{"Default", 0, 9, true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsContacts, AnObjectPutOnALayerThatIgnoresTheWallPassesThroughIt) {
    // The runner's object goes to a "Death" layer when it dies.
    SettingsScope settings;
    SettingsScope::Ignore(10, 0);
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    p.Log(&hero->GetSceneObject());
    p.Box("Wall", {0, 0, 4}, {4, 4, 1});
    p.Seconds(0.15);
    hero->GetSceneObject().SetLayer(10);
    p.Seconds(0.6);
    EXPECT_THAT(p.journal, IsEmpty());
    EXPECT_GT(hero->GetTransform().Position().z, 5);
}

TEST(PhysicsContacts, ACollisionTableChangedAfterStartTakesEffect) {
    SettingsScope settings;
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0}, 8);
    p.Box("Wall", {0, 0, 4}, {4, 4, 1}, 9);
    p.Frames(2);
    SettingsScope::Ignore(8, 9);  // loaded after the world was made
    p.Seconds(0.6);
    EXPECT_GT(hero->GetTransform().Position().z, 5);
}

TEST(PhysicsContacts, AColliderMovedByCodeMeetsTriggersOnBothSides) {
    // A moving obstacle, tweened by code, with no rigid body.
    PhysicsScene p;
    BoxCollider* car = p.Box("Car", {0, 0, 10}, {2, 2, 4});
    p.Log(&car->GetSceneObject());
    p.Log(&p.Box("Exit", {0, 0, 2}, {4, 4, 1}, 0, true)->GetSceneObject());
    p.Frames(2);
    for (int i = 0; i < 40; ++i) {
        car->GetTransform().Translate({0, 0, -0.25f});
        p.Frames(1);
    }
    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Car entered Exit", "Exit entered Car"));
}

TEST(PhysicsContacts, StaticCollidersDoNotMeetEachOther) {
    PhysicsScene p;
    p.Log(&p.Box("Coin", {0, 0, 0}, {1, 1, 1}, 0, true)->GetSceneObject());
    p.Log(&p.Box("Block", {0, 0, 0.5f}, {1, 1, 1})->GetSceneObject());
    // Made, seen by a query, then put in place, all before a step: still a static collider.
    BoxCollider* late = p.Box("Late", {0, 0, 50}, {1, 1, 1});
    p.Log(&late->GetSceneObject());
    EXPECT_TRUE(Physics::CheckSphere({0, 0, 50}, 0.1f));
    late->GetTransform().SetPosition({0, 0, -0.5f});
    p.Seconds(0.5);
    EXPECT_THAT(p.journal, IsEmpty());
    EXPECT_TRUE(Physics::CheckSphere({0, 0, -0.9f}, 0.05f));
}

TEST(PhysicsContacts, ATriggerOnABodyFollowsItAndIgnoresItsOwnBody) {
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    SceneObject* magnet = p.scene.CreateObject("Magnet", &hero->GetTransform());
    auto* field = magnet->AddComponent<SphereCollider>();
    field->SetRadius(2);
    field->SetIsTrigger(true);
    EXPECT_EQ(field->AttachedRigidbody(), hero);
    p.Log(&hero->GetSceneObject());
    p.Log(magnet);
    p.Log(&p.Box("Coin", {0, 0, 6}, {0.5f, 0.5f, 0.5f}, 0, true)->GetSceneObject());

    p.Seconds(0.45);  // the field (radius 2) reaches the coin 3.75 units on, the box at 5.25
    EXPECT_THAT(Take(p.journal),
                UnorderedElementsAre("Magnet entered Coin", "Hero entered Coin", "Coin entered Magnet"));
    EXPECT_NEAR(field->Bounds().center.z, hero->GetTransform().Position().z, 1e-4f);
}

TEST(PhysicsContacts, ShrinkingACapsuleAtRunTimeChangesItsBoundsAndItsContacts) {
    // A runner rolls under a bar by halving its capsule.
    for (bool rolled : {false, true}) {
        SCOPED_TRACE(rolled ? "rolled" : "standing");
        PhysicsScene p;
        SceneObject* hero = p.Object("Hero", {0, 0, 0});
        auto* capsule = hero->AddComponent<CapsuleCollider>();
        capsule->SetCenter({0, 1, 0});
        capsule->SetRadius(0.4f);
        capsule->SetHeight(2);
        auto* body = hero->AddComponent<Rigidbody>();
        body->SetUseGravity(false);
        body->SetFreezeRotation(true);
        p.Log(hero);
        p.Box("Bar", {0, 1.7f, 3}, {4, 0.4f, 0.5f});  // from y 1.5 up
        p.Frames(3);
        EXPECT_NEAR(capsule->Bounds().max.y, 2, 1e-5f);

        if (rolled) {
            capsule->SetCenter({0, 0.5f, 0});
            capsule->SetHeight(1);
            Bounds b = capsule->Bounds();
            EXPECT_NEAR(b.max.y, 1, 1e-5f);
            EXPECT_NEAR(b.size.y, 1, 1e-5f);
            EXPECT_NEAR(b.size.x, 0.8f, 1e-5f);
        }
        body->SetVelocity({0, 0, 10});
        p.Seconds(0.6);
        if (rolled) {
            EXPECT_THAT(p.journal, IsEmpty());
            EXPECT_GT(hero->GetTransform().Position().z, 5);
        } else {
            EXPECT_THAT(p.journal, ElementsAre("Hero hit Bar"));
        }
    }
}

TEST(PhysicsContacts, CallbacksMayDestroyOrDeactivateWhatTheyTouch) {
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    ContactLog* heroLog = p.Log(&hero->GetSceneObject());
    SceneObject* coin = &p.Box("Coin", {0, 0, 2}, {1, 1, 1}, 0, true)->GetSceneObject();
    SceneObject* gem = &p.Box("Gem", {0, 0, 2}, {1, 1, 1}, 0, true)->GetSceneObject();
    p.Log(coin);
    p.Log(gem);
    Handle<SceneObject> coinHandle(coin);
    heroLog->onTrigger = [&](Collider& other) {
        if (other.GetSceneObject().Name() == "Coin") {
            p.scene.Destroy(&other.GetSceneObject());
            gem->SetActive(false);  // its pending enter is dropped: it left the world
        }
    };

    p.Seconds(0.5);
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero entered Coin", "Coin entered Hero"));
    EXPECT_FALSE(coinHandle);

    // Back through the gem's place while it is inactive, then active again on top of the hero.
    hero->SetVelocity({0, 0, 0});
    hero->GetTransform().SetPosition({0, 0, 2});
    p.Frames(3);
    EXPECT_THAT(p.journal, IsEmpty());
    gem->SetActive(true);
    p.Frames(3);
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero entered Gem", "Gem entered Hero"));
}

TEST(PhysicsContacts, ABodyDestroyedOnContactStopsMeetingThingsAndLeavesNoTrace) {
    PhysicsScene p;
    BoxCollider* ground = p.Ground();
    ContactLog* groundLog = p.Log(&ground->GetSceneObject());
    groundLog->onCollision = [&](const Collision& c) { p.scene.Destroy(&c.GetSceneObject()); };
    Rigidbody* crate = p.Body("Crate", {0, 2, 0});
    p.Log(&crate->GetSceneObject());
    p.Body("Other", {3, 2, 0});

    p.Seconds(2);
    EXPECT_THAT(Take(p.journal),
                UnorderedElementsAre("Ground hit Crate", "Crate hit Ground", "Ground hit Other"));
    EXPECT_EQ(p.scene.FindPath("Crate"), nullptr);
    EXPECT_EQ(p.scene.FindPath("Other"), nullptr);
    EXPECT_FALSE(Physics::CheckSphere({0, 0.5f, 0}, 0.2f));
}

TEST(PhysicsContacts, AWallMadeATriggerAtRunTimeLetsTheBodyThroughAndTellsIt) {
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    p.Log(&hero->GetSceneObject());
    BoxCollider* wall = p.Box("Wall", {0, 0, 4}, {4, 4, 1});
    p.Frames(2);
    wall->SetIsTrigger(true);
    p.Seconds(0.6);
    EXPECT_THAT(p.journal, ElementsAre("Hero entered Wall"));
    EXPECT_GT(hero->GetTransform().Position().z, 5);
}

TEST(PhysicsContacts, ADisabledColliderLeavesTheWorldAndMeetsAgainWhenEnabled) {
    PhysicsScene p;
    Rigidbody* hero = Runner(p, {0, 0, 0});
    hero->SetVelocity({});
    p.Log(&hero->GetSceneObject());
    BoxCollider* coin = p.Box("Coin", {0, 0, 0.5f}, {1, 1, 1}, 0, true);
    p.Frames(3);
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero entered Coin"));
    coin->SetEnabled(false);
    p.Frames(3);
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 0.9f}, 0.05f));
    coin->SetEnabled(true);
    p.Frames(3);
    EXPECT_THAT(Take(p.journal), ElementsAre("Hero entered Coin"));
}

// The world keeps what a collider leaves behind (its Bullet shape and object) for the next one
// to join: a track section lays and removes hundreds a run. What joins must be as new: its
// own kind and size, static until moved, and told of its own contacts.
TEST(PhysicsContacts, CollidersJoiningAfterOthersLeftStartAfresh) {
    PhysicsScene p;
    std::vector<SceneObject*> old;
    for (int i = 0; i < 4; ++i) {
        // Moved by code after a step: kinematic. Triggers and solids, boxes only.
        BoxCollider* mover = p.Box("Old" + std::to_string(i), {0, 0, 20.0f + i}, {3, 3, 3}, 0, i % 2 == 0);
        old.push_back(&mover->GetSceneObject());
    }
    p.Frames(2);
    for (SceneObject* o : old) o->GetTransform().Translate({0, 0, 1});
    p.Frames(2);
    for (SceneObject* o : old) p.scene.Destroy(o);
    p.Frames(1);

    // Static pieces that overlap, so a kinematic flag left over would make them meet.
    auto* ball = p.Object("Ball", {0, 0, 0})->AddComponent<SphereCollider>();
    ball->SetRadius(0.5f);
    p.Log(&ball->GetSceneObject());
    p.Log(&p.Box("Coin", {0, 0, 0.4f}, {1, 1, 1}, 0, true)->GetSceneObject());
    BoxCollider* gate = p.Box("Gate", {0, 0, 6}, {4, 4, 1}, 0, true);
    p.Log(&gate->GetSceneObject());
    Rigidbody* hero = Runner(p, {0, 0, 3});
    p.Log(&hero->GetSceneObject());
    p.Seconds(0.5);

    EXPECT_THAT(Take(p.journal), UnorderedElementsAre("Hero entered Gate", "Gate entered Hero"));
    // The sphere has its own radius, not a left box's corners.
    EXPECT_TRUE(Physics::CheckSphere({0, 0.45f, 0}, 0.02f));
    EXPECT_FALSE(Physics::CheckSphere({0.45f, 0.45f, -0.45f}, 0.02f));
    EXPECT_FALSE(Physics::CheckSphere({0, 0, 21}, 1.0f)) << "nothing of the colliders that left";
}

}  // namespace
}  // namespace engine
