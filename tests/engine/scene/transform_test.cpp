/*
 * Tests how Transform turns local values into world poses through its parents and back, and how it
 * handles the changed flag, reparenting, sibling order and lookup by name. The tests share a
 * fixture that puts Child under Parent in a fresh scene. World poses may be answered from a cache,
 * so some tests read a pose, change an ancestor and read again. Poses are compared within a
 * tolerance, because they pass through float rotations.
 */
#include "engine/scene/transform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/scene/scene.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

void ExpectNear(Vec3 actual, Vec3 expected, float eps = 1e-4f) {
    EXPECT_NEAR(actual.x, expected.x, eps);
    EXPECT_NEAR(actual.y, expected.y, eps);
    EXPECT_NEAR(actual.z, expected.z, eps);
}

// The same rotation: q and -q are equal rotations.
void ExpectSameRotation(Quat a, Quat b) { EXPECT_LT(Angle(a, b), 0.01f); }

std::vector<std::string> ChildNames(const Transform& t) {
    std::vector<std::string> names;
    for (Transform* c : t.Children()) names.push_back(c->GetSceneObject().Name());
    return names;
}

class TransformTest : public ::testing::Test {
protected:
    TransformTest() {
        parent = &scene.CreateObject("Parent")->GetTransform();
        child = &scene.CreateObject("Child", parent)->GetTransform();
    }
    Scene scene;
    Transform* parent;
    Transform* child;
};

TEST_F(TransformTest, WorldPoseComposesARotatedScaledParent) {
    parent->SetLocalPosition({1, 2, 3});
    parent->SetLocalEulerAngles({0, 90, 0});  // +x turns to -z
    parent->SetLocalScale({2, 2, 2});
    child->SetLocalPosition({1, 0, 0});
    child->SetLocalEulerAngles({0, 90, 0});

    // Scale, then turn, then move: (1, 0, 0) doubles to (2, 0, 0), turns to (0, 0, -2) and lands
    // on (1, 2, 1).
    ExpectNear(child->Position(), {1, 2, 1});
    ExpectSameRotation(child->Rotation(), Quat::Euler({0, 180, 0}));
    ExpectNear(child->Forward(), {0, 0, -1});
    ExpectNear(child->LossyScale(), {2, 2, 2});

    // The way back: the point lies (0, 0, 2) from the parent, which turned back by 90 degrees is
    // (-2, 0, 0) and halved is (-1, 0, 0).
    child->SetPosition({1, 2, 5});
    ExpectNear(child->LocalPosition(), {-1, 0, 0});
    ExpectNear(child->Position(), {1, 2, 5});
    child->SetRotation(Quat::Identity());
    ExpectSameRotation(child->LocalRotation(), Quat::Euler({0, -90, 0}));
    ExpectNear(parent->InverseTransformPoint(child->Position()), child->LocalPosition());
}

TEST_F(TransformTest, MovingAnAncestorMovesACachedDescendant) {
    Transform* leaf = &scene.CreateObject("Leaf", child)->GetTransform();
    leaf->SetLocalPosition({0, 0, 1});
    ExpectNear(leaf->Position(), {0, 0, 1});  // caches the whole chain

    // Each change from here on follows a read that filled the caches, so a change not passed down
    // to the leaf would show up as its old position.
    parent->SetLocalPosition({5, 0, 0});
    ExpectNear(leaf->Position(), {5, 0, 1});
    child->SetLocalScale({1, 1, 3});
    ExpectNear(leaf->Position(), {5, 0, 3});
    parent->SetLocalEulerAngles({0, 0, 90});  // the leaf sits on the rotation axis
    ExpectNear(leaf->Position(), {5, 0, 3});
    // The position cannot show this turn, so the up axis does: +y goes to -x.
    ExpectNear(leaf->Up(), {-1, 0, 0});
}

TEST_F(TransformTest, ADescendantReadsAsChangedAfterItsAncestorMoves) {
    // Only the child is cleared at first, so its flag has to come back whatever the parent's flag
    // was. The second half clears both.
    child->ClearChanged();
    parent->SetLocalPosition({0, 1, 0});
    EXPECT_TRUE(child->HasChanged());

    parent->ClearChanged();
    child->ClearChanged();
    parent->SetLocalPosition({0, 2, 0});
    EXPECT_TRUE(parent->HasChanged());
    EXPECT_TRUE(child->HasChanged());
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseOrTheLocalValuesAsAsked) {
    Transform* other = &scene.CreateObject("Other")->GetTransform();
    other->SetLocalPosition({10, 0, 0});
    other->SetLocalEulerAngles({0, 90, 0});
    other->SetLocalScale({2, 2, 2});
    child->SetLocalPosition({0, 0, 4});
    child->SetLocalEulerAngles({0, 45, 0});
    const Vec3 worldPos = child->Position();
    const Quat worldRot = child->Rotation();

    // Keeping the world pose means new local values: the offset from Other is (-10, 0, 4), turned
    // back (-4, 0, -10), halved (-2, 0, -5). The scale becomes 0.5 to cancel Other's 2.
    child->SetParent(other, true);
    EXPECT_EQ(child->Parent(), other);
    ExpectNear(child->Position(), worldPos);
    ExpectSameRotation(child->Rotation(), worldRot);
    ExpectNear(child->LossyScale(), {1, 1, 1});

    // With false the local numbers move over untouched. Parent is unmoved, unturned and unscaled,
    // so they are now the world values as well.
    child->SetParent(parent, false);
    ExpectNear(child->LocalPosition(), {-2, 0, -5});  // local values as they stood under `other`
    ExpectNear(child->LocalScale(), {0.5f, 0.5f, 0.5f});

    child->SetParent(nullptr);
    EXPECT_EQ(child->Parent(), nullptr);
    EXPECT_EQ(parent->ChildCount(), 0);
    EXPECT_EQ(scene.Roots().back(), &child->GetSceneObject());
    ExpectNear(child->Position(), {-2, 0, -5});
}

TEST_F(TransformTest, SiblingOrderCanBeChangedAndIsKeptByNewChildren) {
    for (const char* name : {"B", "C", "D"}) scene.CreateObject(name, parent);
    EXPECT_THAT(ChildNames(*parent), ElementsAre("Child", "B", "C", "D"));

    parent->GetChild(3)->SetAsFirstSibling();
    EXPECT_THAT(ChildNames(*parent), ElementsAre("D", "Child", "B", "C"));
    child->SetAsLastSibling();
    EXPECT_THAT(ChildNames(*parent), ElementsAre("D", "B", "C", "Child"));
    // The index counts places with the child taken out: from D, B, C it goes in at 1, in front of
    // B.
    child->SetSiblingIndex(1);
    EXPECT_THAT(ChildNames(*parent), ElementsAre("D", "Child", "B", "C"));
    EXPECT_EQ(child->SiblingIndex(), 1);
    // An index below zero ends up as the first place.
    child->SetSiblingIndex(-5);
    EXPECT_EQ(child->SiblingIndex(), 0);

    // Roots have an order too.
    Transform* second = &scene.CreateObject("Second")->GetTransform();
    EXPECT_EQ(second->SiblingIndex(), 1);
    second->SetAsFirstSibling();
    EXPECT_EQ(scene.Roots().front(), &second->GetSceneObject());
    EXPECT_EQ(parent->SiblingIndex(), 1);
}

TEST_F(TransformTest, FindFollowsDirectChildrenOnly) {
    Transform* leaf = &scene.CreateObject("Leaf", child)->GetTransform();
    EXPECT_EQ(parent->Find("Child/Leaf"), leaf);
    EXPECT_EQ(parent->Find("Child"), child);
    EXPECT_EQ(parent->Find(""), parent);
    // Leaf is a grandchild, so its bare name finds nothing here, whereas Scene::FindPath searches
    // at any depth. IsChildOf does accept it two levels down.
    EXPECT_EQ(parent->Find("Leaf"), nullptr);
    EXPECT_EQ(parent->Find("Child/Nope"), nullptr);
    EXPECT_TRUE(leaf->IsChildOf(*parent));
    EXPECT_FALSE(parent->IsChildOf(*leaf));
}

TEST_F(TransformTest, ParentingUnderAnInactiveObjectDeactivatesAndBack) {
    Transform* hidden = &scene.CreateObject("Hidden")->GetTransform();
    hidden->GetSceneObject().SetActive(false);
    // SetActive is never called on the child; the move alone has to work out its state from the
    // new parent, in both directions.
    child->SetParent(hidden);
    EXPECT_FALSE(child->GetSceneObject().ActiveInHierarchy());
    child->SetParent(parent);
    EXPECT_TRUE(child->GetSceneObject().ActiveInHierarchy());
}

}  // namespace
}  // namespace engine
