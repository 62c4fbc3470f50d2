/*
 * These tests check when routines, which are coroutines started by a component, resume, stop and
 * have their memory freed. A routine runs inside StartRoutine up to its first wait, and
 * Scene::Frame resumes it later if its host is still there and active. The fixture's flags and
 * step list record what ran, while a FreedFlag local shows when the coroutine frame was destroyed.
 * Time moves in fixed steps of 1/60 s, so waits can be checked as exact frame counts.
 */
#include "engine/scene/routine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/scene/pooled_memory.h"
#include "engine/scene/scene.h"

namespace engine {
namespace {

using ::testing::ElementsAre;

constexpr double FRAME = 1.0 / 60;

class Host : public Component {};

// Sets its flag when destroyed: proves a routine's frame (and so its locals) was freed.
struct FreedFlag {
    bool* freed;
    ~FreedFlag() { *freed = true; }
};

struct RoutineTest : ::testing::Test {
    // What the routines write to outlives the scene, which frees any routine still running.
    bool done = false, freed = false;
    bool otherDone = false, otherFreed = false;
    std::vector<std::string> steps;
    RoutineHandle self;
    Scene scene;
    // Initializers run in the order of declaration, so the scene must come before the object and
    // the object before its host.
    SceneObject* object = scene.CreateObject("HostObject");
    Host* host = object->AddComponent<Host>();

    // Runs frames until `flag` is set or `limit` frames; returns the number of frames run.
    int FramesUntil(const bool& flag, int limit = 1000) {
        int n = 0;
        // The flag is a reference and is read again after each frame. If it is already set, no
        // frame runs and the result is 0.
        while (!flag && n < limit) {
            scene.Frame(FRAME);
            ++n;
        }
        return n;
    }
};

// The arguments are copied into the coroutine frame, so the pointers stay usable across the wait,
// but what they point to must outlive the routine. The local flag is destroyed with the frame,
// whether the body finished or was cut off at the wait.
Routine WaitThenSet(float seconds, bool* done, bool* freed) {
    FreedFlag flag{freed};
    co_await WaitForSeconds(seconds);
    *done = true;
}

TEST_F(RoutineTest, HalfASecondWaitResumesOnTheThirtiethFrame) {
    host->StartRoutine(WaitThenSet(0.5f, &done, &freed));
    // 0.5 s at 1/60 s a frame is 30 frames; the call that starts the routine does not count as
    // one.
    EXPECT_EQ(FramesUntil(done), 30);
    EXPECT_TRUE(freed);
    EXPECT_EQ(scene.Routines().Count(), 0u);

    // Started in the middle of a run, the wait is counted from that frame.
    for (int i = 0; i < 7; ++i) scene.Frame(FRAME);
    // Without this reset FramesUntil would return 0 at once.
    done = false;
    host->StartRoutine(WaitThenSet(0.5f, &done, &freed));
    EXPECT_EQ(FramesUntil(done), 30);
}

TEST_F(RoutineTest, TimeScaleZeroHoldsATimedWaitButNotANextFrameWait) {
    host->StartRoutine(WaitThenSet(0.1f, &done, &freed));
    auto next = [](std::vector<std::string>* s) -> Routine {
        co_await NextFrame{};
        s->push_back("next frame");
    };
    // With a scale of 0 the hundred frames add no scaled time, so the timed wait makes no progress
    // while frames still go by.
    scene.GetClock().timeScale = 0;
    host->StartRoutine(next(&steps));
    for (int i = 0; i < 100; ++i) scene.Frame(FRAME);
    EXPECT_FALSE(done);
    EXPECT_THAT(steps, ElementsAre("next frame"));

    scene.GetClock().timeScale = 1;
    // The full 0.1 s is still to come, which is 6 frames: none of the held frames counted.
    EXPECT_EQ(FramesUntil(done), 6);
}

TEST_F(RoutineTest, ARoutineRunsToItsFirstWaitWhenStarted) {
    auto r = [](std::vector<std::string>* s) -> Routine {
        s->push_back("before");
        co_await NextFrame{};
        s->push_back("after");
    };
    RoutineHandle h = host->StartRoutine(r(&steps));
    EXPECT_THAT(steps, ElementsAre("before"));
    EXPECT_TRUE(scene.Routines().IsRunning(h));
    scene.Frame(FRAME);
    EXPECT_THAT(steps, ElementsAre("before", "after"));
    EXPECT_FALSE(scene.Routines().IsRunning(h));
    // A default handle names no routine and must not match a running one.
    EXPECT_FALSE(scene.Routines().IsRunning({}));
}

struct HostLossCase {
    const char* name;
    std::function<void(Scene&, SceneObject&, Host&)> lose;
};

class RoutineHostLoss : public ::testing::TestWithParam<HostLossCase> {};

TEST_P(RoutineHostLoss, EndsTheRoutineWithoutResumingAndFreesIt) {
    bool done = false, freed = false;
    Scene scene;
    SceneObject* parent = scene.CreateObject("Parent");
    SceneObject* object = scene.CreateObject("HostObject", &parent->GetTransform());
    Host* host = object->AddComponent<Host>();
    host->StartRoutine(WaitThenSet(0.1f, &done, &freed));
    // One of the six frames of the wait has passed, so the host is lost while the routine is
    // suspended.
    scene.Frame(FRAME);

    GetParam().lose(scene, *object, *host);
    // Far more than the five frames the wait still needed, so a routine that survived would have
    // set its flag by now.
    for (int i = 0; i < 20; ++i) scene.Frame(FRAME);

    EXPECT_FALSE(done);
    EXPECT_TRUE(freed);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}

// The last argument names each test after its row. Test names may hold only letters, digits and
// underscores and must differ from one another, so new rows need names to match.
INSTANTIATE_TEST_SUITE_P(
    Ways, RoutineHostLoss,
    ::testing::Values(
        HostLossCase{"ObjectDestroyed", [](Scene& s, SceneObject& o, Host&) { s.Destroy(&o); }},
        HostLossCase{"ParentDestroyed",
                     [](Scene& s, SceneObject& o, Host&) {
                         s.Destroy(&o.GetTransform().Parent()->GetSceneObject());
                     }},
        HostLossCase{"ComponentDestroyed", [](Scene& s, SceneObject&, Host& h) { s.Destroy(&h); }},
        HostLossCase{"ObjectDeactivated", [](Scene&, SceneObject& o, Host&) { o.SetActive(false); }},
        HostLossCase{"ParentDeactivated",
                     [](Scene&, SceneObject& o, Host&) {
                         o.GetTransform().Parent()->GetSceneObject().SetActive(false);
                     }},
        // Coming back before the routines' turn in the frame does not revive it.
        HostLossCase{"DeactivatedAndReactivated",
                     [](Scene&, SceneObject& o, Host&) {
                         o.SetActive(false);
                         o.SetActive(true);
                     }},
        HostLossCase{"StoppedByHost", [](Scene&, SceneObject&, Host& h) { h.StopAllRoutines(); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(RoutineTest, ARoutineThatDestroysItsHostRunsOnToItsNextWaitAndNoFurther) {
    auto r = [](Host* h, std::vector<std::string>* s) -> Routine {
        co_await NextFrame{};
        // The request comes from inside the routine's own body, which cannot be freed while it is
        // running. It carries on to the next wait, so the step below is still recorded.
        h->GetScene().Destroy(&h->GetSceneObject());
        s->push_back("destroyed");
        co_await NextFrame{};
        s->push_back("resumed");
    };
    host->StartRoutine(r(host, &steps));
    for (int i = 0; i < 5; ++i) scene.Frame(FRAME);
    EXPECT_THAT(steps, ElementsAre("destroyed"));
    EXPECT_EQ(scene.ObjectCount(), 0u);
}

TEST_F(RoutineTest, ARoutineCanStopItselfOrItsHostsOtherRoutines) {
    RoutineHandle other = host->StartRoutine(WaitThenSet(1, &otherDone, &otherFreed));
    // The stopper takes a pointer to its own handle because that handle exists only once
    // StartRoutine has returned. The wait at the start of the body gives the caller time to store
    // it before it is read.
    auto stopper = [](Host* h, RoutineHandle target, RoutineHandle* self, std::vector<std::string>* s,
                      bool* selfFreed) -> Routine {
        FreedFlag flag{selfFreed};
        co_await NextFrame{};
        h->StopRoutine(target);
        s->push_back("stopped other");
        h->StopRoutine(*self);  // takes effect at its next wait, not in the middle of its body
        s->push_back("stopped self");
        co_await NextFrame{};
        s->push_back("resumed");
    };
    self = host->StartRoutine(stopper(host, other, &self, &steps, &freed));
    scene.Frame(FRAME);

    EXPECT_TRUE(otherFreed) << "a stopped routine's frame is freed at once";
    EXPECT_FALSE(scene.Routines().IsRunning(other));
    EXPECT_THAT(steps, ElementsAre("stopped other", "stopped self"));
    // The stopped routine reached its second wait within the same frame and was freed there, so
    // one frame is enough.
    EXPECT_TRUE(freed);
    // The other routine's wait of 1 s would end after 60 frames, so 70 more would show it if it
    // were still alive.
    for (int i = 0; i < 70; ++i) scene.Frame(FRAME);
    EXPECT_THAT(steps, ElementsAre("stopped other", "stopped self"));
    EXPECT_FALSE(otherDone);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST_F(RoutineTest, StopAllFromInsideARoutineEndsEveryRoutineOfTheHostIncludingItself) {
    // One waiting routine is started before the one that stops them all and another after it, so
    // the stop has to reach both sides of the routine now running.
    host->StartRoutine(WaitThenSet(1, &done, &freed));
    auto all = [](Host* h, std::vector<std::string>* s) -> Routine {
        co_await NextFrame{};
        h->StopAllRoutines();
        s->push_back("stopped all");
        co_await NextFrame{};
        s->push_back("resumed");
    };
    host->StartRoutine(all(host, &steps));
    host->StartRoutine(WaitThenSet(1, &otherDone, &otherFreed));
    scene.Frame(FRAME);
    EXPECT_TRUE(freed);
    EXPECT_TRUE(otherFreed);
    for (int i = 0; i < 70; ++i) scene.Frame(FRAME);
    EXPECT_THAT(steps, ElementsAre("stopped all"));
    EXPECT_FALSE(done || otherDone);
    EXPECT_EQ(scene.Routines().Count(), 0u);
}

TEST_F(RoutineTest, ARoutineStartedFromARoutineRunsAtOnceAndCanBeAwaited) {
    auto inner = [](std::vector<std::string>* s) -> Routine {
        s->push_back("inner begins");
        co_await WaitForSeconds(0.1f);
        s->push_back("inner ends");
    };
    // The captured inner is read after the first wait, through the closure object and not from a
    // copy in the coroutine frame. The closure must therefore stay alive while the routine can
    // still resume, which the named variable ensures.
    auto outer = [inner](Host* h, std::vector<std::string>* s) -> Routine {
        co_await NextFrame{};
        // The child runs to its first wait inside this call, so its first step is recorded before
        // the one below.
        RoutineHandle child = h->StartRoutine(inner(s));
        s->push_back("outer waits");
        co_await WaitForRoutine{child};
        s->push_back("outer resumes at " + std::to_string(h->GetScene().GetClock().frameCount));
    };
    host->StartRoutine(outer(host, &steps));
    for (int i = 0; i < 20; ++i) scene.Frame(FRAME);
    // inner starts in frame 1 and ends in frame 7; outer was started first, so it sees the
    // end in the frame after.
    EXPECT_THAT(steps, ElementsAre("inner begins", "outer waits", "inner ends", "outer resumes at 8"));
}

TEST_F(RoutineTest, WaitingForNoRoutineOrAnEndedOneDoesNotWait) {
    // The co_return makes this a coroutine although it never waits, so it has ended by the time
    // StartRoutine returns.
    auto quick = []() -> Routine { co_return; };
    RoutineHandle ended = host->StartRoutine(quick());
    ASSERT_FALSE(scene.Routines().IsRunning(ended));
    auto waiter = [](RoutineHandle target, std::vector<std::string>* s) -> Routine {
        co_await WaitForRoutine{target};
        s->push_back("carried on");
    };
    host->StartRoutine(waiter(RoutineHandle{}, &steps));
    host->StartRoutine(waiter(ended, &steps));
    // No frame has run, so both waits were passed inside StartRoutine itself.
    EXPECT_THAT(steps, ElementsAre("carried on", "carried on"));
}

TEST_F(RoutineTest, AZeroWaitEndsInALaterFrameEvenForRoutinesStartedByRoutines) {
    // A routine that restarts itself after a zero wait: each start must wait for a new frame,
    // or the frame that resumes it would never end.
    struct Counter {
        Host* host;
        int runs = 0;
        std::vector<uint64_t> frames;
    } counter{host, 0, {}};
    // A static member function can name itself to start another run, which a lambda held in an
    // auto variable cannot do as simply.
    struct Loop {
        static Routine Run(Counter* c) {
            co_await WaitForSeconds(0);
            c->frames.push_back(c->host->GetScene().GetClock().frameCount);
            // The cap keeps a failure finite: if each new start were resumed in the same frame,
            // the chain would stop after 1000 runs and fail the comparison below instead of
            // hanging.
            if (++c->runs < 1000) c->host->StartRoutine(Run(c));
        }
    };
    host->StartRoutine(Loop::Run(&counter));
    for (int i = 0; i < 3; ++i) scene.Frame(FRAME);
    // Each frame resumes one run, which starts the next, so three frames give three entries with
    // no frame number repeated.
    EXPECT_THAT(counter.frames, ElementsAre(1, 2, 3));
}

// Writes where its frame put a local, and that the local began fresh.
Routine NoteFrame(const int** where, int* startValue) {
    int local = 7;
    *where = &local;
    *startValue = local;
    local = 99;  // a reused frame must not hand this on
    // The wait keeps the coroutine frame in use after StartRoutine returns, until a later frame
    // ends the routine.
    co_await WaitForSeconds(0);
}

TEST_F(RoutineTest, AFinishedRoutinesFrameServesTheNextOfItsSizeWithFreshLocals) {
    if (!POOLED_MEMORY) GTEST_SKIP() << "a sanitizer build hands every frame back to the heap";
    const int* first = nullptr;
    const int* second = nullptr;
    int value = 0;
    host->StartRoutine(NoteFrame(&first, &value));
    scene.Frame(FRAME);
    scene.Frame(FRAME);
    ASSERT_EQ(scene.Routines().Count(), 0u);
    // Cleared so that the 7 checked below can only have come from the second routine.
    value = 0;
    host->StartRoutine(NoteFrame(&second, &value));
    EXPECT_EQ(second, first) << "the frame came back from the free list, not the heap";
    EXPECT_EQ(value, 7);
    // Two at once take two frames.
    const int* third = nullptr;
    host->StartRoutine(NoteFrame(&third, &value));
    // No frame has run since the second routine started, so it is still waiting and its memory
    // cannot be handed out again.
    EXPECT_NE(third, second);
}

}  // namespace
}  // namespace engine
