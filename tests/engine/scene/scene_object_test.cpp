/*
 * Checks how active state spreads down a hierarchy of scene objects, and that names, tags, child
 * lists and component lists stay right as objects come and go. Probes on the objects write their
 * callbacks into a shared Journal, and a test compares the entries with the ones it expects, in
 * order. Take hands back the entries and empties the journal, so calling it without using the
 * result discards what the setup wrote.
 */
#include "engine/scene/scene_object.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "engine/scene/scene.h"
#include "probe.h"

namespace engine {
namespace {

using test::Journal;
using test::Probe;
using test::Take;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double FRAME = 1.0 / 60;

// Root / Middle / Leaf, each with a probe named after it, started and running.
struct Chain {
    // Declared before the scene, so it is destroyed after it: the probes hold a pointer to the
    // journal and may still write to it when the scene goes down.
    Journal j;
    Scene scene;
    SceneObject* root;
    SceneObject* middle;
    SceneObject* leaf;
    Chain() {
        root = scene.CreateObject("Root");
        middle = scene.CreateObject("Middle", &root->GetTransform());
        leaf = scene.CreateObject("Leaf", &middle->GetTransform());
        root->AddComponent<Probe>(&j, "root");
        middle->AddComponent<Probe>(&j, "middle");
        leaf->AddComponent<Probe>(&j, "leaf");
        scene.Frame(FRAME);
        Take(j);
    }
};

TEST(SceneObjectActive, DeactivatingAnAncestorDisablesTheSubtreeAndReactivatingEnablesIt) {
    Chain c;
    c.middle->SetActive(false);
    EXPECT_THAT(Take(c.j), ElementsAre("middle.OnDisable", "leaf.OnDisable"));
    EXPECT_TRUE(c.leaf->ActiveSelf());
    EXPECT_FALSE(c.leaf->ActiveInHierarchy());

    // With the constructor's frame these make seven, or 0.117 s, which owe five fixed steps of
    // 0.02 s. The frame after reactivation brings the total to 0.133 s and owes the sixth, so
    // FixedUpdate is in the last list. One turn fewer and that frame would have no fixed step.
    for (int i = 0; i < 6; ++i) c.scene.Frame(FRAME);
    for (const std::string& step : Take(c.j)) EXPECT_EQ(step.rfind("root.", 0), 0u) << step;

    c.middle->SetActive(true);
    EXPECT_THAT(Take(c.j), ElementsAre("middle.OnEnable", "leaf.OnEnable"));
    c.scene.Frame(FRAME);
    EXPECT_THAT(Take(c.j), ElementsAre("root.FixedUpdate", "middle.FixedUpdate", "leaf.FixedUpdate",
                                       "root.Update", "middle.Update", "leaf.Update", "root.LateUpdate",
                                       "middle.LateUpdate", "leaf.LateUpdate"));
}

TEST(SceneObjectActive, AnInactiveChildStaysDisabledWhenItsParentComesBack) {
    Chain c;
    c.leaf->SetActive(false);
    c.root->SetActive(false);
    c.root->SetActive(true);
    // The leaf appears once: already off by its own flag, it gets no second OnDisable from the
    // root and no OnEnable when the root returns.
    EXPECT_THAT(Take(c.j), ElementsAre("leaf.OnDisable", "root.OnDisable", "middle.OnDisable",
                                       "root.OnEnable", "middle.OnEnable"));
    EXPECT_FALSE(c.leaf->ActiveInHierarchy());
}

TEST(SceneObjectActive, AwakeWaitsUntilAnObjectMadeUnderAnInactiveParentIsFirstActive) {
    Journal j;
    Scene scene;
    SceneObject* parent = scene.CreateObject("Parent");
    parent->SetActive(false);
    SceneObject* child = scene.CreateObject("Child", &parent->GetTransform());
    child->AddComponent<Probe>(&j, "c");
    scene.Frame(FRAME);
    // Neither adding the component nor running a whole frame has called anything: OnCreate is held
    // back along with OnEnable.
    EXPECT_THAT(j, IsEmpty());

    parent->SetActive(true);
    EXPECT_THAT(Take(j), ElementsAre("c.OnCreate", "c.OnEnable"));
    parent->SetActive(false);
    parent->SetActive(true);
    EXPECT_THAT(Take(j), ElementsAre("c.OnDisable", "c.OnEnable"));  // OnCreate only once
}

TEST(SceneObjectActive, OnEnableThatDeactivatesItsOwnObjectLeavesTheChildrenInactive) {
    Chain c;
    c.root->SetActive(false);
    Take(c.j);
    // The root switches itself off in the middle of its own activation, before its children are
    // told. The walk has to notice and stop, or it would enable Middle and Leaf under an inactive
    // root.
    c.root->GetComponent<Probe>()->onEnable = [](Probe& self) { self.GetSceneObject().SetActive(false); };

    c.root->SetActive(true);

    EXPECT_FALSE(c.root->ActiveInHierarchy());
    EXPECT_FALSE(c.middle->ActiveInHierarchy());
    EXPECT_FALSE(c.leaf->ActiveInHierarchy());
    EXPECT_THAT(Take(c.j), ElementsAre("root.OnEnable", "root.OnDisable"));
    c.scene.Frame(FRAME);
    EXPECT_THAT(c.j, IsEmpty());
}

TEST(SceneObjectActive, OnEnableMayAddSiblingsWhileTheParentIsBeingActivated) {
    Chain c;
    // Stands behind Middle in the root's child list, so the walk reaches it only after Middle's
    // callback has added the new siblings.
    SceneObject* after = c.scene.CreateObject("After", &c.root->GetTransform());
    after->AddComponent<Probe>(&c.j, "after");
    c.root->SetActive(false);
    Take(c.j);
    // Enough new siblings to make the parent's child list grow while it is being walked.
    c.middle->GetComponent<Probe>()->onEnable = [&](Probe& self) {
        for (int i = 0; i < 32; ++i)
            self.GetScene().CreateObject("Extra", &c.root->GetTransform())->AddComponent<Probe>(&c.j, "extra");
    };

    c.root->SetActive(true);

    // Middle, After and the 32 new ones; Leaf is Middle's child and does not count here.
    EXPECT_EQ(c.root->GetTransform().ChildCount(), 34);
    EXPECT_TRUE(c.leaf->ActiveInHierarchy());
    EXPECT_TRUE(after->ActiveInHierarchy());
    Journal steps = Take(c.j);
    // An object added during the walk is enabled either as it is made or when the walk gets to it,
    // but not both, which would give 64.
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "extra.OnEnable"), 32);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "leaf.OnEnable"), 1);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "after.OnEnable"), 1);
}

TEST(SceneObject, PathNamesTheObjectFromTheSceneRoot) {
    Chain c;
    EXPECT_EQ(c.leaf->Path(), "Root/Middle/Leaf");
    EXPECT_EQ(c.root->Path(), "Root");
}

// Objects of a passed track piece leave their lists and long names to the next ones made:
// what a new object reads must be its own, whatever storage it took.
TEST(SceneObject, ObjectsMadeAfterOthersWentHoldOnlyTheirOwnNamesChildrenAndComponents) {
    Journal j;
    Scene scene;
    // Each round makes ten objects with 45 probes between them. Destroy only marks the piece, and
    // the frame after it removes the piece with its parts.
    for (int round = 0; round < 3; ++round) {
        SceneObject* piece = scene.CreateObject("A piece of track with a long name");
        piece->SetTag("AnotherLongTagOfTheTrack");
        for (int i = 0; i < 9; ++i) {
            SceneObject* part = scene.CreateObject("Part number " + std::to_string(i) + " of a piece",
                                                   &piece->GetTransform());
            for (int k = 0; k < 5; ++k) part->AddComponent<Probe>(&j, "p");
        }
        scene.Frame(FRAME);
        scene.Destroy(piece);
        scene.Frame(FRAME);
    }
    Take(j);

    SceneObject* next = scene.CreateObject("Next");
    SceneObject* first = scene.CreateObject("First of the next piece, named at length", &next->GetTransform());
    SceneObject* second = scene.CreateObject("Second", &next->GetTransform());
    // Takes Second out of Next's list and puts it in First's, so each of the two must end up with
    // exactly one child.
    second->GetTransform().SetParent(&first->GetTransform());
    first->AddComponent<Probe>(&j, "first");
    EXPECT_EQ(next->Name(), "Next");
    EXPECT_EQ(next->Tag(), "Untagged");
    ASSERT_EQ(next->GetTransform().ChildCount(), 1);
    EXPECT_EQ(next->GetTransform().GetChild(0), &first->GetTransform());
    ASSERT_EQ(first->GetTransform().ChildCount(), 1);
    EXPECT_EQ(first->GetTransform().GetChild(0), &second->GetTransform());
    EXPECT_EQ(first->Name(), "First of the next piece, named at length");
    // An object's transform counts as a component: one for the bare objects, two for First with
    // its probe. Leftovers from removed parts would raise these numbers.
    EXPECT_EQ(next->Components().size(), 1u);
    EXPECT_EQ(first->Components().size(), 2u);
    EXPECT_EQ(second->Components().size(), 1u);

    // Names grow and shrink through the same storage.
    second->SetName("Second, renamed to something much longer than before");
    EXPECT_EQ(second->Name(), "Second, renamed to something much longer than before");
    second->SetName("2nd");
    EXPECT_EQ(second->Name(), "2nd");
    EXPECT_EQ(second->Path(), "Next/First of the next piece, named at length/2nd");
}

}  // namespace
}  // namespace engine
