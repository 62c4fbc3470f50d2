// Ray and overlap queries, bounds, and physics components loaded from templates.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/assets/resources.h"
#include "engine/physics/physics_types.h"
#include "physics_fixture.h"

namespace engine {
namespace {

using test::PhysicsScene;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Sets one bit per layer, so Layers({8, 9}) gives 0x300 and a repeated layer changes nothing. It
// builds on the empty mask, the same one the "NoLayer" case uses to match no collider. A layer
// must lie between 0 and 31, or the shift is undefined.
LayerMask Layers(std::initializer_list<int> layers) {
    LayerMask m;
    for (int l : layers) m.value |= 1u << l;
    return m;
}

// Keeps the order of the colliders, because the tests that use it compare order as well as
// content. An entry must not be null, as each one is dereferenced.
std::vector<std::string> Names(const std::vector<Collider*>& colliders) {
    std::vector<std::string> names;
    for (Collider* c : colliders) names.push_back(c->GetSceneObject().Name());
    return names;
}

// Two walls down the +z axis on layers 8 and 9, a trigger in front of both on layer 10.
class PhysicsRaycast : public ::testing::Test {
protected:
    // The expected distances follow from the faces: along z the trigger spans 1.75 to 2.25, the
    // near wall 4.5 to 5.5 and the far one 9.5 to 10.5. Across, each spans -1 to 1 in x and y. No
    // frame is run, so the rays must find colliders that no step has handled yet.
    PhysicsRaycast() {
        p.Box("Near", {0, 0, 5}, {2, 2, 1}, 8);
        p.Box("Far", {0, 0, 10}, {2, 2, 1}, 9);
        p.Box("Marker", {0, 0, 2}, {2, 2, 0.5f}, 10, true);
    }
    PhysicsScene p;
};

// The direction may have any length other than zero, while the distance is in world units. When no
// hit is expected, the distance and normal of the row are not read.
struct RayCase {
    const char* name;
    Vec3 origin, direction;
    float maxDistance;
    LayerMask mask;
    QueryTriggers triggers;
    const char* hit;  // nullptr: nothing
    float distance;
    Vec3 normal;
};

class PhysicsRaycastCases : public PhysicsRaycast, public ::testing::WithParamInterface<RayCase> {};

TEST_P(PhysicsRaycastCases, HitsTheNearestColliderOnTheMask) {
    const RayCase& c = GetParam();
    RaycastHit hit;
    // A real hit cannot be at a negative distance, so this value shows whether a miss wrote to the
    // result.
    hit.distance = -1;
    bool found = Physics::Raycast(c.origin, c.direction, c.maxDistance, c.mask, &hit, c.triggers);
    if (!c.hit) {
        EXPECT_FALSE(found);
        EXPECT_EQ(hit.collider, nullptr);  // untouched
        EXPECT_EQ(hit.distance, -1);
        return;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), c.hit);
    EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
    // Ties the point to the distance with a unit direction. For {0, 0, 3} and 9.5 the point must
    // be at z = 9.5; a distance scaled by the direction's length would put it elsewhere.
    EXPECT_NEAR(Distance(hit.point, c.origin + c.direction.Normalized() * c.distance), 0, 1e-4f);
    EXPECT_NEAR(Distance(hit.normal, c.normal), 0, 1e-5f);
}

constexpr Vec3 FROM_ORIGIN{0, 0, 0}, AHEAD{0, 0, 1}, BACK{0, 0, -1};
// An unlimited ray: the cast has to cope with an infinite length both when it hits and when it
// finds nothing.
constexpr float FAR = std::numeric_limits<float>::infinity();
constexpr QueryTriggers WITH = QueryTriggers::Collide, WITHOUT = QueryTriggers::Ignore;

// Each distance is the gap from the origin to the first face that counts. "ShortOfTheWall" stops
// at 4.4, just before the face at 4.5, and its mask leaves out the trigger it crosses at 1.75.
// "Sideways" goes from x = -5 to the face at x = -1, so 4. "FromInside" starts at z = 5 and
// "FromTheSurface" at 4.5, so the far face at 9.5 is 4.5 and 5 away. "Missing" passes at y = 3,
// above the tops at 1.
INSTANTIATE_TEST_SUITE_P(
    , PhysicsRaycastCases,
    ::testing::Values(
        RayCase{"AnyLayer", FROM_ORIGIN, AHEAD, FAR, ALL_LAYERS, WITH, "Marker", 1.75f, BACK},
        RayCase{"TriggersIgnored", FROM_ORIGIN, AHEAD, FAR, ALL_LAYERS, WITHOUT, "Near", 4.5f, BACK},
        RayCase{"FarLayerOnly", FROM_ORIGIN, {0, 0, 3}, FAR, Layers({9}), WITH, "Far", 9.5f, BACK},
        RayCase{"ShortOfTheWall", FROM_ORIGIN, AHEAD, 4.4f, Layers({8, 9}), WITH, nullptr, 0, {}},
        RayCase{"NoLayer", FROM_ORIGIN, AHEAD, FAR, LayerMask{}, WITH, nullptr, 0, {}},
        RayCase{"Sideways", {-5, 0.5f, 5}, {1, 0, 0}, 10, ALL_LAYERS, WITH, "Near", 4, {-1, 0, 0}},
        RayCase{"Missing", {0, 3, 0}, AHEAD, FAR, ALL_LAYERS, WITH, nullptr, 0, {}},
        RayCase{"Behind", {0, 0, 20}, AHEAD, FAR, ALL_LAYERS, WITH, nullptr, 0, {}},
        // Starting inside the near wall, or on its face: that wall is not hit, the far one is.
        RayCase{"FromInside", {0, 0, 5}, AHEAD, FAR, ALL_LAYERS, WITH, "Far", 4.5f, BACK},
        RayCase{"FromTheSurface", {0, 0, 4.5f}, AHEAD, FAR, ALL_LAYERS, WITH, "Far", 5, BACK}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsRaycastShapes, MeetsCapsulesSpheresAndTurnedBoxesWhereTheyAre) {
    PhysicsScene p;
    auto* pole = p.Object("Pole", {0, 0, 5})->AddComponent<CapsuleCollider>();
    pole->SetRadius(0.5f);
    // The height includes both caps: the pole spans y from -2 to 2, and its straight side ends at
    // 1.5, the height of the first ray. That ray therefore meets the full radius, at 5 - 0.5 =
    // 4.5.
    pole->SetHeight(4);  // along y
    auto* ball = p.Object("Ball", {0, 0, -5})->AddComponent<SphereCollider>();
    ball->SetRadius(1);
    BoxCollider* crate = p.Box("Crate", {5, 0, 0}, {2, 2, 2});
    // Turned after the collider was added, so the ray must use the transform as it is now. An
    // unturned crate would be met at x = 4 instead of on its edge.
    crate->GetTransform().SetEulerAngles({0, 45, 0});

    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast({0, 1.5f, 0}, {0, 0, 1}, 10, ALL_LAYERS, &hit));  // the side of the pole
    EXPECT_EQ(hit.collider, pole);
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ASSERT_TRUE(Physics::Raycast({0, 10, 5}, {0, -1, 0}, 10, ALL_LAYERS, &hit));  // its top cap
    EXPECT_NEAR(hit.point.y, 2, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1, 1e-4f);
    // The ray passes 0.5 above the centre of a ball of radius 1, so it enters sqrt(1 - 0.25),
    // about 0.866, before the centre: at about 4.134.
    ASSERT_TRUE(Physics::Raycast({0, 0.5f, 0}, {0, 0, -1}, 10, ALL_LAYERS, &hit));
    EXPECT_EQ(hit.collider, ball);
    EXPECT_NEAR(hit.distance, 5 - std::sqrt(0.75f), 1e-4f);
    // Half the diagonal of a 2 by 2 square is sqrt(2), which puts the nearest edge at about x =
    // 3.586.
    ASSERT_TRUE(Physics::Raycast({0, 0, 0}, {1, 0, 0}, 10, ALL_LAYERS, &hit));  // an edge first
    EXPECT_EQ(hit.collider, crate);
    EXPECT_NEAR(hit.distance, 5 - std::sqrt(2.0f), 1e-4f);
}

TEST(PhysicsRaycastShapes, StandingOnAFloorDoesNotBlockASidewaysProbe) {
    // A lane probe starts at the runner's feet, just inside the surface it stands on.
    PhysicsScene p;
    // The slab and the truck share layer 9, so the mask cannot tell them apart. Only the rule that
    // a ray does not hit the shape it starts in keeps the floor out of the answer.
    p.Box("Roof", {0, -0.5f, 0}, {20, 1, 20}, 9);
    p.Box("Truck", {-3.3f, 1, 1.5f}, {2, 2, 4}, 9);
    // The probe starts 0.01 below the top and ends at x = 7.3, still inside the slab, which
    // reaches to x = 10. The truck is on the other side.
    EXPECT_FALSE(Physics::Raycast({3.3f, -0.01f, 1.5f}, {1, 0, 0}, 4, Layers({9})));
    RaycastHit hit;
    // Runs exactly in the plane of the slab's top, which is also the truck's underside. The slab
    // must not count, and the truck's side at x = -2.3 is within the 4 units.
    ASSERT_TRUE(Physics::Raycast({0, 0.0f, 1.5f}, {-1, 0, 0}, 4, Layers({9}), &hit));
    EXPECT_EQ(hit.collider->GetSceneObject().Name(), "Truck");
}

// Ground (layer 8), a coin trigger (layer 10), a pole, and a two-part body (layer 9).
class PhysicsOverlap : public ::testing::Test {
protected:
    // The order in which the colliders are added matters: the overlap tests expect results in this
    // order. Add new ones at the end, or update those lists.
    PhysicsOverlap() {
        p.Box("Ground", {0, -0.5f, 0}, {20, 1, 20}, 8);
        p.Object("Coin", {0, 0.5f, 3}, 10)->AddComponent<SphereCollider>()->SetIsTrigger(true);
        auto* pole = p.Object("Pole", {3, 1, 0}, 8)->AddComponent<CapsuleCollider>();
        pole->SetHeight(2);
        SceneObject* truck = p.Object("Truck", {-3, 1, 0}, 9);
        auto* body = truck->AddComponent<Rigidbody>();
        // Keeps gravity from pulling the truck down in the test that runs frames, so its parts
        // stay at y = 1.
        body->SetIsKinematic(true);
        truck->AddComponent<BoxCollider>();
        // The trailer has no rigid body of its own and moves with the truck's, yet queries must
        // report it as a separate collider with its own place.
        SceneObject* trailer = p.scene.CreateObject("Trailer", &truck->GetTransform());
        trailer->GetTransform().SetLocalPosition({0, 0, -2});
        trailer->SetLayer(9);
        trailer->AddComponent<BoxCollider>();
    }
    PhysicsScene p;
    // The null entry exposes a query that appends without clearing: the name list would
    // dereference it, and the empty check would fail.
    std::vector<Collider*> out{nullptr};  // cleared by each query
};

TEST_F(PhysicsOverlap, ASphereFindsEveryColliderItTouchesOnceInJoiningOrder) {
    // The sphere reaches down to y = -0.1, just under the ground's top at 0. The next one is
    // centred at 0.5 and stops at 0.3, so it touches nothing.
    EXPECT_EQ(Physics::OverlapSphere({0, 0.1f, 0}, 0.2f, ALL_LAYERS, out), 1);
    EXPECT_THAT(Names(out), ElementsAre("Ground"));
    EXPECT_EQ(Physics::OverlapSphere({0, 0.5f, 0}, 0.2f, ALL_LAYERS, out), 0);  // above the ground
    EXPECT_THAT(out, IsEmpty());

    // A radius of 8 covers every collider in the scene, so only the mask and the trigger option
    // shorten the lists that follow.
    Physics::OverlapSphere({0, 0.5f, 0}, 8, ALL_LAYERS, out);
    EXPECT_THAT(Names(out), ElementsAre("Ground", "Coin", "Pole", "Truck", "Trailer"));
    Physics::OverlapSphere({0, 0.5f, 0}, 8, Layers({9, 10}), out);
    EXPECT_THAT(Names(out), ElementsAre("Coin", "Truck", "Trailer"));
    Physics::OverlapSphere({0, 0.5f, 0}, 8, Layers({9, 10}), out, QueryTriggers::Ignore);
    EXPECT_THAT(Names(out), ElementsAre("Truck", "Trailer"));
    // The trailer spans z from -2.5 to -1.5 and the truck starts at -0.5, so a sphere of 0.3 at z
    // = -2 touches just one of them.
    Physics::OverlapSphere({-3, 1, -2}, 0.3f, ALL_LAYERS, out);  // one part of the body only
    EXPECT_THAT(Names(out), ElementsAre("Trailer"));
}

TEST_F(PhysicsOverlap, CheckSphereAnswersWhetherAnythingOnTheMaskIsThere) {
    EXPECT_TRUE(Physics::CheckSphere({0, 0.1f, 0}, 0.2f, Layers({8})));
    EXPECT_FALSE(Physics::CheckSphere({0, 0.1f, 0}, 0.2f, Layers({9})));
    // With no trigger option given, the coin is found, so queries include triggers by default.
    EXPECT_TRUE(Physics::CheckSphere({0, 0.5f, 3}, 0.1f, Layers({10})));
    EXPECT_FALSE(Physics::CheckSphere({0, 0.5f, 3}, 0.1f, Layers({10}), QueryTriggers::Ignore));
}

TEST_F(PhysicsOverlap, ACapsuleColumnFindsWhatLiesAlongIt) {
    // A column reaching far below the point, as the shoes' sweep uses.
    Vec3 h{0, 5, 1.8f};  // it slants back 2.8 units over its length: it passes z = 3 near y = 0.5
    // The ends work out to (0, 5, 3.1) and (0, -95, 0.3). At the coin's height of 0.5 the axis is
    // at z = 2.974, well inside the coin. The column also goes through the ground, which the mask
    // leaves out.
    int found =
        Physics::OverlapCapsule(h + Vec3{0, 0, 1.3f}, h - Vec3{0, 100, 1.5f}, 0.5f, Layers({10}), out);
    EXPECT_EQ(found, 1);
    EXPECT_THAT(Names(out), ElementsAre("Coin"));
    // The truck is nearer the first end, yet the pole comes first, since results follow joining
    // order and not distance. The trailer's nearest face is at z = -1.5, out of reach of a radius
    // of 0.2.
    Physics::OverlapCapsule({-6, 1, 0}, {6, 1, 0}, 0.2f, ALL_LAYERS, out);  // across the pole and the truck
    EXPECT_THAT(Names(out), ElementsAre("Pole", "Truck"));
    EXPECT_FALSE(Physics::CheckCapsule({-6, 3, 0}, {6, 3, 0}, 0.2f));
    // Both ends are equal, so the axis has no direction to work with. The sphere reaches down to y
    // = 1.9 and touches the pole's top at 2.
    EXPECT_TRUE(Physics::CheckCapsule({3, 3, 0}, {3, 3, 0}, 1.1f));  // a point capsule is a sphere
}

TEST_F(PhysicsOverlap, QueriesSeeCollidersWhereCodePutThemThisFrame) {
    // Steps first settle every collider, so each later answer depends on the query noticing the
    // change itself.
    p.Frames(2);
    Transform& pole = p.scene.FindPath("Pole")->GetTransform();
    pole.SetPosition({0, 1, -6});  // no step since
    EXPECT_TRUE(Physics::CheckSphere({0, 1, -6}, 0.1f, Layers({8})));
    // The old place is checked too: a collider that was copied and not moved would still be found
    // here.
    EXPECT_FALSE(Physics::CheckSphere({3, 1, 0}, 0.1f, Layers({8})));

    p.scene.FindPath("Truck")->GetTransform().SetPosition({-3, 1, 10});  // moves its parts with it
    // The trailer, 2 behind the truck, now spans z from 7.5 to 8.5 and is hit 3.5 units along the
    // ray.
    EXPECT_TRUE(Physics::Raycast({-3, 1, 4}, {0, 0, 1}, 10, Layers({9})));
    EXPECT_FALSE(Physics::CheckSphere({-3, 1, -2}, 0.1f, Layers({9})));

    BoxCollider* fresh = p.Box("Fresh", {0, 1, 6}, {1, 1, 1});
    EXPECT_TRUE(Physics::CheckSphere({0, 1, 6}, 0.1f));
    fresh->SetEnabled(false);
    EXPECT_FALSE(Physics::CheckSphere({0, 1, 6}, 0.1f));
    fresh->SetEnabled(true);
    fresh->GetSceneObject().SetActive(false);
    // The ray runs at y = 1, where it grazes the top of the coin, so triggers are ignored. The
    // fresh box is then the one collider that can answer, and the result shows whether it is in
    // the world.
    EXPECT_FALSE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, ALL_LAYERS, nullptr, QueryTriggers::Ignore));
    fresh->GetSceneObject().SetActive(true);
    EXPECT_TRUE(Physics::Raycast({0, 1, 0}, {0, 0, 1}, 10, ALL_LAYERS, nullptr, QueryTriggers::Ignore));
}

// Queries look only at colliders whose transforms changed since the last sync: each way a
// collider can come to be somewhere else must still be seen, after steps have settled it.
TEST(PhysicsQueriesAfterSteps, SeeEveryColliderThatMovedAndNothingThatLeft) {
    PhysicsScene p;
    SceneObject* pair = p.Object("Pair", {0, 1, 0}, 8);  // two colliders on one transform
    pair->AddComponent<BoxCollider>();
    // The offset keeps the two colliders apart, so each can be checked alone after their shared
    // transform moves.
    pair->AddComponent<SphereCollider>()->SetCenter({0, 0, 2});
    SceneObject* arm = p.Object("Arm", {10, 1, 0});  // a collider two levels below a moved object
    SceneObject* hand = p.scene.CreateObject("Hand", &arm->GetTransform());
    SceneObject* finger = p.scene.CreateObject("Finger", &hand->GetTransform());
    finger->SetLayer(9);
    finger->AddComponent<BoxCollider>();
    BoxCollider* doomed = p.Box("Doomed", {20, 1, 0}, {1, 1, 1}, 10);
    p.Frames(3);

    pair->GetTransform().SetPosition({0, 1, 30});
    EXPECT_TRUE(Physics::CheckSphere({0, 1, 30}, 0.1f, Layers({8})));
    EXPECT_TRUE(Physics::CheckSphere({0, 1, 32}, 0.1f, Layers({8})));
    EXPECT_FALSE(Physics::CheckSphere({0, 1, 2}, 0.1f, Layers({8})));

    // One of the two goes; the other still follows its transform.
    pair->GetComponent<BoxCollider>()->SetEnabled(false);
    // The sphere is now at z = 42. The check at 30 looks for the disabled box at the last place a
    // query saw it.
    pair->GetTransform().SetPosition({0, 1, 40});
    EXPECT_TRUE(Physics::CheckSphere({0, 1, 42}, 0.1f, Layers({8})));
    EXPECT_FALSE(Physics::CheckSphere({0, 1, 30}, 0.1f, Layers({8})));

    arm->GetTransform().SetPosition({10, 1, 50});
    // The step takes in the first move, so the second one has to be noticed afresh. The ray can
    // only succeed at z = 60, and the check at 50 looks for what the step left there.
    p.Frames(1);
    arm->GetTransform().SetPosition({10, 1, 60});
    EXPECT_TRUE(Physics::Raycast({10, 1, 55}, {0, 0, 1}, 10, Layers({9})));
    EXPECT_FALSE(Physics::CheckSphere({10, 1, 50}, 0.1f, Layers({9})));

    // Moved, then gone before anything looked: nothing of it is left to find.
    doomed->GetTransform().SetPosition({20, 1, 70});
    // No query or step has read the move yet, so whatever notes that this collider changed must be
    // dropped together with it. The check and the frames that follow both run after it is gone.
    p.scene.DestroyImmediate(&doomed->GetSceneObject());
    EXPECT_FALSE(Physics::CheckSphere({20, 1, 70}, 0.5f));
    p.Frames(2);

    // A layer changed after steps: queries read it at once.
    finger->SetLayer(11);
    EXPECT_FALSE(Physics::CheckSphere({10, 1, 60}, 0.1f, Layers({9})));
    EXPECT_TRUE(Physics::CheckSphere({10, 1, 60}, 0.1f, Layers({11})));
}

struct BoundsCase {
    const char* name;
    // Builds the collider in the scene it is given. The scene owns it and must outlive the use of
    // the pointer.
    std::function<Collider*(PhysicsScene&)> make;
    Vec3 min, max;
};

class PhysicsBounds : public ::testing::TestWithParam<BoundsCase> {};

TEST_P(PhysicsBounds, AreTheWorldAxisAlignedBoxOfTheShape) {
    const BoundsCase& c = GetParam();
    PhysicsScene p;
    // Bounds are read with no frame run, so they must come from the current transform and shape
    // settings.
    Bounds b = c.make(p)->Bounds();
    EXPECT_NEAR(Distance(b.min, c.min), 0, 1e-5f);
    EXPECT_NEAR(Distance(b.max, c.max), 0, 1e-5f);
    EXPECT_NEAR(Distance(b.center, (c.min + c.max) * 0.5f), 0, 1e-5f);
    EXPECT_NEAR(Distance(b.size, c.max - c.min), 0, 1e-5f);
}

INSTANTIATE_TEST_SUITE_P(
    , PhysicsBounds,
    ::testing::Values(BoundsCase{"TurnedBox",
                                 [](PhysicsScene& p) {
                                     // A quarter turn about y swaps the x and z sizes: 1, 2, 4
                                     // becomes 4, 2, 1. The centre is at (1, 3, 3), because an
                                     // offset along y is not changed by the turn, which gives x
                                     // from -1 to 3.
                                     BoxCollider* box = p.Box("B", {1, 2, 3}, {1, 2, 4});
                                     box->SetCenter({0, 1, 0});
                                     box->GetTransform().SetEulerAngles({0, 90, 0});
                                     return box;
                                 },
                                 {-1, 2, 2.5f},
                                 {3, 4, 3.5f}},
                      BoundsCase{"BoxUnderAScaledParent",
                                 [](PhysicsScene& p) {
                                     SceneObject* parent = p.Object("P", {0, 0, 10});
                                     parent->GetTransform().SetLocalScale({2, 1, 3});
                                     SceneObject* child = p.scene.CreateObject("C", &parent->GetTransform());
                                     // The parent's scale applies to the offsets as well as the
                                     // size. The child is at x = 1 * 2 = 2, the box centre at z =
                                     // 10 + 1 * 3 = 13, and the unit box becomes 2 by 1 by 3.
                                     child->GetTransform().SetLocalPosition({1, 0, 0});
                                     auto* box = child->AddComponent<BoxCollider>();
                                     box->SetCenter({0, 0, 1});
                                     return box;
                                 },
                                 {1, -0.5f, 11.5f},
                                 {3, 0.5f, 14.5f}},
                      BoundsCase{"CapsuleAlongX",
                                 [](PhysicsScene& p) {
                                     auto* c = p.Object("C", {0, 1, 0})->AddComponent<CapsuleCollider>();
                                     // Direction 0 lays the capsule along x, so half the height
                                     // counts there and the default radius of 0.5 in y and z.
                                     c->SetDirection(0);
                                     c->SetHeight(3);
                                     return c;
                                 },
                                 {-1.5f, 0.5f, -0.5f},
                                 {1.5f, 1.5f, 0.5f}},
                      BoundsCase{"ShortCapsuleIsASphere",
                                 [](PhysicsScene& p) {
                                     auto* c = p.Object("C", {0, 0, 0})->AddComponent<CapsuleCollider>();
                                     c->SetRadius(1);
                                     // A height below the diameter of 2 has no effect: the shape
                                     // never gets shorter than its two caps.
                                     c->SetHeight(0.5f);
                                     return c;
                                 },
                                 {-1, -1, -1},
                                 {1, 1, 1}},
                      BoundsCase{"ScaledCapsuleTakesTheWiderSide",
                                 [](PhysicsScene& p) {
                                     SceneObject* o = p.Object("C", {0, 0, 0});
                                     // The radius takes the larger of the scales across the axis,
                                     // 1 and 3, and the height takes the one along y. The diameter
                                     // of 3 stays below the height of 4, so the capsule keeps its
                                     // full length.
                                     o->GetTransform().SetLocalScale({1, 2, 3});
                                     auto* c =
                                         o->AddComponent<CapsuleCollider>();  // radius 0.5 * 3, height 2 * 2
                                     return c;
                                 },
                                 {-1.5f, -2, -1.5f},
                                 {1.5f, 2, 1.5f}},
                      BoundsCase{"ScaledSphere",
                                 [](PhysicsScene& p) {
                                     SceneObject* o = p.Object("S", {0, 0, 0});
                                     // The largest scale by size counts and its sign is dropped:
                                     // 0.5 * 4 = 2 in every direction, as a sphere cannot be
                                     // stretched.
                                     o->GetTransform().SetLocalScale({1, -4, 2});
                                     return o->AddComponent<SphereCollider>();
                                 },
                                 {-2, -2, -2},
                                 {2, 2, 2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PhysicsTemplates, ComponentsTakeTheirFieldsFromTemplates) {
    // Has to come before the template is instantiated, since the document refers to the physics
    // components by type name.
    RegisterPhysicsTypes();
    Json doc = Json::parse(R"({
        "type": "Template", "name": "Hero", "position": [0, 5, 0],
        "components": [
            {"type": "Rigidbody", "_mass": 2, "_drag": 0.5, "_useGravity": false, "_isKinematic": false,
             "_freezeRotation": true, "_constraints": 2},
            {"type": "CapsuleCollider", "_center": [0, 0.81, 0], "_radius": 0.3, "_height": 1.7, "_direction": 1,
             "_isTrigger": false}],
        "children": [
            {"name": "Ground", "position": [0, -5.5, 0],
             "components": [{"type": "BoxCollider", "_center": [0, 0, 0], "_size": [10, 1, 10], "_isTrigger": true}]},
            {"name": "Coin", "components": [{"type": "SphereCollider", "_center": [0, 1, 0], "_radius": 0.25,
                                             "_isTrigger": true}]}]})");
    PhysicsScene p;
    std::string error;
    SceneObject* hero = Resources::InstantiateDocument(p.scene, doc, "test hero", nullptr, &error);
    // Stops the test here on failure, before the null object is used, and prints the reason that
    // was reported.
    ASSERT_NE(hero, nullptr) << error;

    auto* body = hero->GetComponent<Rigidbody>();
    EXPECT_EQ(body->Mass(), 2);
    EXPECT_EQ(body->Drag(), 0.5f);
    EXPECT_FALSE(body->UseGravity());
    EXPECT_FALSE(body->IsKinematic());
    // Two separate fields feed this value: "_freezeRotation" adds the rotation part to what
    // "_constraints" holds, and neither may overwrite the other.
    EXPECT_EQ(body->GetConstraints(), Constraints::FreezeRotation | Constraints::FreezePositionX);
    auto* capsule = hero->GetComponent<CapsuleCollider>();
    EXPECT_EQ(capsule->Center(), Vec3(0, 0.81f, 0));
    EXPECT_EQ(capsule->Radius(), 0.3f);
    EXPECT_EQ(capsule->Height(), 1.7f);
    // The object is at y = 5, the capsule's centre 0.81 above it and half its height is 0.85, so
    // the bottom is at 4.96.
    EXPECT_NEAR(capsule->Bounds().min.y, 5 + 0.81f - 0.85f, 1e-5f);
    auto* ground = p.scene.FindPath("Hero/Ground")->GetComponent<BoxCollider>();
    EXPECT_TRUE(ground->IsTrigger());
    EXPECT_EQ(ground->Size(), Vec3(10, 1, 10));
    auto* coin = p.scene.FindPath("Hero/Coin")->GetComponent<SphereCollider>();
    EXPECT_EQ(coin->Radius(), 0.25f);
    // The coin has no rigid body, so its collider belongs to the one on its parent.
    EXPECT_EQ(coin->AttachedRigidbody(), body);

    p.Seconds(1);  // no gravity: it stays
    // Compared exactly: with no gravity, no velocity and only triggers around it, a second of
    // steps must not add even a rounding error to the position.
    EXPECT_EQ(hero->GetTransform().Position(), Vec3(0, 5, 0));
}

}  // namespace
}  // namespace engine
