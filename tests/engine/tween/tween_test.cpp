#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/scene/scene_object.h"
#include "engine/scene/scene.h"
#include "engine/scene/transform.h"

namespace engine {
namespace {

constexpr double FRAME = 1.0 / 60.0;

// A component with a float property, as a UI image's fill amount.
struct Gauge : Component {
    float fill = 1;
    std::vector<float> writes;
    void Set(float v) {
        fill = v;
        writes.push_back(v);
    }
};

Tween FillTween(Gauge& g, float from, float to, float seconds) {
    return Tweens::Value(g, from, to, seconds, [](Gauge& target, float v) { target.Set(v); });
}

class TweenTest : public ::testing::Test {
protected:
    Transform& Make(Vec3 position = {}, const char* name = "Box") {
        SceneObject* o = scene.CreateObject(name);
        o->GetTransform().SetPosition(position);
        return o->GetTransform();
    }
    void Frames(int n) {
        for (int i = 0; i < n; ++i) scene.Frame(FRAME);
    }
    // Frames until `t` ends (at most `limit`); the number of frames it took.
    int FramesUntilDone(const Tween& t, int limit = 1000) {
        int n = 0;
        while (t.IsActive() && n < limit) {
            scene.Frame(FRAME);
            ++n;
        }
        return n;
    }

    Scene scene;
};

// ---- Reaching the end -----------------------------------------------------------------

TEST_F(TweenTest, TransformTweensEndExactlyOnTargetOnTheirLastFrame) {
    struct Case {
        const char* name;
        std::function<Tween(Transform&)> start;
        std::function<Vec3(Transform&)> read;
        Vec3 expected;
    } cases[] = {
        {"Move", [](Transform& t) { return Tweens::Move(t, {3, -1, 0.7f}, 0.5f); },
         [](Transform& t) { return t.Position(); }, {3, -1, 0.7f}},
        {"MoveX", [](Transform& t) { return Tweens::MoveX(t, -3.3f, 0.5f); },
         [](Transform& t) { return t.Position(); }, {-3.3f, 2, 5}},
        {"MoveY", [](Transform& t) { return Tweens::MoveY(t, 5.25f, 0.5f); },
         [](Transform& t) { return t.Position(); }, {1, 5.25f, 5}},
        {"MoveZ", [](Transform& t) { return Tweens::MoveZ(t, -0.1f, 0.5f); },
         [](Transform& t) { return t.Position(); }, {1, 2, -0.1f}},
        {"LocalMove", [](Transform& t) { return Tweens::LocalMove(t, {0.3f, 0, 9}, 0.5f); },
         [](Transform& t) { return t.LocalPosition(); }, {0.3f, 0, 9}},
        {"LocalMoveX", [](Transform& t) { return Tweens::LocalMoveX(t, 0.1f, 0.5f); },
         [](Transform& t) { return t.LocalPosition(); }, {0.1f, 2, 5}},
        {"LocalMoveY", [](Transform& t) { return Tweens::LocalMoveY(t, 0.1f, 0.5f); },
         [](Transform& t) { return t.LocalPosition(); }, {1, 0.1f, 5}},
        {"LocalMoveZ", [](Transform& t) { return Tweens::LocalMoveZ(t, 0.1f, 0.5f); },
         [](Transform& t) { return t.LocalPosition(); }, {1, 2, 0.1f}},
        {"Scale", [](Transform& t) { return Tweens::Scale(t, 0.0f, 0.5f).SetEase(Ease::InBack); },
         [](Transform& t) { return t.LocalScale(); }, {0, 0, 0}},
        {"ScaleVec", [](Transform& t) { return Tweens::Scale(t, Vec3{1, 0.8f, 0.3f}, 0.5f).SetEase(Ease::OutBack); },
         [](Transform& t) { return t.LocalScale(); }, {1, 0.8f, 0.3f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& t = Make({1, 2, 5}, c.name);
        t.SetLocalScale({0.5f, 0.5f, 0.5f});
        Tween tween = c.start(t);
        Frames(29);
        EXPECT_TRUE(tween.IsActive());
        EXPECT_NE(c.read(t), c.expected);
        Frames(1);  // 30 frames of 1/60 s: exactly 0.5 s
        EXPECT_FALSE(tween.IsActive());
        EXPECT_EQ(c.read(t), c.expected);  // the exact value, not a blend that rounds near it
    }
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    Transform& t = Make();
    Tweens::MoveX(t, 1, 1);
    Tween linear = Tweens::MoveY(t, 1, 1).SetEase(Ease::Linear);
    Frames(30);
    EXPECT_NEAR(t.Position().x, 0.75f, 1e-4f);  // OutQuad at half time
    EXPECT_NEAR(t.Position().y, 0.5f, 1e-4f);
    EXPECT_NEAR(linear.Elapsed(), 0.5f, 1e-5f);
    EXPECT_FLOAT_EQ(linear.Duration(), 1.0f);
}

TEST_F(TweenTest, AxisTweenLeavesTheOtherAxesToOtherWriters) {
    // A lane change tweens x while physics moves y and the runner moves z.
    Transform& t = Make({3.3f, 0, 0});
    Tweens::MoveX(t, 0, 0.26f).SetUpdate(TweenUpdate::Fixed);
    for (int i = 1; i <= 20; ++i) {
        Vec3 p = t.Position();
        t.SetPosition({p.x, p.y + 0.1f, i * 0.3f});
        scene.Frame(FRAME);
    }
    EXPECT_EQ(t.Position().x, 0.0f);
    EXPECT_NEAR(t.Position().y, 2.0f, 1e-4f);
    EXPECT_NEAR(t.Position().z, 6.0f, 1e-4f);
}

TEST_F(TweenTest, RotateTakesTheShortestTurn) {
    Transform& t = Make();
    Tween r = Tweens::Rotate(t, {0, -200, 0}, 1).SetEase(Ease::Linear);
    Frames(30);
    // -200 degrees is reached fastest by turning +160: half way is +80, not -100.
    EXPECT_NEAR(t.EulerAngles().y, 80, 0.01f);
    Frames(30);
    EXPECT_FALSE(r.IsActive());
    EXPECT_LT(Angle(t.Rotation(), Quat::Euler({0, -200, 0})), 0.1f);
}

TEST_F(TweenTest, LocalRotateAndWorldRotateUnderARotatedParent) {
    Transform& parent = Make({}, "Parent");
    parent.SetRotation(Quat::Euler({0, 90, 0}));
    Transform& local = Make({}, "Local");
    Transform& world = Make({}, "World");
    local.SetParent(&parent);
    world.SetParent(&parent);
    Tweens::LocalRotate(local, {0, 0, 30}, 0.2f);
    Tweens::Rotate(world, {0, 0, 30}, 0.2f);
    Frames(12);
    // Angle() reads about 0.04 degrees for equal float rotations (acos near 1): allow 0.1.
    EXPECT_LT(Angle(local.LocalRotation(), Quat::Euler({0, 0, 30})), 0.1f);
    EXPECT_LT(Angle(world.Rotation(), Quat::Euler({0, 0, 30})), 0.1f);
    EXPECT_GT(Angle(local.Rotation(), world.Rotation()), 80.0f);
}

TEST_F(TweenTest, ZeroDurationJumpsToTheEndOnItsFirstAdvance) {
    Transform& t = Make();
    int starts = 0, completes = 0;
    Tween z = Tweens::MoveX(t, 4, 0).OnStart([&] { ++starts; }).OnComplete([&] { ++completes; });
    EXPECT_EQ(t.Position().x, 0.0f);  // nothing moves before the first advance
    Frames(1);
    EXPECT_EQ(t.Position().x, 4.0f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completes, 1);
    EXPECT_FALSE(z.IsActive());
}

TEST_F(TweenTest, LoopsAndRelativeEnds) {
    struct Case {
        const char* name;
        int loops;
        LoopType type;
        bool relative;
        int frames;
        float end;
    } cases[] = {
        {"restart x3", 3, LoopType::Restart, false, 30, 4},
        {"yoyo x2 ends where it began", 2, LoopType::Yoyo, false, 20, 1},
        {"yoyo x3", 3, LoopType::Yoyo, false, 30, 4},
        {"relative", 1, LoopType::Restart, true, 10, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& t = Make({1, 0, 0});
        Tween tween = Tweens::MoveX(t, 4, 10 * FRAME).SetLoops(c.loops, c.type).SetRelative(c.relative);
        EXPECT_EQ(FramesUntilDone(tween), c.frames);
        EXPECT_EQ(t.Position().x, c.end);
    }
    Transform& t = Make({1, 0, 0});
    Tweens::MoveX(t, 4, 10 * FRAME).SetLoops(2, LoopType::Yoyo).SetEase(Ease::Linear);
    Frames(15);
    EXPECT_NEAR(t.Position().x, 2.5f, 1e-4f);  // half way back
    Tween forever = Tweens::MoveX(t, 4, 10 * FRAME).SetLoops(-1);
    Frames(500);
    EXPECT_TRUE(forever.IsActive());
}

// ---- Start, delay and controls --------------------------------------------------------

TEST_F(TweenTest, StartValueIsReadAfterTheDelayNotAtCreation) {
    Transform& t = Make();
    int starts = 0;
    Tween d = Tweens::MoveX(t, 10, 1).SetDelay(0.5f).SetEase(Ease::Linear).OnStart([&] { ++starts; });
    Frames(10);
    t.SetPosition({4, 0, 0});  // someone else moves it during the delay
    Frames(19);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(t.Position().x, 4.0f);
    Frames(1);  // 0.5 s: the delay is over, the tween starts from where the target is now
    EXPECT_EQ(starts, 1);
    Frames(30);
    EXPECT_NEAR(t.Position().x, 7.0f, 1e-3f);  // half way from 4 to 10
    EXPECT_EQ(FramesUntilDone(d), 30);
    EXPECT_EQ(t.Position().x, 10.0f);
    EXPECT_EQ(starts, 1);

    // The part of a frame left after the delay counts: 0.26 s + 0.24 s end on frame 30.
    Tween carry = Tweens::MoveX(t, 0, 0.24f).SetDelay(0.26f);
    EXPECT_EQ(FramesUntilDone(carry), 30);
}

TEST_F(TweenTest, PausePlayRestartKeepTimeAndStartValue) {
    Transform& t = Make({2, 0, 0});
    int starts = 0, completes = 0;
    Tween tw = Tweens::MoveX(t, 8, 0.5f).OnStart([&] { ++starts; }).OnComplete([&] { ++completes; });
    Frames(10);
    tw.Pause();
    float x = t.Position().x, elapsed = tw.Elapsed();
    EXPECT_FALSE(tw.IsPlaying());
    Frames(40);  // longer than the whole tween
    EXPECT_TRUE(tw.IsActive());
    EXPECT_EQ(t.Position().x, x);
    EXPECT_EQ(tw.Elapsed(), elapsed);
    tw.Play();
    EXPECT_TRUE(tw.IsPlaying());
    Frames(10);
    t.SetPosition({-50, 0, 0});
    tw.Restart();
    EXPECT_EQ(t.Position().x, 2.0f);  // rewound at once to the start value read at its start
    EXPECT_EQ(tw.Elapsed(), 0.0f);
    EXPECT_EQ(FramesUntilDone(tw), 30);
    EXPECT_EQ(t.Position().x, 8.0f);
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(completes, 1);
}

TEST_F(TweenTest, KillEndsAtOnceAndCompletesOnlyWhenAsked) {
    Transform& t = Make();
    int completes = 0, updates = 0;
    auto start = [&] {
        return Tweens::MoveX(t, 5, 1).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completes; });
    };
    Tween a = start();
    Frames(10);
    float x = t.Position().x;
    a.Kill();
    EXPECT_FALSE(a.IsActive());
    Frames(10);
    EXPECT_EQ(t.Position().x, x);
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(completes, 0);

    Tween b = start();
    Frames(10);
    b.Kill(true);
    EXPECT_FALSE(b.IsActive());
    EXPECT_EQ(t.Position().x, 5.0f);
    EXPECT_EQ(completes, 1);

    // Completing a tween that never started still reads its start (for the relative end).
    t.SetPosition({1, 0, 0});
    Tween c = Tweens::MoveX(t, 2, 1).SetRelative().SetDelay(3);
    c.Kill(true);
    EXPECT_EQ(t.Position().x, 3.0f);
    c.Kill(true);  // a second kill, on an inactive handle, does nothing
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, KillByTargetTakesTheObjectsTweensOnly) {
    Transform& a = Make({}, "A");
    Transform& b = Make({}, "B");
    Gauge* gauge = a.GetSceneObject().AddComponent<Gauge>();
    Tween move = Tweens::MoveX(a, 1, 1);
    Tween fill = FillTween(*gauge, 1, 0, 1);
    Tween scale = Tweens::Scale(a, 2.0f, 1);
    Tween other = Tweens::MoveX(b, 1, 1);
    Tween free = Tweens::Float(0, 1, 1, [](float) {});
    EXPECT_EQ(Tweens::ActiveCount(), 5u);
    EXPECT_EQ(Tweens::Kill(*gauge), 1);
    EXPECT_FALSE(fill.IsActive());
    EXPECT_EQ(Tweens::Kill(a.GetSceneObject(), true), 2);  // an object takes its transform's
    EXPECT_FALSE(move.IsActive() || scale.IsActive());
    EXPECT_EQ(a.LocalScale(), Vec3(2, 2, 2));
    EXPECT_TRUE(other.IsActive());
    EXPECT_TRUE(free.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 2u);
}

// ---- Time -----------------------------------------------------------------------------

TEST_F(TweenTest, FixedTweensAdvanceInFixedStepsFrameTweensByFrameTime) {
    Transform& t = Make();
    Tween perFrame = Tweens::MoveX(t, 1, 0.26f);
    Tween fixed = Tweens::MoveY(t, 1, 0.26f).SetUpdate(TweenUpdate::Fixed);
    Frames(1);  // 1/60 s owes no fixed step yet
    EXPECT_FLOAT_EQ(perFrame.Elapsed(), 1 / 60.0f);
    EXPECT_EQ(fixed.Elapsed(), 0.0f);
    EXPECT_EQ(t.Position().y, 0.0f);
    Frames(1);
    EXPECT_FLOAT_EQ(fixed.Elapsed(), FIXED_DELTA_TIME);
    // 13 fixed steps of 0.02 s make 0.26 s: the 13th runs in frame 16 (16 / 60 / 0.02 = 13.3).
    Frames(13);
    EXPECT_TRUE(fixed.IsActive());
    Frames(1);
    EXPECT_FALSE(fixed.IsActive());
    EXPECT_EQ(t.Position().y, 1.0f);

    Tween back = Tweens::MoveY(t, 0, 0.1f).SetUpdate(TweenUpdate::Fixed);
    EXPECT_EQ(FramesUntilDone(back), 6);  // 5 steps of 0.02 s, the 5th in frame 6
}

TEST_F(TweenTest, TimeScaleZeroStopsScaledTweensButNotUnscaledOnes) {
    Transform& t = Make();
    int updates = 0;
    Tween scaled = Tweens::MoveX(t, 1, 0.5f).OnUpdate([&] { ++updates; });
    Tween fixed = Tweens::MoveZ(t, 1, 0.5f).SetUpdate(TweenUpdate::Fixed);
    Tween unscaled = Tweens::MoveY(t, 1, 0.5f).SetUnscaled();
    Tween delayed = Tweens::Scale(t, 2.0f, 0.1f).SetDelay(0.2f);
    Frames(6);
    Time::SetTimeScale(0);
    Vec3 p = t.Position();
    int seen = updates;
    Frames(60);
    EXPECT_EQ(t.Position().x, p.x);
    EXPECT_EQ(t.Position().z, p.z);
    EXPECT_EQ(updates, seen);
    EXPECT_EQ(t.LocalScale(), Vec3::One());  // its delay does not run out either
    EXPECT_TRUE(scaled.IsActive() && fixed.IsActive() && delayed.IsActive());
    EXPECT_FALSE(unscaled.IsActive());
    EXPECT_EQ(t.Position().y, 1.0f);

    Time::SetTimeScale(0.5f);  // half speed: the 24 frames left take 48
    EXPECT_EQ(FramesUntilDone(scaled), 48);
    Time::SetTimeScale(1);
}

// ---- Targets that go away -------------------------------------------------------------

TEST_F(TweenTest, TweenOfAGoneTargetEndsWithoutWritesOrCallbacks) {
    struct Case {
        const char* name;
        std::function<void(Scene&, SceneObject&, Gauge&)> remove;
        bool transformGoes;
    } cases[] = {
        {"object destroyed (still there until the frame ends)",
         [](Scene& s, SceneObject& o, Gauge&) { s.Destroy(&o); }, true},
        {"parent destroyed", [](Scene& s, SceneObject& o, Gauge&) {
             s.Destroy(&o.GetTransform().Parent()->GetSceneObject()); }, true},
        {"object deleted at once", [](Scene& s, SceneObject& o, Gauge&) { s.DestroyImmediate(&o); }, true},
        // A component has no pending mark: its tweens end once it is deleted at the frame's end.
        {"component destroyed", [](Scene& s, SceneObject&, Gauge& g) { s.Destroy(&g); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Transform& parent = Make({}, "Parent");
        Handle<SceneObject> parentHandle(&parent.GetSceneObject());
        Transform& t = Make({}, "Child");
        t.SetParent(&parent);
        Gauge* g = t.GetSceneObject().AddComponent<Gauge>();
        int floatCalls = 0, moveCalls = 0;
        auto countFloat = [&] { ++floatCalls; };
        auto countMove = [&] { ++moveCalls; };
        auto write = [&](Gauge&, float) { ++floatCalls; };
        Tween fill = Tweens::Value(*g, 1.0f, 0.0f, 0.5f, write).OnUpdate(countFloat).OnComplete(countFloat);
        Tween getSet = Tweens::Value(*g, [](Gauge& x) { return x.fill; }, write, 0, 0.5f);
        Tween move = Tweens::MoveX(t, 3, 0.5f).OnUpdate(countMove).OnComplete(countMove);
        Frames(10);
        floatCalls = moveCalls = 0;
        c.remove(scene, t.GetSceneObject(), *g);
        Frames(1);
        if (!c.transformGoes) floatCalls = 0;
        Frames(1);
        EXPECT_FALSE(fill.IsActive() || getSet.IsActive());
        EXPECT_EQ(move.IsActive(), !c.transformGoes);
        Frames(40);
        EXPECT_EQ(floatCalls, 0);
        EXPECT_EQ(moveCalls > 0, !c.transformGoes);  // the transform's own tween runs on
        if (auto* p = parentHandle.Get()) scene.DestroyImmediate(p);
    }
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

// ---- Callbacks that change tweens -----------------------------------------------------

TEST_F(TweenTest, OnCompleteChainsANewTweenThatStartsOnTheNextAdvance) {
    // The slot freed by the first tween is reused by the second: the old handle must stay dead.
    Transform& t = Make();
    Tween second;
    Tween first = Tweens::MoveX(t, 1, 0.1f).OnComplete([&] {
        second = Tweens::Rotate(t, {0, 90, 0}, 0.2f);
        EXPECT_EQ(second.Elapsed(), 0.0f);
    });
    EXPECT_EQ(FramesUntilDone(first), 6);
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(second.Elapsed(), 0.0f);  // made during the advance: it moves from the next
    EXPECT_FALSE(first.IsActive());
    first.Kill(true);  // a stale handle to a reused slot touches nothing
    EXPECT_TRUE(second.IsActive());
    EXPECT_EQ(FramesUntilDone(second), 12);
    EXPECT_LT(Angle(t.Rotation(), Quat::Euler({0, 90, 0})), 0.1f);
}

TEST_F(TweenTest, CallbacksKillingTweensStopThemAtOnce) {
    Transform& t = Make();
    Gauge* g = t.GetSceneObject().AddComponent<Gauge>();
    // A kills itself from OnUpdate on its 3rd step; B (listed later) is killed by A's first
    // step and never writes; C completes and kills itself from OnComplete, the way a timer bar
    // stops its own tween when it runs out.
    Tween a, b, c;
    int aUpdates = 0, aCompletes = 0, cCompletes = 0;
    a = Tweens::MoveX(t, 9, 1).OnUpdate([&] {
            if (++aUpdates == 1) b.Kill();
            if (aUpdates == 3) a.Kill();
        }).OnComplete([&] { ++aCompletes; });
    b = FillTween(*g, 1, 0, 1);
    c = FillTween(*g, 1, 0, 2 * FRAME).OnComplete([&] {
        ++cCompletes;
        c.Kill();
        c.Kill(true);
    });
    Frames(10);
    EXPECT_EQ(aUpdates, 3);
    EXPECT_EQ(aCompletes, 0);
    EXPECT_EQ(cCompletes, 1);
    EXPECT_EQ(g->writes, (std::vector<float>{0.25f, 0.0f}));  // only C wrote (OutQuad at 1/2)
    EXPECT_EQ(Tweens::ActiveCount(), 0u);

    // Killed by its own OnStart: it writes nothing.
    Tween e;
    int eUpdates = 0;
    e = Tweens::MoveY(t, 3, 1).OnStart([&] { e.Kill(); }).OnUpdate([&] { ++eUpdates; });
    Frames(1);
    EXPECT_EQ(t.Position().y, 0.0f);
    EXPECT_EQ(eUpdates, 0);

    // Complete-killing itself from OnUpdate: end value, then OnComplete, once.
    int dCompletes = 0;
    Tween d;
    d = Tweens::MoveZ(t, 3, 1).OnUpdate([&] { d.Kill(true); }).OnComplete([&] { ++dCompletes; });
    Frames(3);
    EXPECT_EQ(t.Position().z, 3.0f);
    EXPECT_EQ(dCompletes, 1);
}

TEST_F(TweenTest, CompletingFromInsideACompletionRunsOnCompleteOnce) {
    // A setter that completes its own tween (on its last step too), and a kill-by-target
    // whose OnComplete starts the next tween of the same target, as a panel that closes and
    // reopens.
    Transform& t = Make();
    int completes = 0;
    Tween self;
    self = Tweens::Float(0, 1, 2 * FRAME, [&](float) { self.Kill(true); }).OnComplete([&] { ++completes; });
    Frames(3);
    EXPECT_EQ(completes, 1);
    Tween last;
    last = Tweens::Float(0, 1, 0, [&](float) { last.Kill(true); }).OnComplete([&] { ++completes; });
    Frames(1);
    EXPECT_EQ(completes, 2);

    // The first completion ends the second tween and its slot goes to the new one, which the
    // kill that is still going must not take for the second.
    Tween next, second;
    Tweens::Scale(t, 0.0f, 1).OnComplete([&] {
        second.Kill();
        next = Tweens::Scale(t, 1.0f, 0.5f);
    });
    second = Tweens::Scale(t, 3.0f, 1);
    EXPECT_EQ(Tweens::Kill(t, true), 1);
    EXPECT_EQ(t.LocalScale(), Vec3::Zero());
    EXPECT_TRUE(next.IsActive());
    EXPECT_EQ(FramesUntilDone(next), 30);
    EXPECT_EQ(t.LocalScale(), Vec3::One());
}

TEST_F(TweenTest, CallbacksMakingManyTweensDuringAnAdvanceAreSafe) {
    // Enough new tweens to grow the pool and the lists while the advance walks them.
    Transform& t = Make();
    std::vector<Tween> made;
    int steps = 0;
    Tween source = Tweens::Float(0, 1, 3 * FRAME, [&](float) {
        ++steps;
        for (int i = 0; i < 400; ++i) made.push_back(Tweens::MoveX(t, 1, 1).SetUpdate(i % 2 ? TweenUpdate::Fixed : TweenUpdate::Frame));
    });
    Frames(1);
    ASSERT_EQ(made.size(), 400u);
    for (const Tween& m : made) EXPECT_EQ(m.Elapsed(), 0.0f);
    Frames(2);
    EXPECT_EQ(steps, 3);
    EXPECT_FALSE(source.IsActive());
    EXPECT_EQ(Tweens::ActiveCount(), 1200u);
    EXPECT_GT(made.front().Elapsed(), 0.0f);
    scene.System<TweenManager>().KillAll();
    EXPECT_EQ(Tweens::ActiveCount(), 0u);
}

TEST_F(TweenTest, ACallbackOutlivesReplacingOrKillingItsOwnTween) {
    // Captures big enough that the callbacks live on the heap: freeing one while it runs
    // would be read back below (and reported by the sanitizer build).
    const std::string tag(64, 'x');
    Transform& t = Make();
    std::vector<size_t> calls;
    Tween replaced;
    replaced = Tweens::MoveX(t, 1, 5 * FRAME).OnUpdate([&, tag] {
        replaced.OnUpdate([&] { calls.push_back(0); });
        calls.push_back(tag.size());
    });
    Tween killed;
    killed = Tweens::MoveY(t, 1, 5 * FRAME).OnUpdate([&, tag] {
        killed.Kill();
        Tweens::MoveZ(t, 1, 5 * FRAME);  // may take the slot just freed
        calls.push_back(tag.size() + 1);
    });
    Frames(3);
    EXPECT_EQ(calls, (std::vector<size_t>{64, 65, 0, 0}));
}

TEST_F(TweenTest, RestartFromOnCompleteKeepsTheTweenAlive) {
    Transform& t = Make();
    int completes = 0;
    Tween tw;
    tw = Tweens::MoveX(t, 2, 5 * FRAME).OnComplete([&] {
        if (++completes < 3) tw.Restart();
    });
    EXPECT_EQ(FramesUntilDone(tw), 15);
    EXPECT_EQ(completes, 3);
    EXPECT_EQ(t.Position().x, 2.0f);
}

// ---- Floats and handles ---------------------------------------------------------------

TEST_F(TweenTest, FloatTweensPassEachStepAndEndOnTheExactValue) {
    std::vector<float> steps;
    Tween ramp = Tweens::Float(17, 20, 5 * FRAME, [&](float v) { steps.push_back(v); }).SetEase(Ease::Linear);
    float speed = 3;
    Tween fromGetter = Tweens::Float([&] { return speed; }, [&](float v) { speed = v; }, 14, 10 * FRAME);
    speed = 4;  // read when it starts, not now
    Frames(1);
    EXPECT_NEAR(speed, 4 + 10 * Evaluate(Ease::OutQuad, 0.1f), 1e-4f);
    Frames(9);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_NEAR(steps[0], 17.6f, 1e-4f);
    EXPECT_EQ(steps.back(), 20.0f);
    EXPECT_EQ(speed, 14.0f);
    EXPECT_FALSE(ramp.IsActive() || fromGetter.IsActive());
}

TEST_F(TweenTest, HandlesReadInactiveWhenTheirSceneIsGone) {
    Tween orphan, defaulted;
    {
        Scene other;
        Transform& t = other.CreateObject("X")->GetTransform();
        orphan = Tweens::MoveX(t, 1, 1);
        EXPECT_TRUE(orphan.IsActive());
    }
    Scene next;  // may take the same place in the manager table
    Tweens::Float(0, 1, 1, [](float) {});
    EXPECT_FALSE(orphan.IsActive());
    orphan.Pause();
    orphan.Kill(true);
    EXPECT_EQ(orphan.Elapsed(), 0.0f);
    EXPECT_FALSE(defaulted.IsActive());
    defaulted.Restart();
}

}  // namespace
}  // namespace engine
