/*
 * Checks that drawing objects between fixed steps smooths what is seen without changing what the
 * rules compute. The tests run a Scene frame by frame, let a fixed-update tween or a rigidbody
 * move an object, and compare its Transform position with what DrawInterpolation says is drawn.
 * Two of them run a twin scene with drawing motion off and demand the same rule positions from
 * both. Drawn positions are read after Frame has run, since they belong to the frame just
 * finished.
 */
#include "engine/render/interpolation.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/assets/type_registry.h"
#include "engine/camera/camera.h"
#include "engine/physics/physics.h"
#include "engine/physics/physics_world.h"
#include "engine/render/mesh_renderer.h"
#include "engine/render/render_world.h"
#include "engine/render/shader_globals.h"
#include "engine/scene/scene_object.h"
#include "engine/scene/transform.h"
#include "engine/tween/tween.h"

namespace engine {
namespace {

// One scene drawn with `motion`, frames of 1/hz s, and a twin run alongside with drawing off:
// what the rules do must not depend on how it is drawn.
struct Drawn {
    std::unique_ptr<Scene> scene;
    // Seconds per frame, about 0.00694 at 144 Hz. It stays fixed, so twins built with the same
    // rate are fed the same time.
    double frame;
    explicit Drawn(int hz, DrawMotion motion) : scene(std::make_unique<Scene>()), frame(1.0 / hz) {
        scene->System<DrawInterpolation>().SetMotion(motion);
    }
    void Frame() { scene->Frame(frame); }
};

const int RATES[] = {60, 120, 144};

TEST(DrawInterpolation, AheadDrawsAFixedTweenMovingEveryFrameFromTheFrameAfterItStarts) {
    RegisterEngineTypes();
    for (int hz : RATES) {
        SCOPED_TRACE(hz);
        Drawn off(hz, DrawMotion::Off);
        Drawn ahead(hz, DrawMotion::Ahead);
        Transform* heroes[2];
        Drawn* runs[2] = {&off, &ahead};
        for (int i = 0; i < 2; ++i) {
            SceneObject* hero = runs[i]->scene->CreateObject("Hero");
            // Its mesh is a child: the draw list takes the parent's motion too.
            SceneObject* body = runs[i]->scene->CreateObject("Body", &hero->GetTransform());
            body->GetTransform().SetLocalPosition({0, 1, 0});
            body->AddComponent<MeshRenderer>();
            heroes[i] = &hero->GetTransform();
            for (int f = 0; f < 5; ++f) runs[i]->Frame();  // off the step grid
            Tweens::MoveX(*heroes[i], 3, 0.26f).SetUpdate(TweenUpdate::Fixed);
        }
        // Starting at 0, the hero's x before the tween, means the first frame of the loop already
        // owes visible motion.
        float last = 0;
        // hz frames make one second, well past the 0.26 s tween, so the check after the loop finds
        // the hero at its end.
        for (int f = 0; f < hz; ++f) {
            off.Frame();
            ahead.Frame();
            const float rules = heroes[0]->Position().x;
            // Exact equality, not nearness: drawing ahead must leave the simulated position
            // untouched.
            ASSERT_EQ(heroes[1]->Position().x, rules) << "frame " << f;
            const float drawn = DrawInterpolation::DrawnPosition(*heroes[1]).x;
            EXPECT_LE(drawn, 3.0f) << "frame " << f;  // the tween's end bounds what is drawn
            EXPECT_GE(drawn, rules) << "frame " << f;
            if (last < 3) {
                EXPECT_GT(drawn, last) << "frame " << f << ": no motion drawn";
            }
            last = drawn;
            FrameView view;
            ahead.scene->System<RenderWorld>().BuildFrame(1, view);
            ASSERT_EQ(view.items.size(), 1u);
            // The body is offset from the hero in y only, so its drawn x must be the hero's drawn
            // x.
            EXPECT_FLOAT_EQ(view.items[0].model.m[3][0], drawn);
        }
        EXPECT_EQ(last, 3.0f);
    }
}

TEST(DrawInterpolation, BehindDrawsBetweenTheTwoNewestStepStates) {
    Drawn behind(144, DrawMotion::Behind);
    Transform& t = behind.scene->CreateObject("Mover")->GetTransform();
    Tweens::MoveX(t, 2, 0.5f).SetUpdate(TweenUpdate::Fixed).SetEase(Ease::Linear);
    float previousStep = 0, last = -1;
    // 60 frames at 144 Hz last about 0.417 s, inside the 0.5 s tween, so the mover is still under
    // way when the loop ends.
    for (int f = 0; f < 60; ++f) {
        const float before = t.Position().x;
        behind.Frame();
        // The position changes only in a frame that runs a step, so its value from before that
        // frame is the older of the two newest states. In other frames the pair stays as it was.
        if (t.Position().x != before) previousStep = before;
        const float drawn = DrawInterpolation::DrawnPosition(t).x;
        EXPECT_GE(drawn, previousStep - 1e-5f);
        EXPECT_LE(drawn, t.Position().x + 1e-5f);
        EXPECT_GE(drawn, last);
        last = drawn;
    }
}

TEST(DrawInterpolation, ABodyIsDrawnAlongItsFlightAndATeleportIsNotSmeared) {
    Drawn off(144, DrawMotion::Off);
    Drawn ahead(144, DrawMotion::Ahead);
    Rigidbody* bodies[2];
    Drawn* runs[2] = {&off, &ahead};
    for (int i = 0; i < 2; ++i) {
        SceneObject* o = runs[i]->scene->CreateObject("Ball");
        o->AddComponent<SphereCollider>();
        bodies[i] = o->AddComponent<Rigidbody>();
        runs[i]->Frame();
        bodies[i]->SetVelocity({0, 6, 0});
    }
    Transform& t = bodies[1]->GetTransform();
    // The throw shows in the very next frame, and the drawn height rises until the top.
    float last = t.Position().y;
    bool falling = false;
    for (int f = 0; f < 144; ++f) {
        off.Frame();
        ahead.Frame();
        ASSERT_EQ(t.Position(), bodies[0]->GetTransform().Position()) << "frame " << f;
        const float drawn = DrawInterpolation::DrawnPosition(t).y;
        // Speeds between -0.5 and 0.5 on the way up are left unchecked, because around the top the
        // drawn height may go either way. Once set, the flag stays set.
        if (bodies[1]->Velocity().y < -0.5f) falling = true;
        if (falling) {
            EXPECT_LT(drawn, last) << "frame " << f;
        } else if (bodies[1]->Velocity().y > 0.5f) {
            EXPECT_GT(drawn, last) << "frame " << f;
        }
        last = drawn;
    }
    ASSERT_TRUE(falling);
    // Put back up high between frames: drawn where it lands plus this frame's own motion,
    // never on the way from where it was.
    t.SetPosition({0, 50, 0});
    ahead.Frame();
    // The distance fallen in one and a half fixed steps at the present speed. A smeared teleport
    // would be off by far more, since the jump covers tens of units.
    const float fall = -bodies[1]->Velocity().y * FIXED_DELTA_TIME * 1.5f;
    EXPECT_NEAR(DrawInterpolation::DrawnPosition(t).y, t.Position().y, fall);
    EXPECT_GT(t.Position().y, 49.0f);
}

TEST(DrawInterpolation, OffDrawsTheRulesPoseAndMotionNamesParse) {
    Drawn off(144, DrawMotion::Off);
    Transform& t = off.scene->CreateObject("Mover")->GetTransform();
    Tweens::MoveX(t, 2, 0.5f).SetUpdate(TweenUpdate::Fixed);
    for (int f = 0; f < 10; ++f) {
        off.Frame();
        EXPECT_EQ(DrawInterpolation::DrawnPosition(t), t.Position());
    }
    struct Case {
        const char* text;
        bool ok;
        DrawMotion motion;
    } cases[] = {{"off", true, DrawMotion::Off}, {"ahead", true, DrawMotion::Ahead},
                 {"behind", true, DrawMotion::Behind}, {"Ahead", false, {}}, {"", false, {}}, {nullptr, false, {}}};
    for (const Case& c : cases) {
        // Preset to a valid value, so the off and ahead cases pass only if the parser writes its
        // result. After a refusal the value is not checked.
        DrawMotion m = DrawMotion::Behind;
        EXPECT_EQ(DrawInterpolation::ParseMotion(c.text, m), c.ok) << (c.text ? c.text : "null");
        if (c.ok) {
            EXPECT_EQ(m, c.motion);
        }
    }
}

}  // namespace
}  // namespace engine
