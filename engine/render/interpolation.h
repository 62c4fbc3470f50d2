// DrawInterpolation: where things are drawn between fixed steps.
//
// The rules move some transforms only in fixed steps (fixed-step tweens, rigid bodies). At
// 60 frames a second and 50 steps, one frame in six runs no step and would draw them where
// the last frame did; at 120 or 144 Hz most frames would. While on, this system works out
// once a frame, just before the camera rig, how far each such transform gets in the part of
// a step the owed time has passed (`Alpha`), and the renderer and the virtual cameras add
// that offset to the world pose they read. Nothing of the rules reads it and no transform is
// written, so headless runs and dumps are unchanged (and there it stays off).
//
//   Ahead   the newest step plus alpha of the motion under way: the tween's own curve (it
//           stops where the tween ends), a body's velocity as the next step will change it
//           (as the newest step did: gravity in the air, nothing at rest). No delay: a move
//           begun in one frame shows in the next, whether or not a step runs in between.
//   Behind  between the two newest step states, the usual blend: one step late.
//   Off     the step states as they are.
// Offsets come from the motion under way, never from where a transform was before, so a
// teleport (lane reset, continue, spawn) is drawn where it lands, unsmeared.
// Steady state allocates nothing: the offset list keeps its capacity.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/math/math.h"
#include "engine/scene/scene.h"

namespace engine {

class Rigidbody;
class Transform;

enum class DrawMotion : uint8_t { Off, Ahead, Behind };

class DrawInterpolation final : public SceneSystem {
public:
    // After fixed steps and late updates, before the camera rig (400) films the targets.
    static constexpr int ORDER = 390;

    explicit DrawInterpolation(Scene& scene);
    ~DrawInterpolation() override;
    int Order() const override { return ORDER; }
    // Notes each body's velocity after the step, and what the step did to it (gravity,
    // contacts, drag), against the velocity noted just before the Bullet step.
    void FixedStep(Scene& scene, float dt) override;
    void LateFrame(Scene& scene) override;

    DrawMotion Motion() const { return _motion; }
    void SetMotion(DrawMotion motion);
    // "off", "ahead" or "behind"; false for anything else.
    static bool ParseMotion(const char* text, DrawMotion& out);

    // For the window: draws `scene` with the motion named by TOVI_DRAW_MOTION (off, ahead or
    // behind; ahead when unset or not understood, read once). Call between frames.
    static void UseInWindow(Scene& scene);

    // The fraction of a fixed step that the owed scaled time has passed, in [0, 1).
    float Alpha() const { return _alpha; }

    // The world offset `t` is drawn at this frame: its own and its ancestors' motion.
    Vec3 OffsetOf(const Transform& t) const;

    // For readers that hold no reference to the system (cameras, the render list): the pose
    // drawn for `t` when its scene draws motion, else its world pose as it stands.
    static Vec3 DrawnPosition(const Transform& t);
    static Mat4 DrawnMatrix(const Transform& t);

private:
    struct Offset {
        const Transform* transform;
        Vec3 offset;
    };
    static void AddOffset(void* self, Transform& t, Vec3 offset);
    static const DrawInterpolation* ActiveFor(const Transform& t);

    // Runs between the fixed-step tweens (200) and the physics step (300).
    struct BeforeBodies final : SceneSystem {
        explicit BeforeBodies(DrawInterpolation& owner) : owner(owner) {}
        int Order() const override { return 250; }
        void FixedStep(Scene& scene, float dt) override;
        DrawInterpolation& owner;
    };
    struct BodyMotion {
        const Rigidbody* body;
        Vec3 before;        // velocity going into the newest step
        Vec3 after;         // and coming out of it
        Vec3 acceleration;  // what the step did to it, per second
    };

    Scene& _scene;
    BeforeBodies _beforeBodies{*this};
    std::vector<BodyMotion> _bodies;  // in the physics world's order
    DrawMotion _motion = DrawMotion::Off;
    float _alpha = 0;
    std::vector<Offset> _offsets;
    static inline DrawInterpolation* _active = nullptr;  // the one drawing motion, if any
};

}  // namespace engine
