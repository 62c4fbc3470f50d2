/*
 * Runs a Scene frame by frame and checks the order of steps in a frame, the fixed steps it owes,
 * when destroyed objects and components really go, and how paths are looked up. Probes, a
 * recording system and a routine write to one Journal, so the order of entries is the order of the
 * calls. Destroy marks its target and the end of Frame removes it; tests therefore run a frame
 * after Destroy and then look at handles, which turn empty when their object is gone.
 */
#include "engine/scene/scene.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "probe.h"

namespace engine {
namespace {

using test::Journal;
using test::Probe;
using test::Take;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr double FRAME = 1.0 / 60;

// A system that notes each step of the frame it is called in.
class StepRecorder final : public SceneSystem {
public:
    explicit StepRecorder(Journal* j) : _j(j) {}
    int Order() const override { return 200; }
    void FixedStep(Scene&, float) override { _j->push_back("system.FixedStep"); }
    void FrameBegin(Scene&) override { _j->push_back("system.FrameBegin"); }
    void Frame(Scene&) override { _j->push_back("system.Frame"); }
    void LateFrame(Scene&) override { _j->push_back("system.LateFrame"); }
    void Render(Scene&) override { _j->push_back("system.Render"); }
    void OnObjectDeleted(SceneObject& o) override { _j->push_back("system.Deleted " + o.Name()); }

private:
    Journal* _j;
};

// Never finishes by itself. The wait stands before the push, so each resume after NextFrame writes
// exactly one entry.
Routine NoteEachFrame(Journal* j) {
    for (;;) {
        co_await NextFrame{};
        j->push_back("routine");
    }
}

TEST(SceneFrame, StepsRunInTheOrderOfTheFrame) {
    Journal j;
    // Made before the scene, which is given only a pointer to it, so it is still there when the
    // scene is destroyed.
    StepRecorder recorder(&j);
    Scene scene;
    scene.AddSystem(&recorder);
    SceneObject* a = scene.CreateObject("A");
    a->AddComponent<Probe>(&j, "a");
    class Host : public Component {};
    scene.CreateObject("Host")->AddComponent<Host>()->StartRoutine(NoteEachFrame(&j));
    scene.Frame(FRAME);
    Take(j);

    // Destroyed before the frame starts, yet A still gets its fixed update, update and late
    // update. The removal comes after Render, and the system hears of it last.
    scene.Destroy(a);
    scene.Frame(FRAME);  // the second frame owes the first fixed step
    EXPECT_THAT(Take(j), ElementsAre("a.FixedUpdate", "system.FixedStep", "system.FrameBegin", "a.Update",
                                     "routine", "system.Frame", "a.LateUpdate", "system.LateFrame",
                                     "system.Render", "a.OnDisable", "a.OnDestroy", "system.Deleted A"));
}

// A fixed step is 0.02 s and unused time carries over. Frame one has 0.0167 s, too little; frame
// two has 0.0333 s, runs one step and keeps 0.0133 s. The rest shrinks by 0.0033 s a frame and
// reaches zero in the sixth, where a small rounding loss would push the step into the seventh.
TEST(SceneFrame, OneSixtiethFramesOweFiveFixedStepsEverySixFrames) {
    Journal j;
    Scene scene;
    scene.CreateObject("A")->AddComponent<Probe>(&j, "a");
    std::vector<int> stepsPerFrame;
    for (int i = 0; i < 12; ++i) {
        Take(j);
        scene.Frame(FRAME);
        stepsPerFrame.push_back(static_cast<int>(std::count(j.begin(), j.end(), "a.FixedUpdate")));
    }
    EXPECT_THAT(stepsPerFrame, ElementsAre(0, 1, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1));
}

struct FixedStepCase {
    float timeScale;
    int frames;
    int steps;
};

class FixedStepCount : public ::testing::TestWithParam<FixedStepCase> {};

// Counts fixed updates and checks each one sees the fixed delta.
class FixedCounter : public Component {
public:
    int steps = 0;
    bool sawOtherDelta = false;
    void FixedUpdate() override {
        ++steps;
        // A frame here lasts 1/60 s times the scale, so the clock has to show the fixed step
        // instead while these calls run. The comparison is exact.
        if (GetScene().GetClock().deltaTime != FIXED_DELTA_TIME) sawOtherDelta = true;
    }
};

TEST_P(FixedStepCount, ScaledTimeOwesItsStepsAndNoMore) {
    const FixedStepCase& c = GetParam();
    Scene scene;
    auto* counter = scene.CreateObject("A")->AddComponent<FixedCounter>();
    scene.GetClock().timeScale = c.timeScale;
    for (int i = 0; i < c.frames; ++i) scene.Frame(FRAME);
    EXPECT_EQ(counter->steps, c.steps);
    EXPECT_FALSE(counter->sawOtherDelta);
    // The longest case sums 36000 frames. Neighbouring floats near 600 are about 6e-5 apart, so
    // this tolerance needs time kept in double.
    EXPECT_NEAR(scene.GetClock().time, c.frames * FRAME * c.timeScale, 1e-9);
    EXPECT_NEAR(scene.GetClock().unscaledTime, c.frames * FRAME, 1e-9);
    EXPECT_EQ(scene.GetClock().frameCount, static_cast<uint64_t>(c.frames));
}

// Steps are frames times scale times 5/6: at half speed 12 frames make 0.1 s and 5 steps. At
// double speed 6 frames owe 10, so some frames must run two.
INSTANTIATE_TEST_SUITE_P(TimeScales, FixedStepCount,
                         ::testing::Values(FixedStepCase{1, 6, 5}, FixedStepCase{1, 600, 500},
                                           FixedStepCase{1, 60 * 60 * 10, 30000},  // ten minutes
                                           FixedStepCase{0, 600, 0}, FixedStepCase{0.5f, 12, 5},
                                           FixedStepCase{2, 6, 10}));

TEST(SceneFrame, TimeScaleZeroStopsScaledTimeButNotTheFrame) {
    Journal j;
    Scene scene;
    scene.CreateObject("A")->AddComponent<Probe>(&j, "a");
    // One frame at normal speed, so that the time which must stand still is not zero and part of a
    // fixed step is already saved up.
    scene.Frame(FRAME);
    scene.GetClock().timeScale = 0;
    Take(j);
    const double time = scene.GetClock().time;
    for (int i = 0; i < 6; ++i) scene.Frame(FRAME);
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.FixedUpdate"), 0);
    EXPECT_EQ(std::count(j.begin(), j.end(), "a.Update"), 6);
    EXPECT_EQ(scene.GetClock().time, time);
    EXPECT_EQ(scene.GetClock().deltaTime, 0.0f);
}

TEST(SceneFrame, ALongStallRunsAtMostTheConfiguredStepsAndDropsTheRest) {
    Scene scene;
    auto* counter = scene.CreateObject("A")->AddComponent<FixedCounter>();
    scene.SetMaxFixedStepsPerFrame(3);
    // One second owes 50 steps, of which three run. If the rest were kept, the next frame would
    // run three more and reach six; four is allowed because that frame may complete one step of
    // its own.
    scene.Frame(1.0);
    EXPECT_EQ(counter->steps, 3);
    scene.Frame(FRAME);  // the dropped time is not owed later
    EXPECT_LE(counter->steps, 4);
}

// ---------------------------------------------------------------------------------------
// Deferred destruction.

TEST(SceneDestroy, AnObjectDestroyedDuringUpdateLivesUntilTheEndOfTheFrame) {
    Journal j;
    Scene scene;
    SceneObject* victim = scene.CreateObject("Victim");
    SceneObject* child = scene.CreateObject("Child", &victim->GetTransform());
    victim->AddComponent<Probe>(&j, "v");
    child->AddComponent<Probe>(&j, "c");
    Handle<SceneObject> victimHandle(victim), childHandle(child);
    bool sawVictimAfterDestroy = false;
    auto* killer = scene.CreateObject("Killer")->AddComponent<Probe>(&j, "k");
    // Marks the victim while the frame is still updating. Both handles and the path lookup have to
    // go on working inside the same callback, for the child too.
    killer->onUpdate = [&](Probe& self) {
        self.GetScene().Destroy(victimHandle.Get());
        sawVictimAfterDestroy = victimHandle && childHandle && self.GetScene().FindPath("Victim/Child");
    };
    ASSERT_EQ(scene.ObjectCount(), 3u);

    scene.Frame(FRAME);

    EXPECT_TRUE(sawVictimAfterDestroy);
    EXPECT_FALSE(victimHandle);
    EXPECT_FALSE(childHandle);
    EXPECT_EQ(scene.ObjectCount(), 1u);
    EXPECT_EQ(scene.FindPath("Victim"), nullptr);
    // Children go before their parent, and only once everything else has had its frame.
    Journal steps = Take(j);
    // Removal closes the frame, so Killer's LateUpdate lies before these four. The journal must
    // hold at least four entries for the range to be valid.
    std::vector<std::string> tail(steps.end() - 4, steps.end());
    EXPECT_THAT(tail, ElementsAre("c.OnDisable", "c.OnDestroy", "v.OnDisable", "v.OnDestroy"));
}

TEST(SceneDestroy, DestroyingTwiceOrDestroyingAChildOfADestroyedObjectIsHarmless) {
    Journal j;
    Scene scene;
    SceneObject* parent = scene.CreateObject("Parent");
    SceneObject* child = scene.CreateObject("Child", &parent->GetTransform());
    child->AddComponent<Probe>(&j, "c");
    Take(j);
    // The child is reached by its own request and again through its parent, each asked for twice,
    // and must still get a single OnDestroy.
    scene.Destroy(child);
    scene.Destroy(parent);
    scene.Destroy(parent);
    scene.Destroy(child);
    // Destroy also takes components, so the cast says which kind of null is meant.
    scene.Destroy(static_cast<SceneObject*>(nullptr));
    scene.Frame(FRAME);
    EXPECT_EQ(scene.ObjectCount(), 0u);
    EXPECT_EQ(std::count(j.begin(), j.end(), "c.OnDestroy"), 1);
}

// A delay should take its seconds times 60 in frames, so 1.3 gives 78. As a float, 0.1 is slightly
// above a tenth: compared without slack, six frames would fall short and the target would live a
// seventh.
TEST(SceneDestroy, ADelayedDestroyEndsTheFrameThatReachesTheDelay) {
    // Delays as an author writes them, most of which a float cannot hold exactly.
    const struct {
        float delay;
        int frames;
    } cases[] = {{0.1f, 6}, {0.3f, 18}, {0.5f, 30}, {1.3f, 78}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        Scene scene;
        // Moves the clock off zero, so the delay has to count from the call to Destroy and not
        // from the scene's start.
        scene.Frame(FRAME);
        Handle<SceneObject> target(scene.CreateObject("Target"));
        scene.Destroy(target.Get(), c.delay);
        int frames = 0;
        while (target && frames < 1000) {
            EXPECT_FALSE(target->IsDestroyPending()) << "pending before its time";
            scene.Frame(FRAME);
            ++frames;
        }
        EXPECT_EQ(frames, c.frames);
    }
}

TEST(SceneDestroy, APauseHoldsADelayedDestroy) {
    Scene scene;
    Handle<SceneObject> target(scene.CreateObject("Target"));
    scene.Destroy(target.Get(), 0.5f);
    // These make 0.483 s, one frame short of the delay. The 120 paused frames are two seconds of
    // unscaled time and must add nothing; the single frame after them is the thirtieth that
    // counts.
    for (int i = 0; i < 29; ++i) scene.Frame(FRAME);
    scene.GetClock().timeScale = 0;
    for (int i = 0; i < 120; ++i) scene.Frame(FRAME);
    EXPECT_TRUE(target);
    scene.GetClock().timeScale = 1;
    scene.Frame(FRAME);
    EXPECT_FALSE(target);
}

TEST(SceneDestroy, DestroyingAComponentLeavesItsObject) {
    Journal j;
    Scene scene;
    SceneObject* o = scene.CreateObject("A");
    auto* keep = o->AddComponent<Probe>(&j, "keep");
    auto* drop = o->AddComponent<Probe>(&j, "drop");
    Handle<Probe> dropHandle(drop);
    scene.Frame(FRAME);
    Take(j);

    scene.Destroy(drop);
    scene.Destroy(drop);
    EXPECT_TRUE(dropHandle) << "a destroyed component also lives until the end of the frame";
    scene.Frame(FRAME);
    EXPECT_FALSE(dropHandle);
    EXPECT_EQ(o->GetComponent<Probe>(), keep);
    EXPECT_EQ(o->Components().size(), 2u);  // the transform and `keep`
    Journal steps = Take(j);
    EXPECT_EQ(std::count(steps.begin(), steps.end(), "drop.OnDestroy"), 1);
    EXPECT_EQ(steps.back(), "drop.OnDestroy");

    scene.Frame(FRAME);
    EXPECT_THAT(Take(j), ElementsAre("keep.FixedUpdate", "keep.Update", "keep.LateUpdate"));
}

TEST(SceneDestroy, AnObjectDestroyedFromOnDestroyGoesInTheSameFrame) {
    Journal j;
    Scene scene;
    Handle<SceneObject> second(scene.CreateObject("Second"));
    second->AddComponent<Probe>(&j, "second");
    SceneObject* first = scene.CreateObject("First");
    // Runs while the scene is already removing First. The removal has to pick up requests that
    // arrive on the way, or Second would stay until the next frame.
    first->AddComponent<Probe>(&j, "first")->onDestroy = [&](Probe& self) {
        self.GetScene().Destroy(second.Get());
    };
    scene.Destroy(first);
    scene.Frame(FRAME);
    EXPECT_FALSE(second);
    EXPECT_EQ(scene.ObjectCount(), 0u);
    Journal steps = Take(j);
    EXPECT_EQ(steps.back(), "second.OnDestroy");
}

TEST(SceneDestroy, OnDestroyTellsTheScenesOwnEndFromOneObjectsDestruction) {
    // Lives outside the inner block because the second entry is written when the block closes and
    // the scene's own destruction reaches Kept.
    std::vector<bool> seen;
    {
        Journal j;
        Scene scene;
        auto note = [&](Probe& self) { seen.push_back(self.GetScene().TearingDown()); };
        scene.CreateObject("Destroyed")->AddComponent<Probe>(&j, "destroyed")->onDestroy = note;
        scene.CreateObject("Kept")->AddComponent<Probe>(&j, "kept")->onDestroy = note;
        scene.Destroy(scene.FindPath("Destroyed"));
        scene.Frame(FRAME);
        EXPECT_FALSE(scene.TearingDown());
    }
    EXPECT_THAT(seen, ElementsAre(false, true));
}

TEST(SceneDestroy, AChildTakenOutOfADestroyedObjectBeforeTheEndOfTheFrameSurvives) {
    Scene scene;
    SceneObject* doomed = scene.CreateObject("Doomed");
    SceneObject* keeper = scene.CreateObject("Keeper");
    SceneObject* rescued = scene.CreateObject("Rescued", &doomed->GetTransform());
    Handle<SceneObject> rescuedHandle(rescued);
    scene.Destroy(doomed);
    // Leaving Doomed before the frame ends must also leave Rescued unmarked, or it would be
    // removed from under its new parent.
    rescued->GetTransform().SetParent(&keeper->GetTransform());
    scene.Frame(FRAME);

    ASSERT_TRUE(rescuedHandle);
    EXPECT_FALSE(rescued->IsDestroyPending());
    // And it is an ordinary object again: it can be destroyed later.
    scene.Destroy(rescued);
    scene.Frame(FRAME);
    EXPECT_FALSE(rescuedHandle);
}

TEST(SceneDestroy, AnObjectMovedUnderADestroyedOneGoesWithIt) {
    Scene scene;
    SceneObject* doomed = scene.CreateObject("Doomed");
    Handle<SceneObject> joiner(scene.CreateObject("Joiner"));
    scene.Destroy(doomed);
    joiner->GetTransform().SetParent(&doomed->GetTransform());
    // The move passes the mark on at once, without waiting for the end of the frame.
    EXPECT_TRUE(joiner->IsDestroyPending());
    scene.Frame(FRAME);
    EXPECT_FALSE(joiner);
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

// ---------------------------------------------------------------------------------------
// Finding objects by path.

class FindPathTest : public ::testing::Test {
protected:
    // UI/Panel/Row/Label, UI/Other/Label, Menu/Panel (no children), Menu/Deep/Panel/Close
    FindPathTest() {
        // Order of creation is sibling order, and the tests lean on it: UI comes before Menu,
        // Panel before Other, and Menu's own Panel before Deep.
        SceneObject* ui = scene.CreateObject("UI");
        SceneObject* panel = Child(ui, "Panel");
        label = Child(Child(panel, "Row"), "Label");
        Child(Child(ui, "Other"), "Label");
        SceneObject* menu = scene.CreateObject("Menu");
        firstMenuPanel = Child(menu, "Panel");
        close = Child(Child(Child(menu, "Deep"), "Panel"), "Close");
    }
    SceneObject* Child(SceneObject* parent, const char* name) {
        return scene.CreateObject(name, &parent->GetTransform());
    }
    Scene scene;
    SceneObject* label;
    SceneObject* firstMenuPanel;
    SceneObject* close;
};

TEST_F(FindPathTest, EachNameIsFoundAtAnyDepthBelowThePreviousOne) {
    EXPECT_EQ(scene.FindPath("UI/Label"), label);  // the first in sibling order
    EXPECT_EQ(scene.FindPath("Label"), label);
    EXPECT_EQ(scene.FindPath("Panel/Label"), label);
    EXPECT_EQ(scene.FindPath("Menu/Panel"), firstMenuPanel);
    EXPECT_EQ(scene.FindPath("Menu/Close"), close);
    EXPECT_EQ(scene.FindPath("/UI/Label/"), label);
}

TEST_F(FindPathTest, AnEarlierObjectOfTheSameNameDoesNotHideALaterOneThatMatches) {
    // Menu's first "Panel" has no "Close"; the one under Deep does.
    EXPECT_EQ(scene.FindPath("Menu/Panel/Close"), close);
    // Three objects are called Panel. UI's has no Close below it and Menu's first has nothing, so
    // the search must give up two candidates before the one in Deep fits.
    EXPECT_EQ(scene.FindPath("Panel/Close"), close);
}

TEST_F(FindPathTest, MissingNamesAndAnObjectItselfAreNotMatches) {
    EXPECT_EQ(scene.FindPath("UI/Nothing"), nullptr);
    // A name has to be found strictly below the one before it, and neither Label has children.
    EXPECT_EQ(scene.FindPath("Label/Label"), nullptr);
    EXPECT_EQ(scene.FindPath("UI/UI"), nullptr);
    EXPECT_EQ(scene.FindPath(""), nullptr);
}

}  // namespace
}  // namespace engine
