/*
 * These tests check the order in which a scene runs the lifecycle steps of its components, and
 * which steps are skipped while a component is disabled or about to be destroyed. Probe components
 * write each step into a shared journal, Scene::Frame advances time, and Take empties the journal
 * so that each check sees only the steps since the last one. Hooks on the probes make changes from
 * inside a step.
 */
#include "engine/scene/component.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

TEST(ComponentLifecycle, StepsOfTheFirstFramesRunInFrameOrder) {
    Journal j;
    Scene scene;
    scene.CreateObject("A")->AddComponent<Probe>(&j, "a");
    EXPECT_THAT(Take(j), ElementsAre("a.OnCreate", "a.OnEnable"));

    scene.Frame(FRAME);  // 1/60 s owes no 0.02 s step yet
    EXPECT_THAT(Take(j), ElementsAre("a.Start", "a.Update", "a.LateUpdate"));
    // Two frames add up to 0.0333 s, enough for one 0.02 s step with 0.0133 s left over.
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST(ComponentLifecycle, AComponentAddedDuringUpdateStartsAndUpdatesFromTheNextFrame) {
    Journal j;
    Scene scene;
    SceneObject* spawner = scene.CreateObject("Spawner");
    auto* s = spawner->AddComponent<Probe>(&j, "s");
    bool spawned = false;
    s->onUpdate = [&](Probe& self) {
        // The hook runs in every Update, so the flag limits it to a single child.
        if (spawned) return;
        spawned = true;
        self.GetScene().CreateObject("Child")->AddComponent<Probe>(&j, "c");
    };
    Take(j);

    scene.Frame(FRAME);
    // The child is created and enabled at once but gets no LateUpdate in this frame either: its
    // updates wait until it has started.
    EXPECT_THAT(Take(j), ElementsAre("s.Start", "s.Update", "c.OnCreate", "c.OnEnable", "s.LateUpdate"));
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("c.Start", "s.FixedUpdate", "c.FixedUpdate", "s.Update", "c.Update",
                                     "s.LateUpdate", "c.LateUpdate"));
}

TEST(ComponentLifecycle, AComponentAddedDuringStartStartsAndUpdatesInThatSameFrame) {
    Journal j;
    Scene scene;
    // The hook is set after AddComponent returns, which is in time because Start waits for the
    // first frame.
    scene.CreateObject("Maker")->AddComponent<Probe>(&j, "m")->onStart = [&](Probe& self) {
        self.GetScene().CreateObject("Made")->AddComponent<Probe>(&j, "c");
    };
    Take(j);
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("m.Start", "c.OnCreate", "c.OnEnable", "c.Start", "m.Update", "c.Update",
                                     "m.LateUpdate", "c.LateUpdate"));
}

TEST(ComponentLifecycle, DisablingStopsEveryUpdateAndEnablingResumesWithoutASecondStart) {
    Journal j;
    Scene scene;
    auto* a = scene.CreateObject("A")->AddComponent<Probe>(&j, "a");
    scene.Frame(FRAME);
    Take(j);

    a->SetEnabled(false);
    EXPECT_THAT(Take(j), ElementsAre("a.OnDisable"));
    a->SetEnabled(false);  // no change, no step
    for (int i = 0; i < 6; ++i) scene.Frame(FRAME);
    EXPECT_THAT(j, IsEmpty());

    a->SetEnabled(true);
    EXPECT_THAT(Take(j), ElementsAre("a.OnEnable"));
    scene.Frame(FRAME);
    // A single FixedUpdate shows that steps missed while disabled are not made up. Seven frames
    // cover five steps; the eighth reaches 0.1333 s and so owes just the sixth.
    EXPECT_THAT(Take(j), ElementsAre("a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST(ComponentLifecycle, StartWaitsForTheFirstFrameInWhichTheComponentIsEnabled) {
    Journal j;
    Scene scene;
    auto* a = scene.CreateObject("A")->AddComponent<Probe>(&j, "a");
    a->SetEnabled(false);
    Take(j);
    scene.Frame(FRAME);
    scene.Frame(FRAME);
    EXPECT_THAT(j, IsEmpty());

    a->SetEnabled(true);
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("a.OnEnable", "a.Start", "a.FixedUpdate", "a.Update", "a.LateUpdate"));
}

TEST(ComponentLifecycle, OnEnableThatDisablesItsComponentLeavesItOutOfTheUpdates) {
    Journal j;
    Scene scene;
    SceneObject* o = scene.CreateObject("A");
    // Inactive while the component is added, so the hook can be in place before OnEnable first
    // runs.
    o->SetActive(false);
    auto* a = o->AddComponent<Probe>(&j, "a");
    a->onEnable = [](Probe& self) { self.SetEnabled(false); };
    o->SetActive(true);
    scene.Frame(FRAME);
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("a.OnCreate", "a.OnEnable", "a.OnDisable"));
    EXPECT_FALSE(a->IsActiveAndEnabled());
}

TEST(ComponentLifecycle, OnDestroyRunsOnceAndOnlyForAComponentThatWasAwoken) {
    Journal j;
    Scene scene;
    SceneObject* parent = scene.CreateObject("Parent");
    parent->AddComponent<Probe>(&j, "p");
    SceneObject* hidden = scene.CreateObject("Hidden", &parent->GetTransform());
    hidden->SetActive(false);
    hidden->AddComponent<Probe>(&j, "h");  // never active: never created
    Take(j);

    scene.Destroy(parent);
    // Repeating the request must not repeat OnDisable or OnDestroy. Destruction waits for the
    // frame, so the parent still gets its Start and updates first.
    scene.Destroy(parent);
    scene.Frame(FRAME);
    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("p.Start", "p.Update", "p.LateUpdate", "p.OnDisable", "p.OnDestroy"));
}

}  // namespace
}  // namespace engine
